/*
 * Runs a Qt folder chooser modally and records the folder it returns. The chooser is Qt-drawn and
 * shows directories only. A plain-text label added under the chooser shows the current selection,
 * cut to 35 characters. DoModal builds the dialog and connects its current-changed and
 * directory-entered signals to OnSelChanged, which keeps chosen_ and the label in step. status_
 * points at that label only while exec runs. The result is IDOK with the cleaned path when the
 * dialog was accepted on an existing directory, and IDCANCEL otherwise.
 */
#include "app/controls/folderdialog.h"

#include "app/controls/langstring.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>

namespace {

// Paths longer than this are cut to it and get "..." appended, so a 40-character path shows as its
// first 35 characters plus three dots.
constexpr qsizetype kShortLength = 35;
// The string id of the label over the folder tree: "Current Selection".
constexpr int kCurrentSelection = 609;

} // namespace

QString ShortFolderPath(const QString& path)
{
    if (path.size() <= kShortLength)
        return path;
    return path.left(kShortLength) + QStringLiteral("...");
}

CFolderDialog::CFolderDialog(const QString& initialFolder, QWidget* owner)
    : initial_(initialFolder), owner_(owner)
{
}

CFolderDialog::~CFolderDialog() = default;

int CFolderDialog::DoModal()
{
    // chosen_ starts from the initial folder; the selection signals overwrite it while the dialog
    // runs.
    chosen_ = initial_;
    QFileDialog dialog(owner_);
    dialog.setFileMode(QFileDialog::Directory);
    // The non-native dialog is built from Qt widgets, so dialog.layout() is a real layout that the
    // status label below can join.
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    dialog.setLabelText(QFileDialog::LookIn, GetLangString(kCurrentSelection));
    auto* status = new QLabel(&dialog);
    status->setTextFormat(Qt::PlainText);
    // The label takes a new row spanning every column; if the layout is not a grid, the label
    // stays unplaced.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(status, grid->rowCount(), 0, 1, -1);
    status_ = status;
    connect(&dialog, &QFileDialog::currentChanged, this, &CFolderDialog::OnSelChanged);
    connect(&dialog, &QFileDialog::directoryEntered, this, &CFolderDialog::OnSelChanged);
    // An empty initial folder leaves the dialog on its own starting directory.
    if (!initial_.isEmpty())
        dialog.setDirectory(initial_);
    OnInitialized();

    const bool accepted = dialog.exec() == QDialog::Accepted;
    const QStringList chosen = dialog.selectedFiles();
    // The label belongs to the dialog and dies with it when this function returns, so status_ is
    // cleared first; SetStatusText checks it before use.
    status_ = nullptr;
    // A rejected dialog, an empty selection or a path that is not an existing directory all give
    // IDCANCEL.
    if (!accepted || chosen.isEmpty() || !QFileInfo(chosen.first()).isDir())
        return IDCANCEL;
    chosen_ = QDir::cleanPath(chosen.first());
    return IDOK;
}

void CFolderDialog::OnInitialized()
{
    SetStatusText(ShortFolderPath(initial_));
}

void CFolderDialog::OnSelChanged(const QString& path)
{
    chosen_ = path;
    SetStatusText(ShortFolderPath(path));
}

void CFolderDialog::SetStatusText(const QString& text)
{
    if (status_)
        status_->setText(text);
}
