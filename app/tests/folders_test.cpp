// Path helpers and the program's folders.
#include "app/folders.h"

#include "app/language.h"
#include "app/tests/apptestutil.h"

#include <QDir>
#include <QFileInfo>
#include <QWidget>

#include <gtest/gtest.h>

#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

using apptest::Q;

// Each row is checked against all four helpers. For "C:\\docs/sub\\a.pdf" the split is at the
// final backslash, so the name is "a.pdf" and the folder is "C:\\docs/sub". Only the name's last
// dot starts an extension: "report.v2.pdf" gives "report.v2", ".hidden" stays whole, and
// "/x.d/noext" ignores the folder's dot.
TEST(Folders, NamesSplitAtTheLastSeparatorOfEitherKind)
{
    struct Case {
        const char* path;
        const char* name;   // null: no separator
        // Null here too for a path without a separator; both helpers must then return false.
        const char* folder;
        const char* base;
        // This keeps the trailing separator of either kind, and it is empty when the path has
        // none.
        const char* pathFolder;
    } cases[] = {
        {"/home/u/report.v2.pdf", "report.v2.pdf", "/home/u", "report.v2", "/home/u/"},
        {"C:\\docs/sub\\a.pdf", "a.pdf", "C:\\docs/sub", "a", "C:\\docs/sub\\"},
        {"C:\\docs\\sub/a.pdf", "a.pdf", "C:\\docs\\sub", "a", "C:\\docs\\sub/"},
        {"/x/.hidden", ".hidden", "/x", ".hidden", "/x/"},
        {"/x.d/noext", "noext", "/x.d", "noext", "/x.d/"},
        {"/x/trailing/", "", "/x/trailing", "", "/x/trailing/"},
        {"file.pdf", nullptr, nullptr, "file", ""},
    };
    for (const auto& c : cases) {
        // These start as a sentinel so that a helper returning false can be seen to leave its
        // output unwritten.
        QString name = QStringLiteral("untouched");
        QString folder = QStringLiteral("untouched");
        EXPECT_EQ(GetFileNameFromPath(name, QString::fromUtf8(c.path)), c.name != nullptr) << c.path;
        EXPECT_EQ(GetFolderFromPath(folder, QString::fromUtf8(c.path)), c.folder != nullptr) << c.path;
        EXPECT_EQ(name, QString::fromUtf8(c.name ? c.name : "untouched")) << c.path;
        EXPECT_EQ(folder, QString::fromUtf8(c.folder ? c.folder : "untouched")) << c.path;
        EXPECT_EQ(GetBaseName(QString::fromUtf8(c.path)), QString::fromUtf8(c.base)) << c.path;
        EXPECT_EQ(GetPathFolder(QString::fromUtf8(c.path)), QString::fromUtf8(c.pathFolder)) << c.path;
    }
}

TEST(Folders, CreateFolderTreeMakesEveryMissingLevel)
{
    testutil::TempDir dir;
    testutil::fs::create_directories(dir.path() / "one");
    // "one" already exists, so only "two" and "three" are missing; with the trailing slash, the
    // last level "three" must be made as well.
    CreateFolderTree(Q(dir.path() / "one" / "two" / "three") + u'/');
    EXPECT_TRUE(testutil::fs::is_directory(dir.path() / "one" / "two" / "three"));
    // An empty path must create nothing and must not fail.
    CreateFolderTree(QString()); // nothing to do, nothing happens
    // The levels already exist, so the tree must come out unchanged, with "two" still there.
    CreateFolderTree(Q(dir.path() / "one"));
    EXPECT_TRUE(testutil::fs::is_directory(dir.path() / "one" / "two"));
}

TEST(Folders, UserFoldersFollowXdg)
{
    // With no XDG_DATA_HOME, the work folder falls back to the fresh home's .local/share.
    apptest::FreshHome home;
    EXPECT_EQ(GetTempParentFolder(), home.qpath() + QStringLiteral("/.local/share/BrontixPdfTools/tmp"));
    EXPECT_FALSE(QFileInfo::exists(GetTempParentFolder())); // not created by asking
    EXPECT_EQ(GetMyDocumentsFolder(), home.qpath() + QStringLiteral("/Documents"));
    EXPECT_TRUE(QFileInfo(GetMyDocumentsFolder()).isDir()); // created by asking

    apptest::ScopedEnv env;
    // Only the data root moves; the documents folder still comes from the home folder.
    env.Set("XDG_DATA_HOME", home.path().string() + "/data");
    EXPECT_EQ(GetTempParentFolder(), home.qpath() + QStringLiteral("/data/BrontixPdfTools/tmp"));
    // The process's own folder is a "run-" child of the parent that was just checked.
    EXPECT_TRUE(GetTempFolder().startsWith(GetTempParentFolder() + QStringLiteral("/run-")));
    // The documents folder named in the user's XDG folder list.
    testutil::WriteFile(home.path() / ".config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    // $HOME in the list is replaced by the home folder.
    EXPECT_EQ(GetMyDocumentsFolder(), home.qpath() + QStringLiteral("/Dokumente"));
}

// The process works in a run folder of its own below the shared work folder;
// run folders that no running process holds are removed at the first use,
// while a held one and whatever else is in the shared folder stay.
TEST(Folders, EachProcessWorksInAFolderOfItsOwn)
{
    apptest::FreshHome home;
    const testutil::fs::path parent = home.path() / ".local/share/BrontixPdfTools/tmp";
    // A lock file that no process holds marks this run folder as dead, so the folder goes with
    // everything in it.
    testutil::WriteFile(parent / "run-Dead01" / "lock", "");
    testutil::WriteFile(parent / "run-Dead01" / "pictures" / "p-1.jpg", "x");
    testutil::WriteFile(parent / "run-Held01" / "lock", "");
    testutil::WriteFile(parent / "run-Held01" / "tmp.pdf", "x");
    testutil::WriteFile(parent / "run-Starts" / "tmp.pdf", "x"); // no lock yet: being made
    testutil::WriteFile(parent / "run-mine" / "lock", "");        // not a name of ours
    testutil::WriteFile(parent / "keep.pdf", "x");
    // This has a lock but no "run-" name, so the sweep must leave it alone.
    testutil::WriteFile(parent / "pictures" / "lock", "");
    // An exclusive non-blocking flock stands in for a running process that holds this run folder.
    const int held = ::open((parent / "run-Held01" / "lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    // The first call makes the folder and sweeps the parent. The lock is released only after this
    // call, so Held01 was held during the sweep.
    const QString own = GetTempFolder();
    ::close(held);
    EXPECT_TRUE(own.startsWith(Q(parent) + QStringLiteral("/run-"))) << own.toStdString();
    EXPECT_TRUE(QFileInfo(own).isDir());
    // Later calls neither make a second folder nor sweep again.
    EXPECT_EQ(GetTempFolder(), own); // one folder for the whole process
    EXPECT_FALSE(testutil::fs::exists(parent / "run-Dead01"));
    // A folder the user chose gets a run folder of its own in the same way.
    const testutil::fs::path chosen = home.path() / "chosen";
    const QString inChosen = GetRunFolder(Q(chosen) + u'/');
    EXPECT_TRUE(inChosen.startsWith(Q(chosen) + QStringLiteral("/run-"))) << inChosen.toStdString();
    EXPECT_TRUE(QFileInfo(inChosen).isDir());
    // With or without a trailing slash, the chosen folder maps to the same run folder.
    EXPECT_EQ(GetRunFolder(Q(chosen)), inChosen);
    for (const char* kept : {"run-Held01/tmp.pdf", "run-Starts/tmp.pdf", "run-mine/lock", "keep.pdf", "pictures/lock"})
        EXPECT_TRUE(testutil::fs::exists(parent / kept)) << kept;
}

TEST(Folders, ProgramAndToolFolders)
{
    // The test executable must sit in the program folder, and the tool folder is a fixed path
    // below it.
    const QString program = GetAppFolder();
    EXPECT_TRUE(QFileInfo::exists(program + QStringLiteral("/folvane_app_test")));
    EXPECT_EQ(GetToolFolder(), program + QStringLiteral("/temple/bin"));
}

TEST(Folders, ProductPageByLanguage)
{
    // The current language is saved and put back at the end, so later tests see it unchanged.
    const QString saved = GetCurrentLanguage();
    for (const char* code : {"jp", "de", "fr"}) {
        SetCurrentLanguage(QString::fromUtf8(code));
        EXPECT_TRUE(GetProductPageUrl().endsWith(QStringLiteral("/%1/pdf-converter-free.html").arg(code)));
    }
    SetCurrentLanguage(QStringLiteral("en"));
    const QString url = GetProductPageUrl();
    EXPECT_TRUE(url.startsWith(QStringLiteral("https://")));
    EXPECT_EQ(url.count(u'/'), 3) << url.toStdString(); // at the top of the site
    SetCurrentLanguage(saved);
}

TEST(Folders, MainWindowOnlyOnTheInterfaceThread)
{
    QWidget window;
    // The window is recorded for the thread that sets it.
    SetMainWindow(&window);
    EXPECT_EQ(GetMainWindow(), &window);
    QWidget* seen = &window;
    // Another thread must get null even while a window is set; join makes "seen" safe to read
    // afterwards.
    std::thread([&] { seen = GetMainWindow(); }).join();
    EXPECT_EQ(seen, nullptr);
    // Setting null clears the window for this thread too.
    SetMainWindow(nullptr);
    EXPECT_EQ(GetMainWindow(), nullptr);
}

} // namespace
