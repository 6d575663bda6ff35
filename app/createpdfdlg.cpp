/*
 * Drives the create-PDF dialog. ReadControls copies the widgets into the dialog's fields and the
 * settings record, and ShowControls copies them back, so each handler reads first, changes one
 * field, then shows. Create picks an unused output name with CreatePdfOutputPath and runs
 * RunCreatePdf on a worker thread. When either password option is set, it then runs
 * RunProtectCreatedPdf on another worker. A failure is explained by CreateFailureReason or by the
 * list of pictures left out. Every message goes through Tell, which uses the installed sink
 * instead of a message box when one is set.
 */
#include "app/createpdfdlg.h"

#include "app/controls/langstring.h"
#include "app/convertjob.h"
#include "app/createpdfroutes.h"
#include "app/folders.h"
#include "app/localize.h"
#include "app/jobroutes.h"
#include "app/textformat.h"
#include "base/atomicfile.h"
#include "engine/layout/fileutil.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

#include <cstdio>
#include <thread>

namespace {

constexpr int kDialogId = 199;
// Highest N tried for the "(N)" suffix in CreatePdfOutputPath; once every name up to it exists,
// that function returns an empty path.
constexpr int kMaxNameNumber = 2999;

// Runs `work` on a worker thread and waits for it.
template <typename Work>
auto RunOnWorker(Work work)
{
    // join() makes the caller wait until the worker has stored its value, so the reference capture
    // of `result` never outlives it; `result` is value-initialised first and so needs a default
    // constructor.
    decltype(work()) result{};
    std::thread worker([&] { result = work(); });
    worker.join();
    return result;
}

// Why no PDF of `from` was written to `output` (empty: no free name in
// `outputFolder`), as far as it shows from outside the route: the source
// cannot be read, the output folder takes no file, or else the conversion
// did not complete.
QString CreateFailureReason(const QString& from, const QString& output, const QString& outputFolder)
{
    const QFileInfo source(from);
    if (!source.exists() || !source.isReadable())
        return GetLangString(kFailUnreadable);
    // An empty output means no free name was found, so the configured output folder is named;
    // otherwise the folder holding the chosen path is named.
    const QString folder = output.isEmpty() ? outputFolder : QFileInfo(output).absolutePath();
    // The source is tested first, so an unreadable source is reported even when the folder is
    // unusable too.
    if (output.isEmpty() || !CanCreateFilesIn(QFile::encodeName(folder).toStdString()))
        return FormatText(GetLangString(kFailOutputFolder), {folder});
    return GetLangString(kFailIncomplete);
}

} // namespace

QString CreatePdfOutputPath(const QString& outputFolder, const QString& source)
{
    QString trimmed = source;
    // Trailing separators are chopped before the base name is taken, but at least one character is
    // kept, so a lone "/" stays "/".
    while (trimmed.size() > 1 && (trimmed.endsWith(QLatin1Char('/')) || trimmed.endsWith(QLatin1Char('\\'))))
        trimmed.chop(1);
    QString folder = outputFolder;
    if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
    const QString stem = folder + GetBaseName(trimmed);
    const QString ext = QStringLiteral(".pdf");
    if (!QFileInfo::exists(stem + ext))
        return stem + ext;
    // With "out/report.pdf" taken, "out/report(1).pdf", "out/report(2).pdf" and so on are tried in
    // turn, up to "(2999)".
    for (int n = 1; n <= kMaxNameNumber; ++n) {
        const QString candidate = stem + QStringLiteral("(%1)").arg(n) + ext;
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
    return QString();
}

// Kinds outside 0..3 return 0, the same as a failed conversion; only the pictures route fills
// `leftOut`.
unsigned RunCreatePdf(int kind, const QString& folder, const QString& source, const QString& output,
                      QStringList* leftOut)
{
    switch (kind) {
    case CCreatePDFDlg::KindPictures:
        return ImagesToPdf(folder, output, leftOut);
    case CCreatePDFDlg::KindWord:
        return DocToPdf(source, folder, output);
    case CCreatePDFDlg::KindExcel:
        return XlsToPdf(source, folder, output);
    case CCreatePDFDlg::KindPowerPoint:
        return PptToPdf(source, folder, output);
    default:
        return 0;
    }
}

bool RunProtectCreatedPdf(const CFSMSettings& settings, const QString& created)
{
    // The job is built from a copy of `settings`, so the caller's record is not changed by forcing
    // the output format field.
    ConvertJob job;
    CopySettings(settings, job.settings);
    job.settings.OutputFormat = 6;
    stru_ItemData item;
    item.source = created.toStdWString();
    // The whole created PDF is the one item of this job.
    item.pageRange = L"All";
    job.items.push_back(item);

    // The protected copy is a new file beside the created one; the created
    // file is read while the copy is written and replaced only afterwards.
    return WriteBesideThenRename(QFile::encodeName(created).toStdString(), [&](const std::string& temp) {
        // The temporary path arrives in the file-system encoding and is decoded back to a wide
        // string for the converter; the lambda's result is what the rename step gets.
        return ConvertItemToPdf(QFile::decodeName(temp.c_str()).toStdWString(), 0, &job,
                                created.toStdWString());
    });
}

CCreatePDFDlg::CCreatePDFDlg(CFSMSettings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings)
{
    setWindowTitle(QStringLiteral("Create PDF"));

    auto* grid = new QGridLayout(this);
    auto* group = new QButtonGroup(this);
    // The loop index is both the button's group id and its kinds_ index, so kinds_[k] is the
    // button for Kind k.
    const int kindIds[4] = {1035, 1109, 1110, 1111};
    for (int i = 0; i < 4; ++i) {
        kinds_[i] = new QRadioButton(this);
        SetControlId(kinds_[i], kindIds[i]);
        group->addButton(kinds_[i], i);
        grid->addWidget(kinds_[i], 0, i);
    }
    kinds_[0]->setChecked(true);
    // Order matters here: ReadControls files the edit's text under the old kind_ before it reads
    // the newly checked button, and ShowControls then loads the new kind's path.
    connect(group, &QButtonGroup::idClicked, this, [this](int) {
        ReadControls();
        ShowControls();
    });

    folderLabel_ = new QLabel(this);
    SetControlId(folderLabel_, 1117);
    fileLabel_ = new QLabel(this);
    SetControlId(fileLabel_, 1125);
    sourceEdit_ = new QLineEdit(this);
    SetControlId(sourceEdit_, 1107);
    addFolder_ = new QPushButton(this);
    SetControlId(addFolder_, 1097);
    addFile_ = new QPushButton(this);
    SetControlId(addFile_, 1126);
    // The folder and file widgets share the same cells, and ShowControls shows only one pair at a
    // time.
    grid->addWidget(folderLabel_, 1, 0);
    grid->addWidget(fileLabel_, 1, 0);
    grid->addWidget(sourceEdit_, 1, 1, 1, 2);
    grid->addWidget(addFolder_, 1, 3);
    grid->addWidget(addFile_, 1, 3);
    // Both buttons go to Browse, which branches on kind_.
    connect(addFolder_, &QPushButton::clicked, this, &CCreatePDFDlg::Browse);
    connect(addFile_, &QPushButton::clicked, this, &CCreatePDFDlg::Browse);

    auto* outputLabel = new QLabel(this);
    SetControlId(outputLabel, 1118);
    outputEdit_ = new QLineEdit(this);
    SetControlId(outputEdit_, 1101);
    grid->addWidget(outputLabel, 2, 0);
    grid->addWidget(outputEdit_, 2, 1, 1, 3);

    openPwdCheck_ = new QCheckBox(this);
    SetControlId(openPwdCheck_, 1036);
    openPwdEdit_ = new QLineEdit(this);
    SetControlId(openPwdEdit_, 1041);
    permPwdCheck_ = new QCheckBox(this);
    SetControlId(permPwdCheck_, 1037);
    permPwdEdit_ = new QLineEdit(this);
    SetControlId(permPwdEdit_, 1042);
    for (QLineEdit* e : {openPwdEdit_, permPwdEdit_}) {
        e->setEchoMode(QLineEdit::Password);
        e->setMaxLength(64);
    }
    grid->addWidget(openPwdCheck_, 3, 0);
    grid->addWidget(openPwdEdit_, 3, 1, 1, 3);
    grid->addWidget(permPwdCheck_, 4, 0);
    grid->addWidget(permPwdEdit_, 4, 1, 1, 3);
    const int allowIds[3] = {1038, 1039, 1040};
    for (int i = 0; i < 3; ++i) {
        allow_[i] = new QCheckBox(this);
        SetControlId(allow_[i], allowIds[i]);
        grid->addWidget(allow_[i], 5, i);
    }

    auto* create = new QPushButton(this);
    SetControlId(create, 1108);
    grid->addWidget(create, 6, 3);
    connect(create, &QPushButton::clicked, this, [this] { Create(); });

    // The controls show the record's values.
    outputEdit_->setText(settings_.OutputFolder);
    // The three allow_ boxes are loaded only here; ShowControls leaves them as the user set them.
    openPwdCheck_->setChecked(settings_.PDFbOpenPassword != 0);
    openPwdEdit_->setText(settings_.PDFOpenPwd);
    permPwdCheck_->setChecked(settings_.PDFbPemissionPassword != 0);
    permPwdEdit_->setText(settings_.PDFPemissionPwd);
    allow_[0]->setChecked(settings_.PDFbEditProtect != 0);
    allow_[1]->setChecked(settings_.PDFbCopyProtect != 0);
    allow_[2]->setChecked(settings_.PDFbPrintProtect != 0);

    LocalizeChildren(this, kDialogId);
    LocalizeDialogTitle(this, kDialogId);
    // Checks kinds_[0] again and hides the file label and button, since kind_ starts as
    // KindPictures.
    ShowControls();
}

// The edit is stored under the kind that was showing before kind_ is updated from the buttons;
// swapping the two steps would file a typed path under the newly chosen kind.
void CCreatePDFDlg::ReadControls()
{
    if (kind_ == KindPictures)
        folder_ = sourceEdit_->text();
    else
        source_ = sourceEdit_->text();
    for (int i = 0; i < 4; ++i)
        if (kinds_[i]->isChecked())
            kind_ = i;
    settings_.OutputFolder = outputEdit_->text();
    settings_.PDFbOpenPassword = openPwdCheck_->isChecked() ? 1 : 0;
    settings_.PDFOpenPwd = openPwdEdit_->text();
    settings_.PDFbPemissionPassword = permPwdCheck_->isChecked() ? 1 : 0;
    settings_.PDFPemissionPwd = permPwdEdit_->text();
    settings_.PDFbEditProtect = allow_[0]->isChecked() ? 1 : 0;
    settings_.PDFbCopyProtect = allow_[1]->isChecked() ? 1 : 0;
    settings_.PDFbPrintProtect = allow_[2]->isChecked() ? 1 : 0;
}

// Overwrites the edits from the fields and the settings, so text not yet taken in by ReadControls
// is lost; each setter therefore reads first.
void CCreatePDFDlg::ShowControls()
{
    const bool pictures = kind_ == KindPictures;
    // Needs kind_ in 0..3; SetKind and ReadControls only ever store values in that range.
    kinds_[kind_]->setChecked(true);
    sourceEdit_->setText(pictures ? folder_ : source_);
    addFolder_->setVisible(pictures);
    folderLabel_->setVisible(pictures);
    addFile_->setVisible(!pictures);
    fileLabel_->setVisible(!pictures);
    outputEdit_->setText(settings_.OutputFolder);
    openPwdCheck_->setChecked(settings_.PDFbOpenPassword != 0);
    openPwdEdit_->setText(settings_.PDFOpenPwd);
    permPwdCheck_->setChecked(settings_.PDFbPemissionPassword != 0);
    permPwdEdit_->setText(settings_.PDFPemissionPwd);
}

void CCreatePDFDlg::SetKind(int kind)
{
    // Out-of-range kinds are ignored without reading the controls.
    if (kind < KindPictures || kind > KindPowerPoint)
        return;
    ReadControls();
    kind_ = kind;
    ShowControls();
}

void CCreatePDFDlg::SetFolder(const QString& folder)
{
    ReadControls();
    folder_ = folder;
    ShowControls();
}

void CCreatePDFDlg::SetSourceFile(const QString& file)
{
    ReadControls();
    source_ = file;
    ShowControls();
}

void CCreatePDFDlg::Tell(QMessageBox::Icon icon, const QString& text)
{
    // A sink receives only the text, so it cannot tell a warning from an information.
    if (message_) {
        message_(text);
        return;
    }
    QMessageBox box(icon, windowTitle(), text, QMessageBox::Ok, this);
    box.exec();
}

void CCreatePDFDlg::Browse()
{
    ReadControls();
    if (kind_ == KindPictures) {
        // Cancelling returns an empty string, which leaves the field as it was.
        const QString chosen = QFileDialog::getExistingDirectory(this, QString(), folder_);
        if (!chosen.isEmpty())
            folder_ = chosen;
    } else {
        // The kind's files (their name in the user's language), then all.
        static const struct {
            int nameId;
            const char* patterns;
        } filters[] = {{0, ""}, {610, "*.doc *.docx"}, {611, "*.xls *.xlsx"}, {612, "*.ppt *.pptx"}};
        // For Excel this gives the name of string 611, then "(*.xls *.xlsx)", then a second filter
        // matching every file, named by string 601.
        const QString filter = QStringLiteral("%1(%2);;%3 (*)")
                                   .arg(GetLangString(filters[kind_].nameId),
                                        QLatin1String(filters[kind_].patterns), GetLangString(601));
        const QString chosen =
            QFileDialog::getOpenFileName(this, QString(), source_, filter, nullptr, QFileDialog::ReadOnly);
        if (!chosen.isEmpty())
            source_ = chosen;
    }
    ShowControls();
}

bool CCreatePDFDlg::Create()
{
    ReadControls();
    // A reference to the member itself; nothing below writes folder_ or source_ before `from` is
    // last used.
    const QString& from = kind_ == KindPictures ? folder_ : source_;
    if (from.isEmpty()) {
        Tell(QMessageBox::Warning, GetLangString(254));
        return false;
    }
    // Empty when every numbered name up to kMaxNameNumber exists.
    output_ = CreatePdfOutputPath(settings_.OutputFolder, from);
    // Cleared so that a failed run never reports the previous run's file.
    created_.clear();

    // The worker gets copies of the members, not the members themselves.
    const int kind = kind_;
    const QString folder = folder_;
    const QString source = source_;
    const QString output = output_;
    QStringList leftOut;
    const unsigned size =
        output.isEmpty() ? 0u : RunOnWorker([&] { return RunCreatePdf(kind, folder, source, output, &leftOut); });
    const QString leftOutLines = leftOut.join(QLatin1Char('\n'));
    if (size == 0) {
        // Why: the pictures left out when none could be placed, else what
        // the dialog can tell of the source and the output folder.
        Tell(QMessageBox::Warning, FormatText(GetLangString(270), {output.isEmpty() ? from : output}) +
                                       QLatin1Char('\n') +
                                       (leftOut.isEmpty() ? CreateFailureReason(from, output, settings_.OutputFolder)
                                                          : leftOutLines));
        return false;
    }
    // Set before protection, so CreatedPath still names the unprotected PDF when protection fails
    // and Create returns false.
    created_ = output_;
    // Protection runs when either password box is checked; the allow_ boxes alone do not trigger
    // it.
    if (settings_.PDFbOpenPassword || settings_.PDFbPemissionPassword) {
        const CFSMSettings settings = settings_;
        const QString created = created_;
        const bool ok = RunOnWorker([&] { return RunProtectCreatedPdf(settings, created); });
        if (!ok) {
            Tell(QMessageBox::Warning, FormatText(GetLangString(271), {created}));
            return false;
        }
    }
    // A PDF without some of the pictures is no complete one: the user is
    // told which were left out and why, with a warning.
    if (leftOut.isEmpty())
        Tell(QMessageBox::Information, GetLangString(255));
    else
        Tell(QMessageBox::Warning, FormatText(GetLangString(299), {leftOutLines}));
    // Reached with leftOut non-empty too: a PDF missing some pictures still counts as made.
    return true;
}
