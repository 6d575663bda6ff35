// Language files: escapes, the length limit, which files are offered, the
// system language, the English fallback, and localising widgets and menus.
#include "app/language.h"
#include "app/localize.h"

#include "app/controls/windowmessage.h"
#include "app/folders.h"
#include "app/inifile.h"
#include "app/tests/apptestutil.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

#include <set>

namespace {

using apptest::Q;

// A language folder of the test's own, made current for the test; the
// language code and folder are restored afterwards.
class LanguageFolder : public ::testing::Test {
protected:
    // Tests the language layer against files written into a temporary folder. The areas covered
    // are escape handling, the 1022-character cut, which files ListLanguages offers, how the
    // system locale maps to an id and a file, the fallback to the built-in English table, and the
    // localising of widgets, menus and the language menu. The LanguageFolder fixture points the
    // language folder at its TempDir in SetUp, then clears it and restores the saved code in
    // TearDown. The ShippedLanguageFiles tests read the real files under the source tree instead,
    // with no fixture.
    void SetUp() override
    {
        // Saved before the folder switch, so TearDown can put back the code that other tests
        // expect.
        savedCode_ = GetCurrentLanguage();
        SetLanguageFolder(Q(dir_.path()));
    }
    void TearDown() override
    {
        // Cleared before the code is restored, so the restored code is resolved against the
        // default folder rather than the deleted TempDir.
        SetLanguageFolder(QString());
        SetCurrentLanguage(savedCode_);
    }
    void Write(const std::string& name, const std::string& content)
    {
        testutil::WriteFile(dir_.path() / name, content);
    }

    testutil::TempDir dir_;
    // Locale variables are set through this member in TheSystemLanguagePicksItsFile.
    apptest::ScopedEnv env_;

private:
    QString savedCode_;
};

TEST_F(LanguageFolder, EscapesBecomeLineFeedsAndTabs)
{
    // Each of the three sections is covered, because lookups of strings, dialog texts and menus
    // are separate paths through the language code.
    Write("lang_xx.ini", "[General]\nlanguage=Test\n"
                         "[STRING]\n500=first\\nsecond\n501=a\\tb\n"
                         "[DIALOG_IDD_900]\ntitle=T\\tI\\nTLE\n1001=c\\td\\ne\n"
                         "[MENU]\n40000=Menu\\titem\n");
    SetCurrentLanguage(QStringLiteral("xx"));
    EXPECT_EQ(LookupLangString(500), QStringLiteral("first\nsecond"));
    EXPECT_EQ(LookupLangString(501), QStringLiteral("a\tb"));
    // ReadLangValue takes the key and the section as text and applies the same escape conversion
    // as LookupLangString.
    EXPECT_EQ(ReadLangValue(QStringLiteral("500"), QStringLiteral("STRING")), QStringLiteral("first\nsecond"));

    QWidget dialog;
    auto* label = new QLabel(&dialog);
    SetControlId(label, 1001);
    // The labels are matched by the id set with SetControlId, inside the DIALOG_IDD_900 section
    // picked by the second argument.
    LocalizeChildren(&dialog, 900);
    LocalizeDialogTitle(&dialog, 900);
    EXPECT_EQ(label->text(), QStringLiteral("c\\td\ne")); // a control keeps "\t"
    // Unlike a control's text, the window title turns both escapes into real characters.
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("T\tI\nTLE"));
}

TEST_F(LanguageFolder, ValuesAreCutAt1022Characters)
{
    // At 1500 characters, this value is well past the limit and must come back cut to 1022.
    const std::string ascii(1500, 'a');
    std::string umlauts;
    for (int i = 0; i < 1500; ++i)
        umlauts += "\xC3\xA4"; // ä, two bytes each
    // Value 2 is 3000 bytes of UTF-8 but 1500 characters, and it also comes back as 1022
    // characters, so the cut counts characters rather than bytes. Value 3 sits exactly at the
    // limit and stays whole.
    Write("lang_xx.ini", "[STRING]\n1=" + ascii + "\n2=" + umlauts + "\n3=" + std::string(1022, 'b') + "\n");
    SetCurrentLanguage(QStringLiteral("xx"));
    EXPECT_EQ(LookupLangString(1), QString(1022, u'a'));
    EXPECT_EQ(LookupLangString(2), QString(1022, QChar(0xE4)));
    EXPECT_EQ(LookupLangString(3), QString(1022, u'b'));
}

TEST_F(LanguageFolder, OnlyFilesThatNameTheirLanguageAreOffered)
{
    Write("lang_en.ini", "[General]\nlanguage=English\n");
    // This file is offered, which shows that section and key names match regardless of case and
    // that the value is trimmed to "Deutsch".
    Write("lang_de.ini", "[general]\nLANGUAGE = Deutsch \n");
    // The files that follow are each rejected for one reason: no General section, an empty name,
    // an empty code after "lang_", a wrong extension, a wrong prefix, and a directory with a
    // matching name.
    Write("lang_xx.ini", "[STRING]\n1=no General section\n");
    Write("lang_yy.ini", "[General]\nlanguage=\n");
    Write("lang_.ini", "[General]\nlanguage=No code\n");
    Write("lang_zz.txt", "[General]\nlanguage=Wrong ending\n");
    Write("other_fr.ini", "[General]\nlanguage=Wrong start\n");
    testutil::fs::create_directories(dir_.path() / "lang_dir.ini");

    const std::vector<LanguageEntry> offered = ListLanguages(Q(dir_.path()));
    // Only lang_de and lang_en survive, and they come back ordered by code, with de before en.
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0].code, QStringLiteral("de"));
    EXPECT_EQ(offered[0].name, QStringLiteral("Deutsch"));
    EXPECT_EQ(offered[1].code, QStringLiteral("en"));
    EXPECT_EQ(offered[1].name, QStringLiteral("English"));
}

TEST_F(LanguageFolder, TheSystemLanguagePicksItsFile)
{
    const struct {
        const char* lcAll;
        const char* lang;
        int id;
    } ids[] = {
        {nullptr, "de_DE.UTF-8", 0x0407}, {nullptr, "de_AT.UTF-8@euro", 0x0C07}, {nullptr, "es_ES.UTF-8", 0x0C0A},
        {nullptr, "en_US", 0x0409},       {nullptr, "pt_BR.UTF-8", 0x0416},      {nullptr, "fr", 0x040C},
        {nullptr, "C.UTF-8", 0},          {nullptr, "POSIX", 0},                 {nullptr, nullptr, 0},
        {"ja_JP.UTF-8", "de_DE.UTF-8", 0x0411},
    };
    // With LC_MESSAGES unset, only LC_ALL and LANG decide. The last row shows that LC_ALL wins
    // over LANG when both are set.
    env_.Set("LC_MESSAGES", std::nullopt);
    for (const auto& c : ids) {
        env_.Set("LC_ALL", c.lcAll ? std::optional<std::string>(c.lcAll) : std::nullopt);
        env_.Set("LANG", c.lang ? std::optional<std::string>(c.lang) : std::nullopt);
        // Region and modifiers matter: de_DE and de_AT give different ids. C, POSIX and an unset
        // LANG give 0.
        EXPECT_EQ(SystemLanguageId(), c.id) << (c.lang ? c.lang : "(unset)");
    }

    // The lookup file maps ids written in hexadecimal to codes. An id that is missing or has an
    // empty value makes "auto" resolve to "en".
    Write("language_lookup.ini", "[LANGUAGE]\n0x0407=de\n0x0C0A=es\n0x0409=\n");
    env_.Set("LC_ALL", std::nullopt);
    const struct {
        const char* lang;
        const char* code;
    } picks[] = {
        {"de_DE.UTF-8", "de"}, // looked up as 0x0407
        {"es_ES.UTF-8", "es"}, // 0x0C0A: upper-case hexadecimal digits
        {"en_US.UTF-8", "en"}, // an empty value: the fallback
        {"ja_JP.UTF-8", "en"}, // not listed
        {"C", "en"},
    };
    for (const auto& p : picks) {
        // Switching to "fr" first means that a right answer cannot be left over from the previous
        // row.
        SetCurrentLanguage(QStringLiteral("fr"));
        env_.Set("LANG", std::string(p.lang));
        EXPECT_EQ(SetCurrentLanguage(QStringLiteral("auto")), QString::fromUtf8(p.code)) << p.lang;
    }
    env_.Set("LANG", std::string("de_DE.UTF-8"));
    SetCurrentLanguage(QStringLiteral("fr"));
    // A listed id switches the current language and returns true. An unlisted one returns false
    // and leaves the current code alone, as the next lines check.
    EXPECT_TRUE(LookupSystemLanguage());
    EXPECT_EQ(GetCurrentLanguage(), QStringLiteral("de"));
    env_.Set("LANG", std::string("ja_JP.UTF-8"));
    EXPECT_FALSE(LookupSystemLanguage());
    EXPECT_EQ(GetCurrentLanguage(), QStringLiteral("de")); // unchanged

    // With no lookup file at all, "auto" still resolves to "en".
    SetLanguageFolder(Q(dir_.path() / "missing"));
    env_.Set("LANG", std::string("de_DE.UTF-8"));
    EXPECT_EQ(SetCurrentLanguage(QStringLiteral("auto")), QStringLiteral("en"));
}

TEST_F(LanguageFolder, MissingTextsFallBackToTheBuiltInEnglish)
{
    // Key 153 is present but empty, and 154 is absent; both must fall back to the built-in English
    // table.
    Write("lang_xx.ini", "[General]\nlanguage=Test\n[STRING]\n139=Wandeln\n153=\n"
                         "[DIALOG_IDD_170]\n1020=Name:\n");
    SetCurrentLanguage(QStringLiteral("xx"));
    EXPECT_EQ(LookupLangString(139), QStringLiteral("Wandeln"));
    EXPECT_EQ(LookupLangString(153), QStringLiteral("Success")); // empty in the file
    EXPECT_EQ(LookupLangString(154), QStringLiteral("Failed"));  // not in the file
    EXPECT_EQ(LookupLangString(99999), QString());                 // nowhere
    // ReadLangValue reads only the file, so unlike LookupLangString it gives an empty string for a
    // missing key.
    EXPECT_EQ(ReadLangValue(QStringLiteral("154"), QStringLiteral("STRING")), QString());

    QWidget panel;
    auto* name = new QLabel(QStringLiteral("template"), &panel);
    auto* four = new QCheckBox(QStringLiteral("template"), &panel);
    auto* unknown = new QLabel(QStringLiteral("template"), &panel);
    auto* untagged = new QLabel(QStringLiteral("template"), &panel);
    SetControlId(name, 1020);
    SetControlId(four, 1035);
    SetControlId(unknown, 4242);
    // Id 1035 is not in the file but comes from the built-in table. Id 4242 is known nowhere, so
    // its text stays as it was. A label with no id is never touched.
    LocalizeChildren(&panel, 170);
    EXPECT_EQ(name->text(), QStringLiteral("Name:"));
    EXPECT_EQ(four->text(), QStringLiteral("Shrink four pages to one page (4IN1)"));
    EXPECT_EQ(unknown->text(), QStringLiteral("template"));
    EXPECT_EQ(untagged->text(), QStringLiteral("template"));

    // No file at all for the code, and a code that would leave the folder.
    for (const char* code : {"none", "../lang_xx"}) {
        SetCurrentLanguage(QString::fromUtf8(code));
        EXPECT_EQ(LookupLangString(139), QStringLiteral("Convert")) << code;
    }
}

TEST_F(LanguageFolder, EveryCallReadsTheFileAgain)
{
    Write("lang_xx.ini", "[STRING]\n139=one\n");
    SetCurrentLanguage(QStringLiteral("xx"));
    EXPECT_EQ(LookupLangString(139), QStringLiteral("one"));
    // No caching: the rewritten file is seen by the very next lookup, without calling
    // SetCurrentLanguage again.
    Write("lang_xx.ini", "[STRING]\n139=two\n");
    EXPECT_EQ(LookupLangString(139), QStringLiteral("two"));
}

TEST_F(LanguageFolder, MenusTakeTheirTextsAndKeepTheirStates)
{
    Write("lang_xx.ini", "[MENU]\n32771=Hilfe\n32772=Aktualisieren\n32778=automatisch\n"
                         "item_1=Datei\nitem_2=Sprache\n");
    SetCurrentLanguage(QStringLiteral("xx"));

    QMenu main;
    QAction* help = main.addAction(QStringLiteral("Help"));
    SetCommandId(help, 32771);
    help->setCheckable(true);
    help->setChecked(true);
    main.addSeparator();
    QAction* update = main.addAction(QStringLiteral("Check For Update..."));
    SetCommandId(update, 32772);
    update->setEnabled(false);
    QMenu* language = main.addMenu(QStringLiteral("Language"));
    QAction* autoItem = language->addAction(QStringLiteral("auto"));
    SetCommandId(autoItem, 32778);
    QAction* plain = main.addAction(QStringLiteral("no id"));

    // False means a pop-up menu: actions are matched by command id, and a sub-menu's title is not
    // taken from the item_N keys.
    LocalizeMenu(main.actions(), false);
    EXPECT_EQ(help->text(), QStringLiteral("Hilfe"));
    // Only the text changes; checked and enabled states set before localising survive.
    EXPECT_TRUE(help->isChecked());
    EXPECT_EQ(update->text(), QStringLiteral("Aktualisieren"));
    EXPECT_FALSE(update->isEnabled());
    EXPECT_EQ(language->title(), QStringLiteral("Language")); // a sub-menu of a pop-up menu
    EXPECT_EQ(autoItem->text(), QStringLiteral("automatisch"));
    EXPECT_EQ(plain->text(), QStringLiteral("no id"));

    QMenuBar bar;
    QMenu* file = bar.addMenu(QStringLiteral("File"));
    QMenu* lang = bar.addMenu(QStringLiteral("Language"));
    // True means a menu bar: its top-level menus take item_N titles counted from 1, so File gets
    // item_1 and Language gets item_2.
    LocalizeMenu(bar.actions(), true);
    EXPECT_EQ(file->title(), QStringLiteral("Datei"));
    EXPECT_EQ(lang->title(), QStringLiteral("Sprache"));
}

// A widget that counts the language-change events it receives.
class Listener : public QLabel {
public:
    using QLabel::QLabel;
    int reloads = 0;

protected:
    bool event(QEvent* e) override
    {
        // Counts only messages carrying WM_RELOAD_LANGUAGE; every event still goes on to QLabel.
        if (const WindowMessage* m = AsWindowMessage(e); m && m->message() == WM_RELOAD_LANGUAGE)
            ++reloads;
        return QLabel::event(e);
    }
};

TEST_F(LanguageFolder, TheLanguageMenuSwitchesAndTellsEveryWidget)
{
    Write("lang_en.ini", "[General]\nlanguage=English\n[STRING]\n139=Convert\n");
    Write("lang_de.ini", "[General]\nlanguage=Deutsch\n[STRING]\n139=Umwandeln\n");
    // Without a General section this file is not offered, so "gone" below names a language the
    // menu cannot show.
    Write("lang_gone.ini", "[STRING]\n139=not offered\n");

    QWidget window;
    auto* inner = new QWidget(&window);
    // A grandchild of the window, so the reload message must reach nested widgets and not only
    // direct children.
    auto* deep = new Listener(inner);
    QMenu menu(&window);
    CFSMSettings settings;
    settings.languageID = QStringLiteral("gone"); // its file offers no language
    bool busy = false;
    // The callback is asked before each switch; while it returns true, a choice is refused.
    LanguageMenu languages(&menu, &window, settings, [&] { return busy; });
    QSignalSpy changed(&languages, &LanguageMenu::languageChanged);

    languages.Build();
    // "auto" comes first, then the offered codes in the order ListLanguages gives.
    ASSERT_EQ(languages.Codes(), (QStringList{"auto", "de", "en"}));
    const QList<QAction*> actions = languages.Actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Deutsch"));
    // Command ids are numbered from 32778 for "auto", so de is 32779 and en is 32780.
    EXPECT_EQ(CommandId(actions[2]), 32780);
    EXPECT_TRUE(actions[0]->isChecked()); // "auto" for a language that is not offered
    EXPECT_EQ(settings.languageID, QStringLiteral("gone")); // kept until the user picks one

    // A successful choice updates settings and the current language, checks the chosen entry,
    // emits languageChanged once and sends one reload message to the window's widgets.
    EXPECT_TRUE(languages.Choose(32779));
    EXPECT_EQ(settings.languageID, QStringLiteral("de"));
    EXPECT_EQ(GetCurrentLanguage(), QStringLiteral("de"));
    EXPECT_EQ(LookupLangString(139), QStringLiteral("Umwandeln"));
    EXPECT_TRUE(actions[1]->isChecked());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(deep->reloads, 1);

    busy = true; // a job runs
    // The triggered action checks itself, but the refusal puts the check back on de.
    actions[2]->trigger();
    EXPECT_EQ(settings.languageID, QStringLiteral("de"));
    EXPECT_TRUE(actions[1]->isChecked());
    EXPECT_FALSE(actions[2]->isChecked());
    busy = false;
    // 32781 is one past en, and 32777 is one before "auto"; both are refused, with no signal
    // emitted.
    EXPECT_FALSE(languages.Choose(32778 + 3)); // past the last entry
    EXPECT_FALSE(languages.Choose(32777));
    EXPECT_EQ(changed.count(), 1);

    actions[2]->trigger(); // the menu's own click
    EXPECT_EQ(settings.languageID, QStringLiteral("en"));
    EXPECT_EQ(deep->reloads, 2);

    // Built again with a stored choice that is offered.
    languages.Build();
    // Rebuilding replaces the entries rather than appending to them, and checks the stored code
    // en.
    EXPECT_TRUE(languages.Actions()[2]->isChecked());
    EXPECT_EQ(languages.Actions().size(), 3);
}

// The files the program ships: every language names itself and holds the
// same ids as the English file, and the lookup names only shipped languages.
TEST(ShippedLanguageFiles, AreCompleteAndConsistent)
{
    // TRANCEL_SOURCE_DIR points at the source tree, so the test reads the files as shipped, not
    // copies.
    const QString folder = QStringLiteral(TRANCEL_SOURCE_DIR "/app/lang");
    const std::vector<LanguageEntry> languages = ListLanguages(folder);
    std::set<std::string> codes;
    for (const LanguageEntry& l : languages)
        codes.insert(l.code.toStdString());
    EXPECT_TRUE(codes.count("en"));
    EXPECT_GE(codes.size(), 2u);

    const auto keys = [&](const std::string& code) {
        const ini::Document doc =
            ini::Document::Parse(testutil::ReadFile(std::string(TRANCEL_SOURCE_DIR "/app/lang/lang_") + code + ".ini"));
        std::set<std::string> out;
        for (const ini::Section& s : doc.Sections())
            for (const ini::Entry& e : s.entries) {
                // An empty value would silently fall back to English. Only the General section may
                // hold one.
                EXPECT_FALSE(e.value.empty() && s.name != "General") << code << " " << s.name << "/" << e.key;
                // Keys are collected as section/key, so the same key in two sections counts twice.
                out.insert(s.name + "/" + e.key);
            }
        return out;
    };
    const std::set<std::string> english = keys("en");
    for (const std::string& code : codes)
        EXPECT_EQ(keys(code), english) << "lang_" << code << ".ini";

    const ini::Document lookup =
        ini::Document::Parse(testutil::ReadFile(TRANCEL_SOURCE_DIR "/app/lang/language_lookup.ini"));
    const ini::Section* section = lookup.FindSection("LANGUAGE");
    ASSERT_NE(section, nullptr);
    for (const ini::Entry& e : section->entries)
        EXPECT_TRUE(codes.count(e.value)) << e.key << "=" << e.value;
}

// The shipped texts carry no typing slips: no double space, a space after
// every full stop that ends a sentence, and none of the slips once found.
TEST(ShippedLanguageFiles, TextsCarryNoTypingSlips)
{
    // A lowercase letter, a sentence-ending mark and an uppercase letter with no space between
    // them, as in "done.Next".
    const QRegularExpression joined(QStringLiteral("\\p{Ll}[.!?]\\p{Lu}"));
    const char* const slips[] = {"programn", "Choose for folder"};
    for (const LanguageEntry& l : ListLanguages(QStringLiteral(TRANCEL_SOURCE_DIR "/app/lang"))) {
        const ini::Document doc = ini::Document::Parse(
            testutil::ReadFile(std::string(TRANCEL_SOURCE_DIR "/app/lang/lang_") + l.code.toStdString() + ".ini"));
        for (const ini::Section& s : doc.Sections()) {
            for (const ini::Entry& e : s.entries) {
                const QString value = QString::fromStdString(e.value);
                // The trace names the file, section, key and value of any entry that fails.
                SCOPED_TRACE(l.code.toStdString() + " " + s.name + "/" + e.key + "=" + e.value);
                EXPECT_FALSE(value.contains(QStringLiteral("  ")));
                EXPECT_FALSE(joined.match(value).hasMatch());
                for (const char* slip : slips)
                    EXPECT_FALSE(value.contains(QLatin1String(slip), Qt::CaseInsensitive)) << slip;
            }
        }
    }
}

// A language says one thing with one word: of each pair of words for one
// concept, a file uses only the first.
TEST(ShippedLanguageFiles, OneWordPerConcept)
{
    const struct {
        const char* code;
        const char* kept;
        const char* dropped;
    } pairs[] = {{"de", "Kennwort", "Passwort"}, {"de", "Umwandl", "Konvertier"}};
    for (const auto& p : pairs) {
        const QString text = QString::fromStdString(
            testutil::ReadFile(std::string(TRANCEL_SOURCE_DIR "/app/lang/lang_") + p.code + ".ini"));
        // The words are matched as case-insensitive fragments, so "Umwandl" covers Umwandlung and
        // umwandeln alike, and the whole file text is searched.
        EXPECT_TRUE(text.contains(QLatin1String(p.kept), Qt::CaseInsensitive)) << p.code << " " << p.kept;
        EXPECT_FALSE(text.contains(QLatin1String(p.dropped), Qt::CaseInsensitive)) << p.code << " " << p.dropped;
    }
}

// The texts the program's windows ask for exist in English.
TEST(ShippedLanguageFiles, EnglishHoldsTheProgramsStrings)
{
    const int ids[] = {137, 138, 139, 143, 144, 145, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157,
                       158, 160, 161, 162, 163, 164, 165, 166, 167, 168, 169, 170, 171, 172, 173, 174, 175,
                       176, 177, 178, 208, 209, 212, 213, 214, 215, 216, 217, 218, 219, 220, 221, 222, 223,
                       224, 250, 251, 252, 253, 254, 255, 256, 257, 258, 259, 263, 270, 271, 272};
    // A folder that does not exist leaves only the built-in table to answer.
    SetLanguageFolder(QStringLiteral("/nonexistent")); // the built-in table alone
    for (int id : ids)
        EXPECT_FALSE(LookupLangString(id).isEmpty()) << id;
    // This entry is a single space, which counts as present, not empty.
    EXPECT_EQ(LookupLangString(253), QStringLiteral(" "));
    EXPECT_EQ(LookupLangString(147), QStringLiteral("A new version is available.\nVersion:%s\nBuild:%d\n"
                                                 "Please download it by clicking the following link and upgrade."));
    // The same reset that TearDown uses, needed here because this test has no fixture.
    SetLanguageFolder(QString());
}

} // namespace
