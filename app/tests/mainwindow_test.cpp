// The main window: settings in and out, the stored language, merge and
// format commands, and the file list's rows.
#include "app/pdfrezovirordlg.h"

#include "app/controls/coolbuttonbar.h"
#include "app/controls/cooltoolbar.h"
#include "app/controls/langstring.h"
#include "app/controls/lvcover.h"
#include "app/controls/xlistctrl.h"
#include "app/language.h"
#include "app/localize.h"
#include "app/settingsstorage.h"
#include "app/sidepanels.h"
#include "app/tests/apptestutil.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

namespace fs = testutil::fs;

QStringList Headers(CPdfRezovirorDlg& dlg)
{
    QStringList out;
    for (int i = 0; i < dlg.List()->GetColumns(); ++i)
        out << dlg.List()->GetModel()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
    return out;
}

// The stored language "de" is applied before the window is shown, and the German headers prove it.
// Switching to English through the language menu retranslates the headers. Closing writes the
// current language back and leaves the other stored values, such as OutputFormat and PDFOpenPwd,
// as they were.
TEST(MainWindow, ShowsTheStoredLanguageSwitchesAndSavesOnClose)
{
    apptest::FreshHome home;
    // The language is process-wide, so it is saved here and restored at the end; otherwise later
    // tests would start in whatever language this one left.
    const QString saved = GetCurrentLanguage();
    CSettingsStorageMemory storage;
    storage.values["languageID"] = QStringLiteral("de");
    storage.values["OutputFormat"] = QStringLiteral("5");
    // The stored merge value of 1 is dropped: after construction IsMergeOn is false and
    // Settings().PDFMerge_Folvane reads 0.
    storage.values["PDFMerge_Folvane"] = QStringLiteral("1");
    storage.values["PDFOpenPwd"] = QStringLiteral("kept");

    {
        CPdfRezovirorDlg dlg(storage);
        dlg.show();
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Folvane RAD Ozizedori"));
        EXPECT_EQ(GetCurrentLanguage(), QStringLiteral("de"));
        EXPECT_EQ(Headers(dlg), (QStringList{"Nr.", "Dateiname", "Größe", "Seiten", "Status"}));
        // The stored format is marked; a stored merge is ignored.
        EXPECT_EQ(dlg.Settings().OutputFormat, 5);
        EXPECT_FALSE(dlg.IsMergeOn());
        EXPECT_EQ(dlg.Settings().PDFMerge_Folvane, 0);
        // In the formats bar, state 0 marks the chosen tile. Only the button with code 5, the
        // stored format, has it; every other button is at 1.
        for (const COOLBARBUTTON& b : dlg.ButtonBar(kBarFormats)->Buttons())
            EXPECT_EQ(b.state, b.code == 5 ? 0 : 1) << b.code;
        EXPECT_EQ(dlg.ToolBar(kBarListTools)->ButtonState(503), 1);
        // With no files listed, the cover is shown in place of the list.
        EXPECT_TRUE(dlg.Cover()->isVisible());
        EXPECT_FALSE(dlg.List()->isVisible());

        LanguageMenu* languages = dlg.Languages();
        const qsizetype en = languages->Codes().indexOf(QStringLiteral("en"));
        ASSERT_GT(en, 0);
        // Triggering the action takes the same path as a user picking English from the menu.
        languages->Actions()[en]->trigger();
        EXPECT_EQ(Headers(dlg), (QStringList{"Item", "FileName", "Size", "Total Page", "Status"}));
        EXPECT_TRUE(dlg.close());
    }
    // This is read after the scope has closed, so the window is destroyed and close() has already
    // written its settings.
    EXPECT_EQ(storage.values["languageID"], QStringLiteral("en"));
    EXPECT_EQ(storage.values["OutputFormat"], QStringLiteral("5"));
    EXPECT_EQ(storage.values["PDFOpenPwd"], QStringLiteral("kept"));
    SetCurrentLanguage(saved);
}

// The values of a language file, by section and key, escapes converted.
std::map<QString, QString> LanguageValues(const QString& code)
{
    // Keys take the form "section/key". The General section is skipped, and lines with no '=' or
    // with '=' first (an empty key) are ignored. A later duplicate key overwrites an earlier one.
    // For example, the line "Caption=Two\nLines" in [Main] becomes the key "Main/Caption", and its
    // value holds a real newline.
    std::map<QString, QString> out;
    QFile f(GetLanguageFolder() + QStringLiteral("/lang_%1.ini").arg(code));
    // A failed open is reported, but the function still returns: readAll then gives nothing, and
    // the map is empty.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    QString section;
    for (const QString& raw : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('[')))
            section = line.mid(1, line.size() - 2);
        else if (const qsizetype eq = line.indexOf(QLatin1Char('=')); eq > 0 && section != u"General")
            out[section + QLatin1Char('/') + line.left(eq)] =
                line.mid(eq + 1).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    }
    return out;
}

// The texts of `from` that `to` says otherwise and never says at all: seen
// in a window of language `to`, such a text was left over from `from`.
QSet<QString> LeftOverTexts(const QString& from, const QString& to)
{
    // A value of `from` counts only when `to` has the same key with a non-empty, different value,
    // and that value is said nowhere in `to`. Texts both languages share, such as "OK" in both,
    // can therefore never raise an alarm.
    const std::map<QString, QString> a = LanguageValues(from);
    const std::map<QString, QString> b = LanguageValues(to);
    // said holds every value of `to` whatever its key. A text translated under one key but used
    // literally under another is then never counted as left over.
    QSet<QString> said;
    for (const auto& [key, value] : b)
        said.insert(value);
    QSet<QString> out;
    for (const auto& [key, value] : a) {
        const auto other = b.find(key);
        if (other != b.end() && !other->second.isEmpty() && other->second != value && !said.contains(value))
            out.insert(value);
    }
    return out;
}

// Every text the main window shows or holds for showing: widget texts,
// titles, tooltips, the bars' texts and tooltips, the menus, the list's
// column headers and the cover's hints.
QStringList WindowTexts(CPdfRezovirorDlg& dlg)
{
    QStringList out;
    // Every matching cast adds texts, so one widget can add through more than one branch. Empty
    // strings go in too.
    QList<QWidget*> widgets = dlg.findChildren<QWidget*>();
    // findChildren returns only descendants, so the window itself is added for its own title and
    // tooltip.
    widgets << &dlg;
    for (QWidget* w : widgets) {
        out << w->toolTip() << w->windowTitle();
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            out << b->text();
        if (auto* l = qobject_cast<QLabel*>(w))
            out << l->text();
        if (auto* g = qobject_cast<QGroupBox*>(w))
            out << g->title();
        if (auto* e = qobject_cast<QLineEdit*>(w))
            out << e->placeholderText();
        if (auto* bar = qobject_cast<CoolBarBase*>(w))
            for (int i = 0; i < 16; ++i)
                out << bar->ToolTipText(i);
        if (auto* bar = qobject_cast<CCoolToolBar*>(w))
            for (int code : {201, 202, 203, 301, 403, 501, 502, 503})
                out << bar->ButtonText(code);
        if (auto* bar = qobject_cast<CCoolButtonBar*>(w))
            for (int i = 0; i < static_cast<int>(bar->Buttons().size()); ++i)
                out << bar->Label(i) << bar->Name(i);
        if (auto* menu = qobject_cast<QMenu*>(w))
            for (QAction* a : menu->actions())
                out << a->text() << a->toolTip();
    }
    out << Headers(dlg);
    for (int i = 0; i < 3; ++i)
        out << dlg.Cover()->Hint(i);
    // Each row's cell texts and tooltips are included, so per-row texts are checked as well as the
    // window's fixed labels.
    for (int r = 0; r < dlg.List()->GetItemCount(); ++r)
        for (int c = 0; c < dlg.List()->GetColumns(); ++c)
            out << dlg.List()->GetItemText(r, c) << dlg.List()->GetItemToolTipText(r, c);
    return out;
}

// A language switch while the program runs reaches every text and tooltip
// of the window, either way, and leaves the commands' states as they were.
TEST(MainWindow, LanguageSwitchReachesEveryTextAndKeepsTheCommandStates)
{
    apptest::FreshHome home;
    const QString saved = GetCurrentLanguage();
    CSettingsStorageMemory storage;
    storage.values["languageID"] = QStringLiteral("en");
    // The same one-page fixture, added twice, gives two rows. Selecting row 1, the last, puts 501
    // at state 1 and 502 at state 0, and every switch below must leave those states as they were.
    testutil::TempDir dir;
    ASSERT_TRUE(testutil::MakePdfFixtures(dir.path(), "pages1:one"));
    CPdfRezovirorDlg dlg(storage);
    dlg.show();
    // AddFile accepts the same path twice; the second call adds a second row.
    ASSERT_TRUE(dlg.AddFile(apptest::Q(dir.path() / "one.pdf")));
    ASSERT_TRUE(dlg.AddFile(apptest::Q(dir.path() / "one.pdf")));
    dlg.List()->selectionModel()->select(dlg.List()->GetModel()->index(1, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_EQ(dlg.ToolBar(kBarListTools)->ButtonState(501), 1);
    ASSERT_EQ(dlg.ToolBar(kBarListTools)->ButtonState(502), 0);
    const QSet<QString> englishLeft = LeftOverTexts(QStringLiteral("en"), QStringLiteral("de"));
    const QSet<QString> germanLeft = LeftOverTexts(QStringLiteral("de"), QStringLiteral("en"));
    // More than 50 distinct texts in each direction keeps the test from passing on nothing, for
    // example when a language file fails to load and LanguageValues returns no entries.
    ASSERT_GT(englishLeft.size(), 50);
    ASSERT_GT(germanLeft.size(), 50);

    LanguageMenu* languages = dlg.Languages();
    const struct {
        const char* code;
        const QSet<QString>& leftOver;
    } steps[] = {{"de", englishLeft}, {"en", germanLeft}, {"de", englishLeft}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.code);
        const qsizetype index = languages->Codes().indexOf(QString::fromLatin1(step.code));
        ASSERT_GT(index, 0);
        languages->Actions()[index]->trigger();
        ASSERT_EQ(GetCurrentLanguage(), QString::fromLatin1(step.code));
        // Each window text is checked against the texts only the previous language has. Any text
        // the switch did not reach is named in the failure message.
        for (const QString& text : WindowTexts(dlg))
            EXPECT_FALSE(step.leftOver.contains(text)) << text.toStdString();
        // The states of the commands stayed.
        EXPECT_EQ(dlg.ToolBar(kBarListTools)->ButtonState(501), 1);
        EXPECT_EQ(dlg.ToolBar(kBarListTools)->ButtonState(502), 0);
        EXPECT_EQ(dlg.ToolBar(kBarListTools)->ButtonState(503), 1);
        EXPECT_EQ(dlg.ToolBar(kBarConvert)->ButtonState(301), 1);
        EXPECT_EQ(dlg.ToolBar(kBarAddFiles)->ButtonState(201), 1);
    }
    // The texts really are the chosen language's.
    EXPECT_EQ(dlg.ToolBar(kBarAddFiles)->ButtonText(201), GetLangString(138));
    EXPECT_EQ(dlg.ButtonBar(kBarFormats)->ToolTipText(0), GetLangString(137));
    EXPECT_EQ(dlg.OutputPanel()->SourceRadio()->text(),
              LocalizedValue(QStringLiteral("DIALOG_IDD_181"), QStringLiteral("1001"), LangEscapes::LineFeedOnly));
    EXPECT_TRUE(dlg.close());
    SetCurrentLanguage(saved);
}

// In German the texts that Qt draws itself (standard buttons, the file
// dialog), the format tiles' names and the failure tooltips are German too;
// back in English they are English again.
TEST(MainWindow, GermanReachesQtsOwnTextsTileNamesAndFailureTooltips)
{
    apptest::FreshHome home;
    const QString saved = GetCurrentLanguage();
    CSettingsStorageMemory storage;
    storage.values["languageID"] = QStringLiteral("de");
    CPdfRezovirorDlg dlg(storage);
    // A new button box is built on each call, so its Cancel text reflects the language current at
    // that moment. '&' mnemonic markers are removed before comparing.
    const auto cancelText = [] {
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        return box.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&'));
    };
    const auto fileDialogLabels = [] {
        // Only the non-native dialog is built from Qt widgets whose labels findChildren can reach.
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        QStringList out;
        for (QLabel* l : dialog.findChildren<QLabel*>())
            out << l->text().remove(QLatin1Char('&'));
        return out;
    };
    // In English, the damaged file's tooltip is the failure string, a newline, then the detail. In
    // German, the output-folder tooltip puts the detail after a colon and a space.
    stru_ItemData damaged;
    damaged.failureId = kFailDamaged;
    damaged.failureDetail = "no objects found";
    stru_ItemData unwritable;
    unwritable.failureId = kFailOutputFolder;
    unwritable.failureDetail = "/read/only";

    EXPECT_EQ(cancelText(), QStringLiteral("Abbrechen"));
    EXPECT_TRUE(fileDialogLabels().contains(QStringLiteral("Dateiname:"))) << fileDialogLabels().join(u'|').toStdString();
    EXPECT_TRUE(CPdfRezovirorDlg::PdfFileFilter().startsWith(QStringLiteral("PDF-Dateien (")));
    EXPECT_EQ(dlg.ButtonBar(kBarFormats)->Name(2), QStringLiteral("Bilder"));
    EXPECT_EQ(FailureToolTip(damaged), QStringLiteral("Die Datei ist beschädigt oder keine PDF-Datei."));
    EXPECT_EQ(FailureToolTip(unwritable), QStringLiteral("In den Ausgabeordner kann nicht geschrieben werden: /read/only"));

    const qsizetype en = dlg.Languages()->Codes().indexOf(QStringLiteral("en"));
    ASSERT_GT(en, 0);
    // Switching back to English must reach Qt's own texts and the tile names too, not only the
    // application's strings.
    dlg.Languages()->Actions()[en]->trigger();
    EXPECT_EQ(cancelText(), QStringLiteral("Cancel"));
    EXPECT_TRUE(fileDialogLabels().contains(QStringLiteral("File name:")));
    EXPECT_EQ(dlg.ButtonBar(kBarFormats)->Name(2), QStringLiteral("Images"));
    EXPECT_EQ(FailureToolTip(damaged), GetLangString(kFailDamaged) + QStringLiteral("\nno objects found"));
    dlg.close();
    SetCurrentLanguage(saved);
}

TEST(MainWindow, ColumnWidthsShareWhatTheScrollBarLeaves)
{
    const struct {
        int list, scrollBar;
        std::array<int, 5> widths;
    } cases[] = {
        {600, 17, {36, 217, 45, 81, 199}},
        {877, 17, {53, 321, 67, 120, 294}},
        {19, 17, {0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ListColumnWidths(c.list, c.scrollBar), c.widths) << c.list;
}

// A window with the files `names` (copies of one small PDF) listed.
struct ListedWindow {
    // Members are destroyed in reverse order: first the window, then the storage it was built
    // with, then the temporary folder holding the listed files.
    testutil::TempDir dir;
    CSettingsStorageMemory storage;
    // The window is held by pointer so it is built only after the fixture PDF has been written
    // into dir.
    std::unique_ptr<CPdfRezovirorDlg> dlg;
    explicit ListedWindow(const std::vector<std::string>& names)
    {
        EXPECT_TRUE(testutil::MakePdfFixtures(dir.path(), "pages1:one"));
        dlg = std::make_unique<CPdfRezovirorDlg>(storage);
        dlg->show();
        for (const std::string& n : names) {
            // A copy is made only for a name not yet present. A name equal to the fixture
            // "one.pdf" reuses the fixture, and a repeated name is copied once but still added
            // twice.
            if (!fs::exists(dir.path() / n))
                fs::copy_file(dir.path() / "one.pdf", dir.path() / n);
            EXPECT_TRUE(dlg->AddFile(apptest::Q(dir.path() / n))) << n;
        }
    }
    // File names in list order, each with its number column.
    QStringList Rows() const
    {
        QStringList out;
        for (int r = 0; r < dlg->List()->GetItemCount(); ++r)
            out << dlg->List()->GetItemText(r, 0) + QLatin1Char(' ') + dlg->List()->GetItemText(r, 1);
        return out;
    }
    void Select(std::initializer_list<int> rows)
    {
        // The selection is cleared first, so the given rows become the whole selection rather than
        // being added to an earlier one.
        dlg->List()->clearSelection();
        for (int r : rows)
            dlg->List()->selectionModel()->select(dlg->List()->GetModel()->index(r, 0),
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Returns the state of a list-tools command, looked up by its code.
    int State(int code) const { return dlg->ToolBar(kBarListTools)->ButtonState(code); }
};

TEST(FileList, MoveButtonsFollowTheSelection)
{
    apptest::FreshHome home;
    // With rows a, b and c: the top row selected gives up 0 and down 1, the middle row 1 and 1,
    // and the bottom row 1 and 0. No selection, two selected rows, or a lone single row give 0 for
    // both. 503 stays at 1 throughout, and 403 is 0 only when the list is empty.
    const struct {
        int rows;
        std::vector<int> selected;
        int up, down;   // states of 501 and 502
    } cases[] = {
        {0, {}, 0, 0},      {3, {}, 0, 0},     {3, {0}, 0, 1},  {3, {1}, 1, 1},
        {3, {2}, 1, 0},     {3, {0, 1}, 0, 0}, {1, {0}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, " << c.selected.size() << " selected");
        std::vector<std::string> names;
        for (int i = 0; i < c.rows; ++i)
            names.push_back(std::string(1, static_cast<char>('a' + i)) + ".pdf");
        ListedWindow w(names);
        w.dlg->List()->clearSelection();
        for (int r : c.selected)
            w.dlg->List()->selectionModel()->select(w.dlg->List()->GetModel()->index(r, 0),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // Called straight after the selection changes, so the states are recomputed before they
        // are read.
        w.dlg->UpdateMoveButtons();
        EXPECT_EQ(w.State(501), c.up);
        EXPECT_EQ(w.State(502), c.down);
        EXPECT_EQ(w.State(503), 1);
        EXPECT_EQ(w.State(403), c.rows == 0 ? 0 : 1);
    }
}

TEST(FileList, MoveUpAndDownCarryTheRowItsRecordAndSelection)
{
    apptest::FreshHome home;
    const struct {
        // For example, row 1 with 501 moves b.pdf to the top and the selection ends on row 0. Row
        // 0 with 502 swaps a and b and selects row 1.
        int row;
        int command;
        QStringList order;
        int selectedAfter;
    } cases[] = {
        {1, 501, {"1 b.pdf", "2 a.pdf", "3 c.pdf"}, 0},
        {1, 502, {"1 a.pdf", "2 c.pdf", "3 b.pdf"}, 2},
        {2, 501, {"1 a.pdf", "2 c.pdf", "3 b.pdf"}, 1},
        {0, 502, {"1 b.pdf", "2 a.pdf", "3 c.pdf"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << " " << c.command);
        ListedWindow w({"a.pdf", "b.pdf", "c.pdf"});
        // The record's address is taken before the move. The later check compares addresses, so
        // the very same record, not a copy, must travel with the row.
        const stru_ItemData* record = w.dlg->Item(c.row);
        w.Select({c.row});
        // This also makes the row the current index. NoUpdate leaves the selection set by Select
        // as it is.
        w.dlg->List()->selectionModel()->setCurrentIndex(w.dlg->List()->GetModel()->index(c.row, 0),
                                                          QItemSelectionModel::NoUpdate);
        w.dlg->OnCoolBarCommand(c.command);
        EXPECT_EQ(w.Rows(), c.order);
        EXPECT_EQ(w.dlg->Item(c.selectedAfter), record);
        EXPECT_EQ(w.dlg->List()->GetCurSel(), c.selectedAfter);
        // Column 1's tooltip must be the moved record's source path, so the tooltip moves with the
        // record.
        EXPECT_EQ(w.dlg->List()->GetItemToolTipText(c.selectedAfter, 1),
                  QString::fromStdWString(record->source));
    }
}

TEST(FileList, DeleteRenumbersAndTheConvertButtonFollowsTheRows)
{
    apptest::FreshHome home;
    const struct {
        // Deletions apply one after another, so later indices refer to the shortened list. For
        // example, {2, 0} removes c.pdf, then a.pdf, and b.pdf is renumbered as 1. Index 5 lies
        // past the end and leaves all three rows, while {0, 0, 0} empties the list.
        std::vector<int> deleted;   // in this order
        QStringList left;
    } cases[] = {
        {{0}, {"1 b.pdf", "2 c.pdf"}},
        {{1}, {"1 a.pdf", "2 c.pdf"}},
        {{2, 0}, {"1 b.pdf"}},
        {{5}, {"1 a.pdf", "2 b.pdf", "3 c.pdf"}},
        {{0, 0, 0}, {}},
    };
    for (const auto& c : cases) {
        ListedWindow w({"a.pdf", "b.pdf", "c.pdf"});
        for (int r : c.deleted)
            w.dlg->DeleteRow(r);
        EXPECT_EQ(w.Rows(), c.left);
        // The convert command 301 is at state 0 exactly when no rows remain.
        EXPECT_EQ(w.dlg->ToolBar(kBarConvert)->ButtonState(301), c.left.isEmpty() ? 0 : 1);
        // The cover stays away once a file was added.
        EXPECT_FALSE(w.dlg->Cover()->isVisible());
    }
    // Deleting the only row and then adding a file again shows 301 going from 0 back to 1 as soon
    // as the list is non-empty.
    ListedWindow w({"a.pdf"});
    w.dlg->DeleteRow(0);
    EXPECT_EQ(w.dlg->ToolBar(kBarConvert)->ButtonState(301), 0);
    ASSERT_TRUE(w.dlg->AddFile(apptest::Q(w.dir.path() / "a.pdf")));
    EXPECT_EQ(w.dlg->ToolBar(kBarConvert)->ButtonState(301), 1);

    // The Delete key removes the selected rows, highest first.
    ListedWindow k({"a.pdf", "b.pdf", "c.pdf"});
    k.Select({0, 2});
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    // The event is sent straight to the list widget, so it reaches the list's key handling whether
    // or not the list has focus.
    QCoreApplication::sendEvent(k.dlg->List(), &del);
    EXPECT_EQ(k.Rows(), QStringList{"1 b.pdf"});
}

TEST(FileList, MergeSwitchAndMergeName)
{
    apptest::FreshHome home;
    const struct {
        // The default merge name joins the first and last file names, each without .pdf, with an
        // underscore. One file gives just its name ("a"), a and b.x give "a_b.x" with the inner
        // dot kept, three files give "a_c", and no files give an empty name.
        std::vector<std::string> files;
        QString name;
    } names[] = {
        {{}, ""},
        {{"a.pdf"}, "a"},
        {{"a.pdf", "b.x.pdf"}, "a_b.x"},
        {{"a.pdf", "b.pdf", "c.pdf"}, "a_c"},
    };
    for (const auto& c : names) {
        ListedWindow w(c.files);
        EXPECT_EQ(w.dlg->DefaultMergeName(), c.name);
        // Turning merging on fills the layout panel's merge name with that default.
        w.dlg->OnCoolBarCommand(503);
        EXPECT_EQ(w.dlg->LayoutPanel()->MergeName(), c.name);
    }

    ListedWindow w({"a.pdf", "b.x.pdf"});
    CPdfRezovirorDlg& dlg = *w.dlg;
    // Merging starts off, with the output panel shown and the layout panel hidden.
    EXPECT_FALSE(dlg.IsMergeOn());
    EXPECT_TRUE(dlg.OutputPanel()->isVisible());
    dlg.OnCoolBarCommand(503);
    EXPECT_TRUE(dlg.IsMergeOn());
    EXPECT_EQ(dlg.Settings().PDFMerge_Folvane, 1);
    EXPECT_TRUE(dlg.LayoutPanel()->isVisible());
    EXPECT_FALSE(dlg.OutputPanel()->isVisible());
    EXPECT_EQ(dlg.LayoutPanel()->MergeName(), QStringLiteral("a_b.x"));
    // Adding, moving and deleting rows keep the name in step while merging.
    ASSERT_TRUE(dlg.AddFile(apptest::Q(w.dir.path() / "a.pdf")));
    EXPECT_EQ(dlg.LayoutPanel()->MergeName(), QStringLiteral("a_a"));
    dlg.DeleteRow(0);
    EXPECT_EQ(dlg.LayoutPanel()->MergeName(), QStringLiteral("b.x_a"));
    // The switch bar marks the shown panel.
    for (const COOLBARBUTTON& b : dlg.ButtonBar(kBarPanels)->Buttons())
        EXPECT_EQ(b.state, b.code == 1065 ? 0 : 1);

    // A second 503 turns merging off, swaps the panels back and writes 0 to the setting.
    dlg.OnCoolBarCommand(503);
    EXPECT_FALSE(dlg.IsMergeOn());
    EXPECT_EQ(dlg.Settings().PDFMerge_Folvane, 0);
    EXPECT_TRUE(dlg.OutputPanel()->isVisible());
    EXPECT_FALSE(dlg.LayoutPanel()->isVisible());
    // Merging off: the name no longer follows the rows.
    dlg.DeleteRow(0);
    // Only a.pdf remains now, yet the name keeps "b.x_a" because merging is off.
    EXPECT_EQ(dlg.LayoutPanel()->MergeName(), QStringLiteral("b.x_a"));
}

// The extension counts in any case for every way of adding files: the
// folder scan (sub-folders and other files left alone), a drop, and the
// file dialog's PDF filter.
TEST(FileList, EveryWayOfAddingTakesThePdfExtensionInAnyCase)
{
    apptest::FreshHome home;
    ListedWindow w({});
    const fs::path folder = w.dir.path() / "scan";
    fs::create_directories(folder / "sub");
    // The six entries are three PDFs with different letter cases, a text file, a file named just
    // "pdf" with no extension, and a PDF in a sub-folder that the scan must not enter.
    for (const char* n : {"SCAN0001.PDF", "Mixed.Pdf", "lower.pdf", "c.txt", "pdf", "sub/d.pdf"})
        fs::copy_file(w.dir.path() / "one.pdf", folder / n);
    w.dlg->AddFolders({apptest::Q(folder)});
    // Only the three top-level files with a .pdf extension, in any case, are listed.
    EXPECT_EQ(w.Rows(), (QStringList{"1 Mixed.Pdf", "2 SCAN0001.PDF", "3 lower.pdf"}));
    // DroppablePdfs filters paths without opening them. "/x/pdf" and "/x/c.txt" are rejected;
    // A.PDF, b.pdf and e.Pdf pass in their given order.
    EXPECT_EQ(CPdfRezovirorDlg::DroppablePdfs({"/x/A.PDF", "/x/b.pdf", "/x/c.txt", "/x/pdf", "/x/e.Pdf"}),
              (QStringList{"/x/A.PDF", "/x/b.pdf", "/x/e.Pdf"}));

    // The file dialog offers the three files as PDF files, the others not.
    QFileDialog dialog(nullptr, QString(), QString(), CPdfRezovirorDlg::PdfFileFilter());
    // The non-native dialog is needed so that its QFileSystemModel exists as a child and can be
    // inspected.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    auto* model = dialog.findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    dialog.setDirectory(apptest::Q(folder));
    dialog.show();
    // The model fills in from a thread of its own, the dialog's first
    // folder perhaps before this one: wait until the three PDF files are in.
    const auto offered = [&] {
        const QModelIndex root = model->index(apptest::Q(folder));
        QStringList names;
        for (int r = 0; r < model->rowCount(root); ++r) {
            const QModelIndex i = model->index(r, 0, root);
            // Files the name filter does not match stay in the model but are disabled, so only
            // enabled entries that are not folders count as offered.
            if (!model->isDir(i) && (model->flags(i) & Qt::ItemIsEnabled))
                names << model->fileName(i);
        }
        names.sort();
        return names;
    };
    // The outcome of the wait is not asserted; the EXPECT below reports a mismatch if the three
    // names never appeared within 60 seconds.
    QTest::qWaitFor([&] { return offered().size() >= 3; }, 60000);
    EXPECT_EQ(offered(), (QStringList{"Mixed.Pdf", "SCAN0001.PDF", "lower.pdf"}));
}

} // namespace

namespace {

// Files that cannot be added are reported after the adding, each with its
// reason; the others are listed. With nothing listed the cover stays.
TEST(FileList, FilesThatCannotBeAddedAreReportedWithTheirReasons)
{
    apptest::FreshHome home;
    testutil::TempDir dir;
    // Writes good.pdf and a truncated damaged.pdf. notes.pdf is plain text with a PDF name, and
    // gone.pdf never exists.
    ASSERT_TRUE(testutil::MakePdfFixtures(dir.path(), "pages1:good truncated:damaged"));
    testutil::WriteFile(dir.path() / "notes.pdf", "plain text named like a PDF\n");
    const QString good = apptest::Q(dir.path() / "good.pdf");
    const QString damaged = apptest::Q(dir.path() / "damaged.pdf");
    const QString text = apptest::Q(dir.path() / "notes.pdf");
    const QString missing = apptest::Q(dir.path() / "gone.pdf");
    CSettingsStorageMemory storage;
    CPdfRezovirorDlg dlg(storage);
    QStringList reports;
    // Report messages are collected here so the test can read them.
    dlg.SetNotAddedReport([&reports](const QString& message) { reports << message; });
    dlg.show();

    // Only bad files: nothing listed, the cover stays, one report.
    dlg.AddPaths({text}, true);
    EXPECT_EQ(dlg.List()->GetItemCount(), 0);
    EXPECT_TRUE(dlg.Cover()->isVisible());
    // One report for the single refused file.
    ASSERT_EQ(reports.size(), 1);

    reports.clear();
    dlg.AddPaths({good, damaged, text, missing}, true);
    ASSERT_EQ(dlg.List()->GetItemCount(), 1);
    EXPECT_EQ(dlg.List()->GetItemText(0, 1), QStringLiteral("good.pdf"));
    // All three refused files share one report rather than one report each.
    ASSERT_EQ(reports.size(), 1);
    const QStringList lines = reports[0].split(QLatin1Char('\n'));
    const auto line = [](int id, const QString& path) { return GetLangString(id).replace(QStringLiteral("%s"), path); };
    // The report is a heading line (string 290) followed by one line per refused file, in the
    // order given, with %s replaced by the path. The damaged file and the text file both get
    // string 292, the missing file gets 291, and good.pdf appears on no line.
    EXPECT_EQ(lines, (QStringList{GetLangString(290), line(292, damaged), line(292, text), line(291, missing)}));

    // The folder scan reports alike; all good, no report.
    reports.clear();
    // The scan finds good.pdf, damaged.pdf and notes.pdf; the report must name both bad ones.
    dlg.AddFolders({apptest::Q(dir.path())});
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].contains(damaged));
    EXPECT_TRUE(reports[0].contains(text));
    reports.clear();
    // good.pdf is already listed, and adding it again still produces no report.
    dlg.AddPaths({good}, true);
    EXPECT_TRUE(reports.isEmpty());
}

} // namespace

namespace {

// A long list of files that were not added scrolls inside a box that fits
// the screen, its OK button in reach; every line is in it.
TEST(FileList, ALongNotAddedListScrollsInABoxThatFitsTheScreen)
{
    apptest::FreshHome home;
    testutil::TempDir dir;
    constexpr int kFiles = 80;
    // 80 files with long names and non-PDF content, each of which will be refused.
    for (int i = 0; i < kFiles; ++i)
        testutil::WriteFile(dir.path() / ("damaged scan of the quarterly report " + std::to_string(i) + ".pdf"),
                            "not a PDF\n");
    CSettingsStorageMemory storage;
    CPdfRezovirorDlg dlg(storage);
    dlg.show();

    const QRect screen = dlg.screen()->availableGeometry();
    bool seen = false;
    // The checks run from a timer because the report box is shown modally during AddFolders. A
    // tick every 50 ms, fired within that box's event loop, finds the box, checks it and clicks
    // OK.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // Once seen is set, the checks never run again on a later tick.
        if (!box || seen)
            return;
        QAbstractButton* ok = nullptr;
        for (QAbstractButton* b : box->findChildren<QAbstractButton*>())
            if (b->text().remove(QLatin1Char('&')) == QStringLiteral("OK"))
                ok = b;
        // If no OK button is found yet, the tick returns without setting seen, and a later tick
        // tries again.
        if (!ok)
            return;
        seen = true;
        // Both the whole framed box and its OK button must lie inside the screen's available area.
        EXPECT_TRUE(screen.contains(box->frameGeometry()))
            << box->frameGeometry().width() << "x" << box->frameGeometry().height() << " on " << screen.width()
            << "x" << screen.height();
        EXPECT_TRUE(screen.contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size())));
        EXPECT_TRUE(ok->isVisible());
        // Every line is there to scroll to.
        QString shown;
        // The lines may sit in labels or in a plain text edit, so both are searched.
        for (QLabel* l : box->findChildren<QLabel*>())
            shown += l->text();
        for (QPlainTextEdit* e : box->findChildren<QPlainTextEdit*>())
            shown += e->toPlainText();
        // "report 79.pdf" ends the name of the last of the 80 files, so finding it shows the list
        // was not cut short.
        EXPECT_TRUE(shown.contains(QStringLiteral("report 79.pdf")));
        ok->click();
    });
    watch.start(50);
    dlg.AddFolders({apptest::Q(dir.path())});
    // This fails if no box with an OK button appeared while AddFolders ran.
    EXPECT_TRUE(seen);
    // Every file was refused, so nothing is listed.
    EXPECT_EQ(dlg.List()->GetItemCount(), 0);
}

} // namespace
