/*
 * Builds two white side panels whose controls get their texts through LocalizeChildren by control
 * id. COutPutFolderDlg works on a CFSMSettings reference: the constructor sets the texts, then
 * LoadFromSettings copies the settings into the controls. A radio click writes CustomOutputFolder
 * straight away, but the folder text reaches OutputFolder only through ReadBack, which Browse and
 * Open call. CLayoutNInOne keeps no settings; callers read and set its choice and merge name. Its
 * radios are stored by choice value but laid out from 2 down to 0.
 */
#include "app/sidepanels.h"

#include "app/controls/folderdialog.h"
#include "app/localize.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Section numbers passed to LocalizeChildren, one for each panel.
constexpr int kOutputFolderDialog = 181;
constexpr int kLayoutDialog = 170;

// Panels are drawn on white.
void MakeWhite(QWidget* w)
{
    // The Window palette colour is painted only when autofill is on; without it the parent's
    // background shows through.
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, Qt::white);
    w->setPalette(pal);
}

// Tags a new control with its id through SetControlId and returns it, so creating it, giving it an
// id and storing the member fit in one expression.
template <typename W>
W* WithId(W* w, int id)
{
    SetControlId(w, id);
    return w;
}

} // namespace

COutPutFolderDlg::COutPutFolderDlg(CFSMSettings& settings, QWidget* parent)
    : QWidget(parent), settings_(settings)
{
    MakeWhite(this);
    source_ = WithId(new QRadioButton(this), 1001);
    custom_ = WithId(new QRadioButton(this), 1002);
    folder_ = new QLineEdit(this);   // 1003: its text is a path, never localised
    browse_ = WithId(new QPushButton(this), 1004);
    open_ = WithId(new QPushButton(this), 1005);
    // The group makes the two radios exclusive and reports a click by id: 0 for source and 1 for
    // custom, which OnChoice stores.
    auto* group = new QButtonGroup(this);
    group->addButton(source_, 0);
    group->addButton(custom_, 1);
    connect(group, &QButtonGroup::idClicked, this, &COutPutFolderDlg::OnChoice);
    connect(browse_, &QPushButton::clicked, this, &COutPutFolderDlg::OnBrowse);
    connect(open_, &QPushButton::clicked, this, &COutPutFolderDlg::OnOpen);

    auto* grid = new QGridLayout(this);
    grid->addWidget(source_, 0, 0, 1, 4);
    grid->addWidget(custom_, 1, 0);
    grid->addWidget(folder_, 1, 1);
    grid->addWidget(browse_, 1, 2);
    grid->addWidget(open_, 1, 3);
    // The folder edit in column 1 takes all spare width, and the source radio spans all four
    // columns of row 0.
    grid->setColumnStretch(1, 1);
    // Texts first, then check state and folder text from settings_.
    Retranslate();
    LoadFromSettings();
}

void COutPutFolderDlg::Retranslate()
{
    LocalizeChildren(this, kOutputFolderDialog);
}

void COutPutFolderDlg::LoadFromSettings()
{
    // Any nonzero CustomOutputFolder gives choice 1. setChecked does not emit idClicked, so
    // OnChoice does not run and the settings are not written here.
    choice_ = settings_.CustomOutputFolder ? 1 : 0;
    (choice_ ? custom_ : source_)->setChecked(true);
    folder_->setText(settings_.OutputFolder);
    folder_->setEnabled(choice_ == 1);
}

QString COutPutFolderDlg::FolderText() const
{
    return folder_->text();
}

void COutPutFolderDlg::SetControlsEnabled(bool enabled)
{
    source_->setEnabled(enabled);
    custom_->setEnabled(enabled);
    browse_->setEnabled(enabled);
    // The folder edit needs both the flag and the custom choice: enabled true with choice_ 0 still
    // leaves it off. open_ is not touched.
    folder_->setEnabled(enabled && choice_ == 1);
}

void COutPutFolderDlg::OnChoice(int choice)
{
    choice_ = choice;
    // Stored at once, unlike the folder text.
    settings_.CustomOutputFolder = choice;
    folder_->setEnabled(choice == 1);
}

void COutPutFolderDlg::ReadBack()
{
    settings_.OutputFolder = folder_->text();
}

void COutPutFolderDlg::OnBrowse()
{
    CFolderDialog dialog(settings_.OutputFolder, window());
    // On any result but IDOK nothing changes.
    if (dialog.DoModal() != CFolderDialog::IDOK)
        return;
    ReadBack();
    // The picked path becomes OutputFolder and is shown in the edit.
    settings_.OutputFolder = dialog.GetFolderPath();
    folder_->setText(settings_.OutputFolder);
}

void COutPutFolderDlg::OnOpen()
{
    // Text typed in the edit becomes OutputFolder first, so the folder opened is the one shown.
    ReadBack();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QDesktopServices::openUrl(QUrl::fromLocalFile(settings_.OutputFolder));
    QApplication::restoreOverrideCursor();
}

CLayoutNInOne::CLayoutNInOne(QWidget* parent) : QWidget(parent)
{
    MakeWhite(this);
    // In the order the panel shows them: four, two, one to a sheet.
    radios_[2] = WithId(new QRadioButton(this), 1035);
    radios_[1] = WithId(new QRadioButton(this), 1034);
    radios_[0] = WithId(new QRadioButton(this), 1033);
    auto* group = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i)
        group->addButton(radios_[i], i);
    auto* label = WithId(new QLabel(this), 1020);
    name_ = new QLineEdit(this);   // 1124: the merge name, never localised
    name_->setObjectName(QStringLiteral("mergeName"));

    auto* layout = new QVBoxLayout(this);
    for (int i = 2; i >= 0; --i)
        layout->addWidget(radios_[i]);
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(name_, 1);
    layout->addLayout(row);
    Retranslate();
    // Starts on choice 2, the topmost radio.
    SetChoice(2);
}

void CLayoutNInOne::Retranslate()
{
    LocalizeChildren(this, kLayoutDialog);
}

int CLayoutNInOne::Choice() const
{
    // Returns the first checked index, or 0 when none is checked.
    for (int i = 0; i < 3; ++i)
        if (radios_[i]->isChecked())
            return i;
    return 0;
}

void CLayoutNInOne::SetChoice(int choice)
{
    // Out-of-range values such as 5 or -1 fall back to choice 0.
    radios_[choice >= 0 && choice <= 2 ? choice : 0]->setChecked(true);
}

QString CLayoutNInOne::MergeName() const
{
    return name_->text();
}

void CLayoutNInOne::SetMergeName(const QString& name)
{
    name_->setText(name);
}

void CLayoutNInOne::SetRadiosEnabled(bool enabled)
{
    // name_ is left as it is.
    for (QRadioButton* r : radios_)
        r->setEnabled(enabled);
}
