/*
 * Runs the main window: a frameless window with add bars, a file list of PDFs, format tiles, two
 * side panels and a convert button. The bars and the list cover post WM_COOLBAR_COMMAND with a
 * button code, which event() hands to OnCoolBarCommand. Each list row owns a heap stru_ItemData
 * record through its item data, and the record is deleted with the row. StartConvert copies the
 * settings and every row's record into a ConvertJob and starts a thread on it; the thread's
 * progress and finish messages come back through event() and are matched to rows by rowNumber.
 * Shutdown stops that thread and saves the settings once.
 */
#include "app/pdfrezovirordlg.h"

#include "app/controls/bartables.h"
#include "app/controls/coolbuttonbar.h"
#include "app/controls/langstring.h"
#include "app/controls/lvcover.h"
#include "app/controls/progresswnd.h"
#include "app/controls/windowmessage.h"
#include "app/controls/xlistctrl.h"
#include "app/dialoghooks.h"
#include "app/filetools/pagecounter.h"
#include "app/folders.h"
#include "app/language.h"
#include "app/localize.h"
#include "app/pdfcalls.h"
#include "app/programsettings.h"
#include "app/sidepanels.h"
#include "app/smalldialogs.h"
#include "app/textformat.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QScrollBar>
#include <QUrl>
#include <QWindow>

#include <algorithm>

namespace {

// Window title used when the language file gives none: in the title bar, in the painted caption
// and in message boxes.
const QString kTitle = QStringLiteral("Folvane RAD Ozizedori");
// Dialog id of this window, so its title comes from the section DIALOG_IDD_102.
constexpr int kMainDialog = 102;

// Menu commands of the main menu.
enum MenuCommand {
    kCmdHelp = 32771,
    kCmdCheckUpdate = 32772,
    kCmdHomepage = 32773,
    kCmdAbout = 32776,
};

// String ids of the file list's columns and their width shares of 64.
struct Column {
    int stringId;
    int share;
};
// The shares add up to 64 (4 + 24 + 5 + 9 + 22), so together the five columns fill the width that
// ListColumnWidths divides.
constexpr Column kColumns[] = {{155, 4}, {156, 24}, {157, 5}, {158, 9}, {160, 22}};

QString Decimal(int n)
{
    return QString::number(n);
}

// The size column: below 1 MB in whole kilobytes, else megabytes with two
// decimals.
QString SizeText(std::uint64_t size)
{
    // For example, 3000 bytes give "3KB" (2.93 rounded to no decimals) and 2621440 bytes give
    // "2.50MB".
    if (size < 1048576)
        return QString::asprintf("%0.fKB", static_cast<double>(size) / 1024.0);
    return QString::asprintf("%0.2fMB", static_cast<double>(size) / 1048576.0);
}

QString FromWide(const std::wstring& s)
{
    return QString::fromStdWString(s);
}

QAction* AddCommand(QMenu* menu, int id, const QString& text)
{
    QAction* a = menu->addAction(text);
    SetCommandId(a, id);
    return a;
}

void OpenUrl(const QString& url)
{
    QDesktopServices::openUrl(QUrl(url));
}

// Shows a file in the desktop's file manager: its folder opened.
void ShowInExplorer(const QString& path)
{
    // Only the containing folder is opened; the file itself is not selected. The wait cursor
    // covers the call to the desktop service.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    QApplication::restoreOverrideCursor();
}

} // namespace

// The full text is used when there is no detail, when the reason string has a %s slot for it, or
// when the language is English; otherwise a copy with the detail cleared is formatted.
QString FailureToolTip(const stru_ItemData& item)
{
    // The words of a library or tool are English; a reason that does not
    // take them as its value shows them only to an English user (the log
    // keeps them for everyone).
    if (item.failureDetail.empty() || GetLangString(item.failureId).contains(QStringLiteral("%s")) ||
        GetCurrentLanguage() == QStringLiteral("en"))
        return FailureText(item);
    stru_ItemData reasonOnly = item;
    reasonOnly.failureDetail.clear();
    return FailureText(reasonOnly);
}

std::array<int, 5> ListColumnWidths(int listWidth, int scrollBarWidth)
{
    // Two more pixels are kept off the list's width besides the scroll bar. For a list 880 wide
    // with a 16 pixel scroll bar, 862 pixels are shared as 53, 323, 67, 121 and 296, and the
    // integer division leaves 2 pixels unused.
    const int available = listWidth - scrollBarWidth - 2;
    std::array<int, 5> widths{};
    for (std::size_t i = 0; i < widths.size(); ++i)
        widths[i] = kColumns[i].share * available / 64;
    return widths;
}

CPdfRezovirorDlg::CPdfRezovirorDlg(Karvell::CSettingsStorage& storage, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), storage_(storage)
{
    // The button tables are copied into members because ToggleMerge and OnJobStarted change their
    // pictures and texts in place; the constant tables stay as they are.
    listToolButtons_[0] = kListToolButtons[0];
    listToolButtons_[1] = kListToolButtons[1];
    listToolButtons_[2] = kListToolButtons[2];
    listToolButtons_[3] = kListToolButtons[3];
    convertButton_ = kConvertButton;

    setWindowTitle(kTitle);
    resize(900, 700);
    setAcceptDrops(true);
    // Settings are loaded before the menus are built, since the Language menu's Build reads
    // settings_.languageID.
    LoadProgramSettings(settings_, storage_);

    BuildMenus();

    outputPanel_ = new COutPutFolderDlg(settings_, this);
    layoutPanel_ = new CLayoutNInOne(this);

    list_ = new CXListCtrl(this);
    list_->setObjectName(QStringLiteral("fileList"));
    list_->setGeometry(10, 84, 880, 346);
    list_->installEventFilter(this);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_, &QWidget::customContextMenuRequested, this, &CPdfRezovirorDlg::OnListContextMenu);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    InitListColumns();
    // While a job runs the list tools stay disabled, so selection changes leave the move buttons
    // alone until OnJobFinished.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!running_)
            UpdateMoveButtons();
    });

    BuildBars();
    // Merging is off after every start.
    settings_.PDFMerge_Folvane = 0;
    mergeOff_ = true;
    GiveListToolButtons();
    LayoutBars();

    int major = 0, minor = 0, third = 0;
    GetFileVersion(major, minor, third);
    // The program's version is passed to the update check. event() answers WM_UPDATE_AVAILABLE by
    // offering the download page.
    StartUpdateCheck(this, major, minor, third);

    // The panels from the settings; the output folder's is shown.
    layoutPanel_->SetChoice(settings_.OutputXInOne);
    outputPanel_->LoadFromSettings();
    LayoutBars();
    ShowPanel(1063);

    // The cover lies over the list, in the same rectangle, until AddFile lists the first file. Its
    // clicks arrive as WM_COOLBAR_COMMAND, like those of the bars.
    cover_ = new CLvCover(GetAppFolder(), this);
    cover_->setGeometry(list_->geometry());
    cover_->SetTarget(this, WM_COOLBAR_COMMAND);
    cover_->show();
    list_->hide();

    // Retranslate runs once the bars and panels exist. The message after it selects the stored
    // output format through OnCoolBarCommand, where codes 1 to 7 are the format tiles.
    Retranslate();
    SendWindowMessage(this, WM_COOLBAR_COMMAND, static_cast<quintptr>(settings_.OutputFormat), 0);
}

// Shutdown is guarded by shutDown_, so when closeEvent has already run it returns at once here.
CPdfRezovirorDlg::~CPdfRezovirorDlg()
{
    Shutdown();
    // Each row owns its item record; the records are deleted from the last row up.
    for (int row = list_->GetItemCount() - 1; row >= 0; --row)
        delete static_cast<stru_ItemData*>(list_->GetItemData(row));
}

void CPdfRezovirorDlg::Shutdown()
{
    if (shutDown_)
        return;
    shutDown_ = true;
    // The job's thread posts to this window and reads the job record: it
    // ends before either goes.
    thread_.Stop();
    StopUpdateCheck();
    // A failed save is reported in a warning box; closeEvent still lets the window close.
    if (!settings_.Save(storage_))
        QMessageBox::warning(this, kTitle, QString::fromUtf8(kSaveSettingsError), QMessageBox::Ok);
}

void CPdfRezovirorDlg::BuildMenus()
{
    mainMenu_ = new QMenu(this);
    AddCommand(mainMenu_, kCmdHelp, QStringLiteral("Help"));
    AddCommand(mainMenu_, kCmdCheckUpdate, QStringLiteral("Check For Update..."));
    AddCommand(mainMenu_, kCmdHomepage, QStringLiteral("Homepage"));
    languageMenu_ = mainMenu_->addMenu(QStringLiteral("Language"));
    AddCommand(mainMenu_, kCmdAbout, QStringLiteral("About"));
    // The busy callback makes the Language menu refuse changes while running_ is set.
    languages_ = new LanguageMenu(languageMenu_, this, settings_, [this] { return running_; });
    connect(languages_, &LanguageMenu::languageChanged, this, &CPdfRezovirorDlg::Retranslate);
    // QMenu::triggered also carries the actions of the Language sub-menu. Their ids, from 32778
    // up, match none of the four cases and are handled through LanguageMenu's own connections.
    connect(mainMenu_, &QMenu::triggered, this, [this](QAction* a) {
        switch (CommandId(a)) {
        case kCmdHelp: OpenUrl(GetTutorialPageUrl()); break;
        case kCmdCheckUpdate: RunNewVersionDialog(this); break;
        case kCmdHomepage: OpenUrl(GetProductPageUrl()); break;
        case kCmdAbout: {
            CAboutDlg about(this);
            about.exec();
            break;
        }
        default: break;
        }
    });
    // Build makes the stored language current before Retranslate, at the end of the constructor,
    // fetches any texts.
    languages_->Build();

    // The English texts below are defaults. Retranslate replaces each one with its command id's
    // [MENU] text when the language file has one.
    contextMenu_ = new QMenu(this);
    AddCommand(contextMenu_, kCmdAdd, QStringLiteral("Add..."));
    AddCommand(contextMenu_, kCmdDelete, QStringLiteral("Delete"));
    AddCommand(contextMenu_, kCmdEmpty, QStringLiteral("Empty"));
    contextMenu_->addSeparator();
    AddCommand(contextMenu_, kCmdOpenLocation, QStringLiteral("Open Location"));
    AddCommand(contextMenu_, kCmdOpenPdf, QStringLiteral("Open Pdf"));
    AddCommand(contextMenu_, kCmdOpenDestination, QStringLiteral("Open Destination Location"));
    contextMenu_->addSeparator();
    AddCommand(contextMenu_, kCmdAddBookmarks, QStringLiteral("Add Bookmark(s)"));
    // PrepareContextMenu stores the row the menu was opened on in contextRow_, and
    // OnContextCommand acts on that row.
    connect(contextMenu_, &QMenu::triggered, this, [this](QAction* a) { OnContextCommand(CommandId(a)); });
}

void CPdfRezovirorDlg::BuildBars()
{
    // Tool bars get their buttons later through SetButtons. Button bars take theirs from a
    // constant table and start at their natural size. Every bar posts its clicks to this window as
    // WM_COOLBAR_COMMAND.
    auto makeTool = [this](int id) {
        auto* bar = new CCoolToolBar(this);
        bar->setObjectName(QStringLiteral("bar%1").arg(id));
        bar->SetTarget(this, WM_COOLBAR_COMMAND);
        bar->move(0, 0);
        return bar;
    };
    auto makeButtons = [this](int id, const CoolButtonBarTable& table) {
        auto* bar = new CCoolButtonBar(this);
        bar->setObjectName(QStringLiteral("bar%1").arg(id));
        bar->SetButtons(table.states, table.buttons, table.bitmapId);
        bar->SetTarget(this, WM_COOLBAR_COMMAND);
        bar->InitToolTips();
        bar->resize(bar->sizeHint());
        return bar;
    };
    windowMenu_ = makeButtons(kBarWindowMenu, kWindowMenuBar);
    formats_ = makeButtons(kBarFormats, kOutputFormatBar);
    // The format tiles share the width of the list above them.
    formats_->SetStretch(true);
    panels_ = makeButtons(kBarPanels, kPanelSwitchBar);

    addFiles_ = makeTool(kBarAddFiles);
    addFiles_->SetButtons({&kAddFilesButton, 1});
    addFolder_ = makeTool(kBarAddFolder);
    addFolder_->SetButtons({&kAddFolderButton, 1});
    createPdf_ = makeTool(kBarCreatePdf);
    createPdf_->SetButtons({&kCreatePdfButton, 1});
    listTools_ = makeTool(kBarListTools);
    listTools_->SetFontSize(13.0);
    convert_ = makeTool(kBarConvert);
    convert_->SetFontSize(35.0);
    // The convert bar gets its button before its tooltips are set up in the loop below.
    GiveConvertButton();
    for (CCoolToolBar* bar : {addFiles_, addFolder_, createPdf_, listTools_, convert_})
        bar->InitToolTips();
}

void CPdfRezovirorDlg::InitListColumns()
{
    list_->SetFullRowSelect(true);
    list_->SetGridLines(true);
    // Rows 20 pixels high.
    QPixmap rowHeight(1, 20);
    rowHeight.fill(Qt::transparent);
    list_->SetSmallImageList({rowHeight});
    // Columns start at width 0; ShareColumns then gives each one its share of the list's width.
    for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i)
        list_->InsertColumn(i, GetLangString(kColumns[i].stringId), Qt::AlignLeft, 0);
    ShareColumns();
}

void CPdfRezovirorDlg::Retranslate()
{
    LocalizeMenu(mainMenu_->actions(), false);
    LocalizeMenu(contextMenu_->actions(), false);
    LocalizeDialogTitle(this, kMainDialog);
    // With no title in the language file, the fixed title stays, and paintEvent draws that same
    // one.
    if (windowTitle().isEmpty())
        setWindowTitle(kTitle);
    for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i)
        list_->SetColumnText(i, GetLangString(kColumns[i].stringId));
    // Finished rows say how they ended, failed ones why, in the new language.
    for (int r = 0; r < list_->GetItemCount(); ++r) {
        const stru_ItemData* item = Item(r);
        // Strings 153, 154 and 174 are the same done, failed and load-failed texts that
        // OnJobProgress writes. Rows still waiting keep an empty status.
        if (item->status == kItemDone) {
            SetStatusText(r, 153);
        } else if (item->status == kItemFailed) {
            SetStatusText(r, 154);
            list_->SetItemToolTipText(r, kStatusColumn, FailureToolTip(*item));
        } else if (item->status == kItemLoadFailed) {
            SetStatusText(r, 174);
        }
    }
    // Every bar takes its texts and tooltips anew with its buttons' states
    // as they are, the side panels their control texts; then the bars are
    // laid out for the new widths.
    for (CoolBarBase* bar : std::initializer_list<CoolBarBase*>{addFiles_, addFolder_, createPdf_, listTools_,
                                                                convert_, windowMenu_, formats_, panels_})
        bar->ReloadLanguage();
    outputPanel_->Retranslate();
    layoutPanel_->Retranslate();
    // Zero makes LayoutBars measure the convert button's texts again in the new language.
    convertWidth_ = 0;
    LayoutBars();
}

CCoolToolBar* CPdfRezovirorDlg::ToolBar(int id) const
{
    switch (id) {
    case kBarAddFiles: return addFiles_;
    case kBarAddFolder: return addFolder_;
    case kBarCreatePdf: return createPdf_;
    case kBarListTools: return listTools_;
    case kBarConvert: return convert_;
    default: return nullptr;
    }
}

CCoolButtonBar* CPdfRezovirorDlg::ButtonBar(int id) const
{
    switch (id) {
    case kBarWindowMenu: return windowMenu_;
    case kBarFormats: return formats_;
    case kBarPanels: return panels_;
    default: return nullptr;
    }
}

stru_ItemData* CPdfRezovirorDlg::Item(int row) const
{
    return static_cast<stru_ItemData*>(list_->GetItemData(row));
}

int CPdfRezovirorDlg::WidestConvertWidth() const
{
    // A throwaway tool bar at the convert bar's font size 35 measures the button with each of its
    // texts. Text 139 is set by ToggleMerge with merging off, 250 with merging on, and 152 by
    // OnJobStarted while a job runs.
    CCoolToolBar probe;
    probe.SetFontSize(35.0);
    int widest = 0;
    for (int textId : {139, 152, 250}) {
        COOLTOOLBUTTON button = kConvertButton;
        button.textId = textId;
        probe.SetButtons({&button, 1});
        widest = std::max(widest, probe.GetTotalWidth());
    }
    return widest;
}

void CPdfRezovirorDlg::LayoutBars()
{
    // The window's content lines up at one left and one right margin: the
    // add bars and the list tools above, the list (and its cover), the
    // format tiles, and the panel switch, the panel and the convert button
    // below. The list takes whatever height the window gives beyond the
    // rows above and below it; the format tiles stretch with it. The panel
    // keeps one width through the convert button's Convert, Cancel and
    // Merge texts. The bars take the widths of their texts in the font they
    // draw them with; the window is never smaller than what shows them all
    // side by side.
    constexpr int kMargin = 10;      // left and right of the content
    constexpr int kGap = 10;         // between neighbouring bars
    constexpr int kTop = 40;         // the add bars
    constexpr int kListToolsTop = 50;
    constexpr int kListTop = 84;
    // The cover's picture and hints need this much (the list's height at
    // the window's first size).
    constexpr int kMinListHeight = 346;
    constexpr int kRowGap = 8;       // list, format tiles, panel switch
    constexpr int kPanelGap = 6;     // panel switch to panel
    constexpr int kBottom = 34;      // below the panel and the convert button
    constexpr int kPanelHeight = 108;
    // The widest text is measured once per language; the button's current width still wins when it
    // is larger.
    if (convertWidth_ == 0)
        convertWidth_ = WidestConvertWidth();
    convertWidth_ = std::max(convertWidth_, convert_->GetTotalWidth());
    const int barHeight = kAddFilesButton.imageHeight;
    const int convertHeight = convertButton_.imageHeight;
    panels_->resize(panels_->sizeHint());
    int panelWidth = 0;
    int panelHeight = kPanelHeight;
    for (QWidget* panel : {static_cast<QWidget*>(outputPanel_), static_cast<QWidget*>(layoutPanel_)}) {
        if (!panel)
            continue;
        panelWidth = std::max(panelWidth, panel->minimumSizeHint().width());
        panelHeight = std::max(panelHeight, panel->minimumSizeHint().height());
    }
    panelHeight = std::max(panelHeight, convertHeight);
    // belowList adds the rows from the list down: with tiles 60 high, a panel switch 30 high and a
    // 108 panel it is 8 + 60 + 8 + 30 + 6 + 108 + 34 = 254, so the minimum height is 84 + 346 +
    // 254 = 684.
    const int formatsHeight = formats_->sizeHint().height();
    // From the bottom up: the panel, the panel switch, the format tiles.
    const int belowList = kRowGap + formatsHeight + kRowGap + panels_->height() + kPanelGap + panelHeight + kBottom;

    // The minimum width is the widest of three rows: the add bars and list tools on top, the panel
    // beside the convert button, and the format tiles.
    const int topRow = kMargin + addFiles_->GetTotalWidth() + kGap + addFolder_->GetTotalWidth() + kGap +
                       createPdf_->GetTotalWidth() + kGap + listTools_->GetTotalWidth() + kMargin;
    const int bottomRow = kMargin + std::max(panelWidth, panels_->width()) + kGap + convertWidth_ + kMargin;
    const int tilesRow = kMargin + formats_->sizeHint().width() + kMargin;
    // A smaller window grows to the minimum at once.
    setMinimumSize(std::max({topRow, bottomRow, tilesRow}), kListTop + kMinListHeight + belowList);

    const int w = width();
    const int h = height();
    const int right = w - kMargin;   // one past the content's right edge
    addFiles_->setGeometry(kMargin, kTop, addFiles_->GetTotalWidth(), barHeight);
    addFolder_->setGeometry(addFiles_->geometry().right() + 1 + kGap, kTop, addFolder_->GetTotalWidth(),
                            barHeight);
    createPdf_->setGeometry(addFolder_->geometry().right() + 1 + kGap, kTop, createPdf_->GetTotalWidth(),
                            barHeight);
    listTools_->setGeometry(right - listTools_->GetTotalWidth(), kListToolsTop, listTools_->GetTotalWidth(),
                            listToolButtons_[0].imageHeight);
    // The window menu bar sits 7 pixels from the right edge and 2 pixels from the top, outside the
    // margins.
    windowMenu_->move(w - windowMenu_->width() - 7, 2);

    // The list takes the height left above belowList, never less than 346; a window at its minimum
    // height gives it exactly that.
    const QRect listRect(kMargin, kListTop, right - kMargin, std::max(kMinListHeight, h - kListTop - belowList));
    list_->setGeometry(listRect);
    if (cover_)
        cover_->setGeometry(listRect);
    ShareColumns();
    formats_->setGeometry(kMargin, listRect.bottom() + 1 + kRowGap, listRect.width(), formatsHeight);
    panels_->move(kMargin, formats_->geometry().bottom() + 1 + kRowGap);
    const int panelTop = panels_->geometry().bottom() + 1 + kPanelGap;
    // The panel runs from the left margin to one gap before the convert column. Both panels share
    // this rectangle, and only one of them is visible at a time.
    const QRect panelRect(kMargin, panelTop, right - convertWidth_ - kGap - kMargin, panelHeight);
    if (outputPanel_)
        outputPanel_->setGeometry(panelRect);
    if (layoutPanel_)
        layoutPanel_->setGeometry(panelRect);
    // The convert button ends at the right margin and the panel's bottom.
    convert_->setGeometry(right - convert_->GetTotalWidth(), panelRect.bottom() + 1 - convertHeight,
                          convert_->GetTotalWidth(), convertHeight);
}

void CPdfRezovirorDlg::ShareColumns()
{
    // The scroll bar's hinted width is subtracted whether or not the bar shows, so the columns
    // keep one width as rows are added.
    const std::array<int, 5> widths =
        ListColumnWidths(list_->width(), list_->verticalScrollBar()->sizeHint().width());
    for (int i = 0; i < list_->GetColumns() && i < static_cast<int>(widths.size()); ++i)
        list_->SetColumnWidth(i, widths[static_cast<std::size_t>(i)]);
}

void CPdfRezovirorDlg::GiveListToolButtons()
{
    listTools_->SetButtons(listToolButtons_);
    listTools_->update();
}

void CPdfRezovirorDlg::GiveConvertButton()
{
    // SetButtons replaces the button, and its state with it. A non-negative state read before is
    // put back, so a change of text or picture keeps Convert enabled or disabled.
    const int state = convert_->ButtonState(301);
    convert_->SetButtons({&convertButton_, 1});
    if (state >= 0)
        convert_->SetButtonState(301, state);
    convert_->update();
}

void CPdfRezovirorDlg::SetConvertEnabled(bool enabled)
{
    // State 1 is enabled and 0 disabled; repaint draws the change at once.
    convert_->SetButtonState(301, enabled ? 1 : 0);
    convert_->repaint();
}

// ---- commands ---------------------------------------------------------------

bool CPdfRezovirorDlg::event(QEvent* event)
{
    const WindowMessage* m = AsWindowMessage(event);
    // Events that are not window messages take Qt's usual path. Any window message not handled
    // below is swallowed.
    if (!m)
        return QWidget::event(event);
    switch (m->message()) {
    case WM_COOLBAR_COMMAND:
        OnCoolBarCommand(static_cast<int>(m->wParam()));
        return true;
    case WM_JOB_FINISHED:
    case WM_JOB_FINISHED_2:
        OnJobFinished();
        return true;
    case WM_PROGRESS_PERCENT:
    case WM_PROGRESS_STATE:
    case WM_ITEM_LOAD_FAILED:
        OnJobProgress(m->message(), m->wParam(), m->lParam());
        return true;
    case WM_UPDATE_AVAILABLE:
        if (QMessageBox::question(this, GetLangString(151), GetLangString(150),
                                  QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
            OpenUrl(GetDownloadPageUrl());
        return true;
    default:
        return true;
    }
}

void CPdfRezovirorDlg::OnCoolBarCommand(int code)
{
    // An open in-cell list closes first.
    if (list_->GetItemCount() > 0)
        list_->OnXComboListVkEscape();
    // Codes: 1 to 7 are the output formats; 101 to 103 the window menu, minimise and close; 201 to
    // 203 the add and create bars; 301 Convert or Cancel; 401 and 403 the list tools' home and
    // options; 501 and 502 move up and down; 503 merge; 1063 and 1065 the two panels.
    switch (code) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 7:
        SelectFormat(code);
        break;
    case 101:
        mainMenu_->popup(windowMenu_->mapToGlobal(QPoint(0, windowMenu_->height())));
        RefreshBarHover(windowMenu_);
        break;
    case 102:
        showMinimized();
        break;
    case 103:
        close();
        break;
    case 201:
        AddFiles();
        break;
    case 202:
        AddFolder();
        break;
    case 203:
        RunCreatePdfDialog(this, settings_);
        RefreshBarHover(createPdf_);
        break;
    case 301:
        if (running_) {
            // Cancelling only raises the job's flag. The buttons come back when the thread's
            // finished message reaches OnJobFinished.
            if (job_)
                job_->cancel.store(true);
        } else if (list_->GetItemCount() > 0) {
            // For output format 6, the layout panel's choice is stored before the job copies the
            // settings.
            if (settings_.OutputFormat == 6)
                settings_.OutputXInOne = layoutPanel_->Choice();
            StartConvert();
        }
        break;
    case 401: {
        CDlgPdfToolsHome home(this);
        home.exec();
        RefreshBarHover(listTools_);
        break;
    }
    case 403: {
        // SelectFormat disables the chosen format's tile, so the tile in state 0 is the current
        // format. The options dialog gets -1 when no tile is in that state.
        int marked = -1;
        for (const COOLBARBUTTON& b : formats_->Buttons())
            if (b.state == 0) {
                marked = b.code;
                break;
            }
        RunOptionsDialog(this, settings_, marked);
        RefreshBarHover(listTools_);
        break;
    }
    case 501:
    case 502: {
        const int row = list_->GetCurSel();
        if (row >= 0 && !running_) {
            // MoveRow inserts before `to` and then removes the old row, so a step down targets row
            // + 2. With rows 0 to 3, moving row 1 down inserts at 3, deletes row 1 and lands at 2;
            // moving row 2 up inserts at 1 and lands there.
            MoveRow(row, code == 501 ? row - 1 : row + 2);
            UpdateMoveButtons();
        }
        break;
    }
    case 503:
        if (!running_)
            ToggleMerge();
        break;
    case 1063:
    case 1065:
        ShowPanel(code);
        break;
    default:
        break;
    }
}

void CPdfRezovirorDlg::SelectFormat(int code)
{
    settings_.OutputFormat = code;
    // Every other tile becomes clickable, and the disabled tile marks the current format. The
    // merge button is enabled whatever the format.
    listTools_->SetButtonState(503, 1);
    formats_->EnableAllButtons();
    formats_->DisableButton(code);
}

void CPdfRezovirorDlg::ShowPanel(int code)
{
    // The chosen panel switch button is disabled the same way, and only its panel is shown.
    panels_->EnableAllButtons();
    panels_->DisableButton(code);
    outputPanel_->setVisible(code == 1063);
    layoutPanel_->setVisible(code == 1065);
}

void CPdfRezovirorDlg::ToggleMerge()
{
    // mergeOff_ holds the state from before the toggle, so on is true when merging is being
    // switched on.
    const bool on = mergeOff_;
    settings_.PDFMerge_Folvane = on ? 1 : 0;
    mergeOff_ = !on;
    COOLTOOLBUTTON& merge = listToolButtons_[0];
    // The merge button's picture, text and tooltip, and the convert button's picture and text,
    // switch between their merge ids and their plain ids.
    merge.bitmapId = on ? 190 : 189;
    merge.textId = on ? 220 : 216;
    merge.tooltipId = on ? 221 : 217;
    convertButton_.bitmapId = on ? 196 : 141;
    convertButton_.textId = on ? 250 : 139;
    // Switching merging on shows the layout panel and fills in a merge name from the list;
    // switching it off shows the output folder panel.
    if (on) {
        ShowPanel(1065);
        RefreshMergeName();
    } else {
        ShowPanel(1063);
    }
    GiveListToolButtons();
    GiveConvertButton();
    listTools_->InitToolTips();
    // The new texts change the bars' widths, so the layout runs again.
    LayoutBars();
}

// ---- the job ----------------------------------------------------------------

void CPdfRezovirorDlg::StartConvert()
{
    bool cutEdges = true;
    // Only output format 6, with edge cutting set and merging off, asks the question; otherwise
    // cutEdges stays true. When cutEdgeConfirm_ is set, it answers instead of the box.
    if (settings_.OutputFormat == 6 && settings_.PDFbCutEdge && mergeOff_) {
        // The question is asked here, on the user-interface thread; a job
        // thread owns no window.
        if (cutEdgeConfirm_) {
            cutEdges = cutEdgeConfirm_();
        } else {
            QMessageBox box(QMessageBox::NoIcon, QString(), GetLangString(259),
                            QMessageBox::Ok | QMessageBox::Cancel, this);
            cutEdges = box.exec() == QMessageBox::Ok;
        }
    }
    // The window switches to the running state before the job exists. OnJobStarted also stores the
    // merge name in settings_ before the settings are copied.
    OnJobStarted();
    // The previous job's thread has ended (it posted its finished message).
    thread_.Join();
    // A new job record replaces the old one only after the old thread has ended, since that thread
    // reads the record.
    job_ = std::make_unique<ConvertJob>();
    job_->window = this;
    job_->cutEdgeConfirmed = cutEdges;
    CopySettings(settings_, job_->settings);
    for (int r = 0; r < list_->GetItemCount(); ++r) {
        stru_ItemData* item = Item(r);
        // Each job item remembers its 1-based row, so the thread's messages, indexed by item, find
        // their row in OnJobProgress. Rows cannot be moved while running_ is set.
        item->rowNumber = r + 1;
        item->pageRange.clear();
        job_->items.push_back(*item);
    }
    // Merging applies only to output formats 5 and 6; any other format with merging on still
    // converts item by item.
    const bool merged = settings_.PDFMerge_Folvane && (settings_.OutputFormat == 5 || settings_.OutputFormat == 6);
    thread_.Start(job_.get(), merged ? MergeJobThread : ConvertJobThread);
}

void CPdfRezovirorDlg::OnJobStarted()
{
    running_ = true;
    setUpdatesEnabled(false);
    for (int r = 0; r < list_->GetItemCount(); ++r) {
        stru_ItemData* item = Item(r);
        // Rows that failed to load keep their status and text. All other rows go back to waiting,
        // with no reason, progress bar or tooltip.
        if (item->status == kItemLoadFailed)
            continue;
        item->status = kItemWaiting;
        item->failureId = 0;
        item->failureDetail.clear();
        list_->DeleteProgress(r, kStatusColumn);
        list_->SetItemText(r, kStatusColumn, QString());
        list_->SetItemToolTipText(r, kStatusColumn, QString());
    }
    for (CCoolToolBar* bar : {addFiles_, addFolder_, listTools_})
        bar->SetAllButtonStates(0);
    // Text 152 is the convert button's label while a job runs; the button stays usable so that it
    // can cancel.
    convertButton_.textId = 152;
    GiveConvertButton();
    formats_->setEnabled(false);
    outputPanel_->SetControlsEnabled(false);
    layoutPanel_->SetRadiosEnabled(false);
    LayoutBars();
    setUpdatesEnabled(true);
    languages_->SetEnabled(false);
    // The merge name typed in the panel is stored in the settings, which StartConvert copies into
    // the job after this returns.
    settings_.MergeName = layoutPanel_->MergeName();
}

void CPdfRezovirorDlg::OnJobFinished()
{
    // Both finished messages lead here, and the running_ check makes any later one do nothing.
    if (!running_)
        return;
    // The thread posted its last message; it ends at once.
    thread_.Join();
    running_ = false;
    setUpdatesEnabled(false);
    for (CCoolToolBar* bar : {addFiles_, addFolder_, listTools_})
        bar->SetAllButtonStates(1);
    // The convert text goes back to the merge or plain label, as the merge state stands.
    convertButton_.textId = mergeOff_ ? 139 : 250;
    GiveConvertButton();
    formats_->setEnabled(true);
    outputPanel_->SetControlsEnabled(true);
    layoutPanel_->SetRadiosEnabled(true);
    LayoutBars();
    setUpdatesEnabled(true);
    languages_->SetEnabled(true);
    // The move buttons follow the selection again now that the window is idle.
    UpdateMoveButtons();
}

void CPdfRezovirorDlg::SetStatusText(int row, int stringId)
{
    list_->DeleteProgress(row, kStatusColumn);
    list_->SetItemText(row, kStatusColumn, GetLangString(stringId));
}

void CPdfRezovirorDlg::OnJobProgress(unsigned message, quintptr index, qintptr value)
{
    if (message == WM_ITEM_LOAD_FAILED) {
        // A load failure carries the list row itself in wParam, not a job item index.
        const int row = static_cast<int>(index);
        if (stru_ItemData* item = Item(row)) {
            item->status = kItemLoadFailed;
            SetStatusText(row, 174);
        }
        return;
    }
    // Messages of another job, or of an item the job does not hold, touch
    // nothing.
    if (!job_ || index >= job_->items.size())
        return;
    // For example, item 2 with rowNumber 3 updates list row 2.
    const int row = job_->items[index].rowNumber - 1;
    stru_ItemData* item = Item(row);
    if (!item)
        return;
    if (message == WM_PROGRESS_PERCENT) {
        // Percent messages move only the row's progress bar; the item's status changes with state
        // messages.
        list_->UpdateProgress(row, kStatusColumn, static_cast<int>(value));
        return;
    }
    switch (value) {
    case kItemRunning:
        item->status = kItemRunning;
        // A running item gets a progress bar in its status cell.
        list_->SetProgress(row, kStatusColumn, true);
        // The file being converted stays in sight.
        list_->scrollTo(list_->GetModel()->index(row, kStatusColumn), QAbstractItemView::EnsureVisible);
        break;
    case kItemDone:
        item->status = kItemDone;
        SetStatusText(row, 153);
        break;
    case kItemFailed:
        // The job thread noted the reason before it posted the state.
        item->status = kItemFailed;
        item->failureId = job_->items[index].failureId;
        item->failureDetail = job_->items[index].failureDetail;
        SetStatusText(row, 154);
        list_->SetItemToolTipText(row, kStatusColumn, FailureToolTip(*item));
        break;
    default:
        break;
    }
}

// ---- the file list ----------------------------------------------------------

bool CPdfRezovirorDlg::AddFile(const QString& path, QString* whyNot)
{
    // A refused file leaves its reason, with the path filled in, in whyNot and is never listed;
    // its unique_ptr frees the record made below.
    const auto refuse = [&](int reasonId) {
        if (whyNot)
            *whyNot = FormatText(GetLangString(reasonId), {path});
        return false;
    };
    auto item = std::make_unique<stru_ItemData>();
    item->source = path.toStdWString();
    // Here rowNumber only counts additions; StartConvert sets each item's rowNumber to its row
    // before a job.
    item->rowNumber = ++addedCount_;
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        return refuse(291);
    item->fileSize = static_cast<std::uint64_t>(info.size());
    // A negative count from the page counter is retried below with the parser, using the password
    // once it is known.
    int pages = PdfPageCounter::GetPageCount(item->source);
    const PdfProtection protection = PdfPasswordCheck(path);
    if (protection == PdfProtection::Unreadable)
        return refuse(292);
    // The list replaces the cover once a file is really listed.
    cover_->hide();
    // The cover goes only for a file that passed the checks, so a refused first file leaves the
    // cover showing.
    list_->show();
    item->needsPassword = protection == PdfProtection::NeedsPassword;
    if (item->needsPassword) {
        if (passwordPrompt_) {
            // When passwordPrompt_ is set it replaces the dialog. A cancelled dialog leaves the
            // password empty.
            item->password = passwordPrompt_(path);
        } else {
            CPasswordDlg prompt(path, this);
            if (prompt.exec() == QDialog::Accepted)
                item->password = prompt.Password();
        }
    }
    if (pages < 0)
        pages = ParserPageCount(path, item->password);
    // A protected file whose password is unknown or wrong still counts its
    // pages only when the counter could; the job reports it per item.
    item->pageCount = std::max(pages, 0);
    item->status = kItemWaiting;

    list_->setUpdatesEnabled(false);
    // The row is appended; column 0 shows its 1-based number, for example "3" when two rows
    // already exist.
    const int row = list_->InsertItem(list_->GetItemCount(), Decimal(list_->GetItemCount() + 1));
    // From here on the list row owns the record; DeleteRow and the destructor delete it.
    list_->SetItemData(row, item.release());
    QString name = path;
    GetFileNameFromPath(name, path);
    list_->SetItemText(row, 1, name);
    list_->SetItemToolTipText(row, 1, path);
    list_->SetItemText(row, 3, Decimal(Item(row)->pageCount));
    list_->SetItemText(row, 2, SizeText(Item(row)->fileSize));
    // Convert is enabled as soon as the list holds a file, if it was disabled before.
    if (convert_->ButtonState(301) == 0)
        SetConvertEnabled(true);
    list_->setUpdatesEnabled(true);
    // With merging on, the suggested merge name follows the first and last rows.
    if (!mergeOff_)
        RefreshMergeName();
    if (!running_)
        UpdateMoveButtons();
    return true;
}

bool CPdfRezovirorDlg::AddPaths(const QStringList& paths, bool announce)
{
    // The progress window is created only at the first path, so an empty list shows none.
    CProgressWnd progress;
    bool created = false;
    bool completed = true;
    QStringList notAdded;
    for (const QString& path : paths) {
        if (!created) {
            progress.Create(this, GetLangString(138));
            progress.SetRange();
            progress.GoModal(GetLangString(138));
            created = true;
        }
        // A cancel stops before the next file. Files already added stay listed, and the return
        // value reports the cancel.
        if (progress.Cancelled()) {
            completed = false;
            break;
        }
        const QString line = FormatText(GetLangString(219), {path}) + QLatin1Char(' ');
        // With announce set, the path is shown before the file is added; for drops, the line
        // appears only with its outcome.
        if (announce)
            progress.SetText(line);
        QString whyNot;
        const bool ok = AddFile(path, &whyNot);
        if (!ok)
            notAdded << whyNot;
        progress.SetText(line + GetLangString(ok ? 153 : 154));
        // Events are processed between files, so the progress text shows and a cancel is seen.
        progress.PeekAndPump();
        progress.PeekAndPump();
    }
    if (progress.Cancelled())
        completed = false;
    if (created)
        progress.DestroyWindow();
    ReportNotAdded(notAdded);
    return completed;
}

void CPdfRezovirorDlg::AddFiles()
{
    const QStringList paths = QFileDialog::getOpenFileNames(
        this, QString(), settings_.TrackFolder, PdfFileFilter());
    // The remembered folder becomes the last chosen file's folder only when no cancel came.
    if (!paths.isEmpty() && AddPaths(paths, true)) {
        QString folder;
        if (GetFolderFromPath(folder, paths.back()))
            settings_.TrackFolder = folder;
    }
    RefreshBarHover(addFiles_);
}

void CPdfRezovirorDlg::AddFolders(const QStringList& folders)
{
    CProgressWnd progress;
    bool created = false;
    QStringList notAdded;
    for (const QString& folder : folders) {
        // Only files directly inside each folder are taken, in name order, hidden and system files
        // included; sub-folders are not entered.
        const QFileInfoList entries =
            QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        for (const QFileInfo& entry : entries) {
            if (!IsPdfName(entry.fileName()))
                continue;
            if (!created) {
                progress.Create(this, GetLangString(138));
                progress.SetRange();
                progress.GoModal(GetLangString(138));
                created = true;
            }
            if (progress.Cancelled())
                break;
            const QString path = entry.absoluteFilePath();
            QString whyNot;
            const bool ok = AddFile(path, &whyNot);
            if (!ok)
                notAdded << whyNot;
            progress.SetText(FormatText(GetLangString(219), {path}) + QLatin1Char(' ') +
                             GetLangString(ok ? 153 : 154));
            progress.PeekAndPump();
            progress.PeekAndPump();
        }
        // A cancel ends both loops; files added before it stay listed.
        if (created && progress.Cancelled())
            break;
    }
    if (created)
        progress.DestroyWindow();
    ReportNotAdded(notAdded);
}

void CPdfRezovirorDlg::ReportNotAdded(const QStringList& lines)
{
    if (lines.isEmpty())
        return;
    // When notAddedReport_ is set it replaces the dialog and gets the heading plus one line per
    // refused file.
    if (notAddedReport_) {
        notAddedReport_(GetLangString(290) + QLatin1Char('\n') + lines.join(QLatin1Char('\n')));
        return;
    }
    CNotAddedDlg box(GetLangString(290), lines, this);
    box.exec();
}

void CPdfRezovirorDlg::AddFolder()
{
    CBatchCollectDlg dialog(this);
    // The chosen folders are added only when the dialog was accepted.
    if (dialog.exec() == QDialog::Accepted)
        AddFolders(dialog.Folders());
    RefreshBarHover(addFolder_);
}

bool CPdfRezovirorDlg::IsPdfName(const QString& name)
{
    // Only the end of the name counts, in any case: "a.PDF" passes and "a.pdf.txt" does not.
    // AddFile checks the contents later.
    return name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive);
}

QString CPdfRezovirorDlg::PdfFileFilter()
{
    // Qt's file dialog matches its patterns without regard to case; the
    // upper case pattern serves desktop dialogs that match exactly.
    return QStringLiteral("%1 (*.pdf *.PDF);;%2 (*)").arg(GetLangString(600), GetLangString(601));
}

QStringList CPdfRezovirorDlg::DroppablePdfs(const QStringList& paths)
{
    // Keeps, in order, the paths whose names end in .pdf.
    QStringList out;
    for (const QString& p : paths)
        if (IsPdfName(p))
            out << p;
    return out;
}

namespace {

QStringList DroppedFiles(const QMimeData* data)
{
    QStringList out;
    if (!data || !data->hasUrls())
        return out;
    // Only local files are taken; other URLs in the drop are ignored.
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            out << url.toLocalFile();
    return out;
}

} // namespace

void CPdfRezovirorDlg::dragEnterEvent(QDragEnterEvent* event)
{
    // A drag is accepted as a copy when at least one of its files ends in .pdf.
    if (!DroppablePdfs(DroppedFiles(event->mimeData())).isEmpty()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CPdfRezovirorDlg::dragMoveEvent(QDragMoveEvent* event)
{
    if (!DroppablePdfs(DroppedFiles(event->mimeData())).isEmpty()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CPdfRezovirorDlg::dropEvent(QDropEvent* event)
{
    if (!event->mimeData() || !event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    // Any drop with URLs is accepted. When none of them is a PDF, AddPaths gets an empty list and
    // shows nothing.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // Dropped files are added without the path line being shown in advance.
    AddPaths(DroppablePdfs(DroppedFiles(event->mimeData())), false);
}

QString CPdfRezovirorDlg::DefaultMergeName() const
{
    const int rows = list_->GetItemCount();
    // With no rows the name is empty; with one row it is the first file's base name; otherwise it
    // is the base names of the first and last rows joined by an underscore.
    if (rows == 0)
        return QString();
    const QString first = GetBaseName(FromWide(Item(0)->source));
    if (rows == 1)
        return first;
    return first + QLatin1Char('_') + GetBaseName(FromWide(Item(rows - 1)->source));
}

void CPdfRezovirorDlg::RefreshMergeName()
{
    // Acts only while the merge setting is on; otherwise the panel's name stays as it is.
    if (settings_.PDFMerge_Folvane)
        layoutPanel_->SetMergeName(DefaultMergeName());
}

void CPdfRezovirorDlg::DeleteRow(int row)
{
    if (row < 0 || row >= list_->GetItemCount())
        return;
    // The record is deleted before its row goes, and the numbers of the rows below are rewritten.
    delete Item(row);
    list_->DeleteItem(row);
    for (int i = row; i < list_->GetItemCount(); ++i)
        list_->SetItemText(i, 0, Decimal(i + 1));
    if (list_->GetItemCount() == 0)
        SetConvertEnabled(false);
    if (!mergeOff_)
        RefreshMergeName();
    if (!running_)
        UpdateMoveButtons();
}

void CPdfRezovirorDlg::MoveRow(int from, int to)
{
    const int rows = list_->GetItemCount();
    // `to` may equal the row count, meaning after the last row; from == to would change nothing.
    if (from == to || from < 0 || to < 0 || from >= rows || to > rows)
        return;
    XListModel* model = list_->GetModel();
    const bool selected = list_->selectionModel()->isRowSelected(from, QModelIndex());
    list_->InsertItem(to, list_->GetItemText(from, 0));
    // Inserting above the source pushes it down one row, so `from` follows it.
    if (to < from)
        ++from;
    for (int c = 0; c < list_->GetColumns(); ++c) {
        *model->Cell(to, c) = *model->Cell(from, c);
        model->CellChanged(to, c);
    }
    // The item record now belongs to the new row.
    list_->SetItemData(from, nullptr);
    list_->DeleteItem(from);
    // The moved row's index after the delete: `to` itself when the row moved up, else to - 1.
    const int moved = to < from ? to : to - 1;
    QItemSelectionModel* sel = list_->selectionModel();
    const QModelIndex index = list_->GetModel()->index(moved, 0);
    // The moved row keeps its selection and, when selected, becomes current, so a second move acts
    // on it.
    sel->select(index, (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                           QItemSelectionModel::Rows);
    if (selected)
        sel->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    for (int i = 0; i < list_->GetItemCount(); ++i)
        list_->SetItemText(i, 0, Decimal(i + 1));
    if (!mergeOff_)
        RefreshMergeName();
}

void CPdfRezovirorDlg::UpdateMoveButtons()
{
    // Everything is enabled first and then narrowed: an empty list disables all tools, a move
    // needs exactly one selected row, the first row cannot go up and the last cannot go down.
    // Merge (503) always ends enabled, even for an empty list.
    listTools_->SetAllButtonStates(1);
    const int rows = list_->GetItemCount();
    const QModelIndexList selected = list_->selectionModel()->selectedRows();
    if (rows == 0) {
        listTools_->SetAllButtonStates(0);
    } else if (selected.size() != 1) {
        listTools_->SetButtonState(501, 0);
        listTools_->SetButtonState(502, 0);
    } else {
        const int row = selected.front().row();
        if (row == 0)
            listTools_->SetButtonState(501, 0);
        if (row == rows - 1)
            listTools_->SetButtonState(502, 0);
    }
    listTools_->SetButtonState(503, 1);
    listTools_->repaint();
}

bool CPdfRezovirorDlg::DeleteSelectedRows()
{
    QList<int> rows;
    for (const QModelIndex& i : list_->selectionModel()->selectedRows())
        rows << i.row();
    if (rows.isEmpty())
        return false;
    // Rows are deleted from the bottom up so that each deletion leaves the indices still to do in
    // place: for rows 1 and 3, row 3 goes first.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int r : rows)
        DeleteRow(r);
    return true;
}

void CPdfRezovirorDlg::PrepareContextMenu(int row)
{
    // contextRow_ is -1 when the click hit no row.
    contextRow_ = row;
    const bool hit = row >= 0 && row < list_->GetItemCount();
    bool destination = false;
    // A running job writes the result paths; they are read once it ended.
    if (hit && !running_) {
        const QString result = FromWide(*Item(row)->result);
        // Open Destination needs a result path that names an existing file.
        destination = !result.isEmpty() && QFileInfo::exists(result);
    }
    for (QAction* a : contextMenu_->actions()) {
        switch (CommandId(a)) {
        case kCmdAdd: a->setEnabled(!running_); break;
        case kCmdDelete: a->setEnabled(!running_ && hit); break;
        case kCmdEmpty: a->setEnabled(!running_ && list_->GetItemCount() > 0); break;
        case kCmdOpenDestination: a->setEnabled(!running_ && destination); break;
        case kCmdOpenLocation:
        // Opening a source file is allowed even while a job runs.
        case kCmdOpenPdf: a->setEnabled(hit); break;
        case kCmdAddBookmarks: a->setEnabled(true); break;
        default: break;
        }
    }
}

void CPdfRezovirorDlg::OnListContextMenu(const QPoint& pos)
{
    const QModelIndex index = list_->indexAt(pos);
    PrepareContextMenu(index.isValid() ? index.row() : -1);
    contextMenu_->popup(list_->viewport()->mapToGlobal(pos));
}

void CPdfRezovirorDlg::OnContextCommand(int command)
{
    const stru_ItemData* item = contextRow_ >= 0 ? Item(contextRow_) : nullptr;
    switch (command) {
    case kCmdAdd:
        AddFiles();
        // RefreshMergeName does nothing unless the merge setting is on.
        RefreshMergeName();
        break;
    case kCmdDelete:
        if (contextRow_ != -1)
            DeleteRow(contextRow_);
        contextRow_ = -1;
        RefreshMergeName();
        break;
    case kCmdEmpty:
        for (int r = list_->GetItemCount() - 1; r >= 0; --r)
            DeleteRow(r);
        // Deleting the last row already disables Convert; this call also covers a list that was
        // empty.
        SetConvertEnabled(false);
        RefreshMergeName();
        break;
    case kCmdOpenLocation:
        if (item)
            ShowInExplorer(FromWide(item->source));
        break;
    case kCmdOpenPdf:
        if (item) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            QDesktopServices::openUrl(QUrl::fromLocalFile(FromWide(item->source)));
            QApplication::restoreOverrideCursor();
        }
        break;
    case kCmdOpenDestination:
        // The result is checked again, since the file may have gone since the menu opened.
        if (item && QFileInfo::exists(FromWide(*item->result)))
            ShowInExplorer(FromWide(*item->result));
        break;
    case kCmdAddBookmarks:
        QMessageBox::information(this, kTitle, QString::fromUtf8("书签功能稍后添加"), QMessageBox::Ok);
        break;
    default:
        break;
    }
}

// ---- window -----------------------------------------------------------------

bool CPdfRezovirorDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete) {
            // While a job runs, Delete beeps and is consumed. When idle, the key is consumed only
            // when selected rows were deleted; otherwise it goes on to the base class.
            if (running_) {
                QApplication::beep();
                return true;
            }
            if (DeleteSelectedRows())
                return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CPdfRezovirorDlg::keyPressEvent(QKeyEvent* event)
{
    // Neither Enter nor Escape closes the window; F1 opens the tutorial.
    if (SwallowEnterAndEscape(event))
        return;
    if (event->key() == Qt::Key_F1) {
        OpenUrl(GetTutorialPageUrl());
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CPdfRezovirorDlg::closeEvent(QCloseEvent* event)
{
    // The window always closes; Shutdown first ends the job's thread and saves the settings.
    Shutdown();
    event->accept();
}

void CPdfRezovirorDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The frameless window paints its own background, a one-pixel border and its title at x 40
    // near the top.
    p.fillRect(rect(), QColor(233, 233, 233));
    p.setPen(QColor(190, 190, 190));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(17);
    font.setWeight(QFont::Bold);
    p.setFont(font);
    p.setPen(QColor(125, 125, 125));
    const QString title = windowTitle().isEmpty() ? kTitle : windowTitle();
    p.drawText(QPoint(40, 10 + p.fontMetrics().ascent()), title);
}

void CPdfRezovirorDlg::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Rounded corners of 9 x 9 follow every size.
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, width() + 1, height() + 1), 4.5, 4.5);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
    LayoutBars();
}

void CPdfRezovirorDlg::mousePressEvent(QMouseEvent* event)
{
    // The frameless window is dragged by its surface. It moves itself, from
    // the moves that carry the left button: a move handed to the window
    // manager at the press would follow the pointer on after a tap whose
    // release came before the manager took the pointer.
    if (event->button() == Qt::LeftButton)
        dragGrip_ = event->globalPosition().toPoint() - pos();
    QWidget::mousePressEvent(event);
}

void CPdfRezovirorDlg::mouseMoveEvent(QMouseEvent* event)
{
    // A move without the left button ends a drag whose release never arrived.
    if (dragGrip_ && !(event->buttons() & Qt::LeftButton))
        dragGrip_.reset();
    if (dragGrip_) {
        if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")) && windowHandle()) {
            // Wayland lets no window place itself: the compositor moves it,
            // asked while the button is still held.
            windowHandle()->startSystemMove();
            dragGrip_.reset();
        } else {
            // dragGrip_ is the pointer's offset from the window's top-left at the press. Pressed
            // at (150, 120) on a window at (100, 100) it is (50, 20), and a move to (300, 200)
            // places the window at (250, 180).
            move(event->globalPosition().toPoint() - *dragGrip_);
        }
    }
    QWidget::mouseMoveEvent(event);
}

void CPdfRezovirorDlg::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        dragGrip_.reset();
    QWidget::mouseReleaseEvent(event);
}
