/*
 * Builds the small modal dialogs, most of which share OkCancel and call Localize last, once every
 * control with an id exists. CBatchCollectDlg runs the folder walk inside accept with the tree and
 * OK disabled. Its Cancel sets the flag that accept checks after the walk, which turns the result
 * into a rejection with no folders. CPasswordDlg and EableOCRDlg copy their control values only on
 * OK. CNotAddedDlg sizes itself from its text metrics within the screen. CAboutDlg keeps a fixed
 * size taken from its labels and closes on a left click.
 */
#include "app/smalldialogs.h"

#include "app/controls/bitmaps.h"
#include "app/controls/langstring.h"
#include "app/controls/shellfolderctrl.h"
#include "app/folders.h"
#include "app/localize.h"
#include "app/textformat.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QDialogButtonBox>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTreeWidgetItem>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Caption shared by CNotAddedDlg and EableOCRDlg.
const QString kTitle = QStringLiteral("Folvane RAD Ozizedori");

// The buttons get ids 1 and 2 so Localize can reach them. accepted and rejected go to the slots,
// so a subclass's overridden accept or reject runs.
QDialogButtonBox* OkCancel(QDialog* dialog)
{
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    SetControlId(box->button(QDialogButtonBox::Ok), 1);
    SetControlId(box->button(QDialogButtonBox::Cancel), 2);
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

// Controls from the dialog's section, the caption from its "title" when set.
void Localize(QDialog* dialog, int dialogId)
{
    // Called at the end of each constructor, after the controls with ids exist.
    LocalizeChildren(dialog, dialogId);
    LocalizeDialogTitle(dialog, dialogId);
}

// Read-only with no frame, so the text looks like a label but can still be selected and scrolled.
QPlainTextEdit* ReadOnlyText(QWidget* parent, const QString& text)
{
    auto* edit = new QPlainTextEdit(text, parent);
    edit->setReadOnly(true);
    edit->setFrameShape(QFrame::NoFrame);
    return edit;
}

} // namespace

CNotAddedDlg::CNotAddedDlg(const QString& heading, const QStringList& lines, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(kTitle);
    auto* icon = new QLabel(this);
    // The icon is sized by the style's message-box metric.
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(side, side));
    icon->setAlignment(Qt::AlignTop);
    auto* label = new QLabel(heading, this);
    auto* text = new QPlainTextEdit(lines.join(QLatin1Char('\n')), this);
    text->setReadOnly(true);
    // Without wrapping each entry stays one row, so the widest line sets the wanted width.
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* words = new QVBoxLayout;
    words->addWidget(label);
    words->addWidget(text, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addLayout(words, 1);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(row, 1);
    outer->addWidget(buttons);

    // As large as the lines want, but never more than four fifths of the
    // screen: longer lists scroll.
    const QFontMetrics metrics(text->font());
    // Widest of the heading and all lines.
    int textWidth = metrics.horizontalAdvance(heading);
    for (const QString& line : lines)
        textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
    // Frame on both sides plus the document margin on both sides.
    const int frame = 2 * text->frameWidth() + 2 * static_cast<int>(text->document()->documentMargin());
    // Adds a scroll bar's width so a scroll bar does not cover text. Height is one line spacing
    // per line plus frame: 10 lines at spacing 16 with frame 10 give 170.
    const QSize wanted(textWidth + frame + text->verticalScrollBar()->sizeHint().width(),
                       static_cast<int>(lines.size()) * metrics.lineSpacing() + frame);
    // The room taken by everything around the text box (icon, heading, buttons, margins), beyond
    // the box's own hint.
    const QSize around = sizeHint() - text->sizeHint();
    const QRect screen = (parent ? parent->screen() : QGuiApplication::primaryScreen())->availableGeometry();
    const QSize most = screen.size() * 4 / 5;
    // Clamped to at most four fifths of the screen and at least minimumSizeHint; a 1920×1080
    // screen gives at most 1536×864.
    resize((wanted + around).boundedTo(most).expandedTo(minimumSizeHint()));
    // Even a manual resize cannot exceed the available screen.
    setMaximumSize(screen.size());
}

CBatchCollectDlg::CBatchCollectDlg(QWidget* parent, const QString& root, const QString& openPath)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Choose Folders"));
    auto* label = new QLabel(QStringLiteral("Please check the folders containing PDF files to be converted"), this);
    SetControlId(label, 1063);
    tree_ = new CCheckShellFolderCtrl(this);
    tree_->setRootIsDecorated(true);
    // An empty openPath falls back to the home folder.
    tree_->InitTree(root, openPath.isEmpty() ? QDir::homePath() : openPath);
    // Nothing is expanded when the tree has no current item.
    if (QTreeWidgetItem* open = tree_->currentItem()) {
        open->setExpanded(true);
        tree_->scrollToItem(open);
    }
    auto* box = OkCancel(this);
    ok_ = box->button(QDialogButtonBox::Ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(tree_, 1);
    layout->addWidget(box);
    resize(420, 480);
    Localize(this, 183);
}

void CBatchCollectDlg::accept()
{
    // Each OK starts from an empty list and a clear flag.
    folders_.clear();
    cancelled_ = false;
    // Tree and OK are off during the walk, so a second accept cannot start; Cancel stays usable.
    tree_->setEnabled(false);
    ok_->setEnabled(false);
    // The walk pumps events, so Cancel can set the flag while it runs.
    tree_->GetCheckedFolders(folders_, cancelled_);
    // A cancel during the walk discards the folders gathered so far and ends the dialog as
    // rejected.
    if (cancelled_) {
        folders_.clear();
        // Calls the base reject directly, so the flag is not set again and the override is not
        // re-entered.
        QDialog::reject();
    } else {
        QDialog::accept();
    }
}

void CBatchCollectDlg::reject()
{
    // This is the flag accept checks after the walk; outside a walk it only marks the close.
    cancelled_ = true;
    QDialog::reject();
}

CPasswordDlg::CPasswordDlg(const QString& path, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Brontix RAD Ozizedori"));
    // Language string 263 with the file path filled in.
    auto* prompt = new QLabel(FormatText(GetLangString(263), {path}), this);
    prompt->setWordWrap(true);
    edit_ = new QLineEdit(this);
    edit_->setEchoMode(QLineEdit::Password);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(edit_);
    layout->addWidget(OkCancel(this));
}

void CPasswordDlg::accept()
{
    // Copied only on OK, so Cancel or closing leave password_ empty; toStdString gives UTF-8.
    password_ = edit_->text().toStdString();
    QDialog::accept();
}

EableOCRDlg::EableOCRDlg(CFSMSettings& settings, QWidget* parent) : QDialog(parent), settings_(settings)
{
    auto* layout = new QVBoxLayout(this);
    // One read-only text block for each of the three language strings.
    for (int id : {222, 223, 224})
        layout->addWidget(ReadOnlyText(this, GetLangString(id)));
    check_ = new QCheckBox(QStringLiteral("Convert Scanned PDF with OCR"), this);
    SetControlId(check_, 1077);
    // Any nonzero EnableOCR shows the box as checked.
    check_->setChecked(settings_.EnableOCR != 0);
    layout->addWidget(check_);
    layout->addWidget(OkCancel(this));
    setWindowTitle(kTitle);
    Localize(this, 193);
}

void EableOCRDlg::accept()
{
    // Written only on OK, as 1 or 0.
    settings_.EnableOCR = check_->isChecked() ? 1 : 0;
    QDialog::accept();
}

CDlgPdfToolsHome::CDlgPdfToolsHome(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("PDF Tools Home"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(OkCancel(this));
    Localize(this, 158);
}

QString CAboutDlg::VersionText(int major, int minor, int third)
{
    // For example, 2, 5 and 10 give "2.5.10".
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(third);
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("aboutBox"));
    // Autofill is needed for the white Window colour to be painted.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, QColor(40, 40, 40));
    setPalette(pal);
    int major = 0, minor = 0, third = 0;
    GetFileVersion(major, minor, third);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("aboutPicture"));
    picture->setPixmap(LoadBitmapResource(167));
    picture->setAlignment(Qt::AlignCenter);
    auto* name = new QLabel(QStringLiteral("Folvane RAD Ozizedori"), this);
    QFont bold = name->font();
    bold.setBold(true);
    // 1.3 times the inherited size, for example 9 points becomes 11.7.
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    name->setFont(bold);
    auto* version = new QLabel(FormatText(GetLangString(293), {VersionText(major, minor, third)}), this);
    version->setObjectName(QStringLiteral("aboutVersion"));
    auto* licence = new QLabel(FormatText(GetLangString(294), {QString::fromLatin1(kLicence)}), this);
    licence->setObjectName(QStringLiteral("aboutLicence"));

    auto* layout = new QVBoxLayout(this);
    // The dialog is held at exactly its layout's size hint, so it grows to fit the longest label
    // and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(picture);
    layout->addSpacing(8);
    for (QLabel* text : {name, version, licence}) {
        text->setAlignment(Qt::AlignHCenter);
        layout->addWidget(text);
    }
}

void CAboutDlg::mousePressEvent(QMouseEvent* event)
{
    // Base handling runs first; only the left button closes the box, through accept.
    QDialog::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        accept();
}
