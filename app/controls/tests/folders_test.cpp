// The folder tree with check boxes on a real temporary folder (hidden
// folders, a link to elsewhere and a link loop), and the folder browser's
// short paths.
#include "app/controls/tests/qtenv.h"

#include "app/controls/folderdialog.h"
#include "app/controls/shellfolderctrl.h"
#include "app/controls/windowmessage.h"

#include "tests/support/testutil.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

// The fixture builds a real folder tree. "top" holds a hidden folder with a child, "a/b" and
// "Zeta". "top/a/b/loop" links back to "top", and "top/elsewhere" links to "other", which lies
// outside "top". The tree is shown on screen so that mouse clicks reach real item geometry.
class FolderTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = QString::fromStdString(tmp.path().string());
        for (const char* dir : {"top/.hidden/deep", "top/a/b", "top/Zeta", "other/x"})
            fs::create_directories(tmp.path() / dir);
        // The link target is relative to "top/a/b", so "../.." resolves to "top", an ancestor of
        // the link itself.
        fs::create_directory_symlink("../..", tmp.path() / "top/a/b/loop");
        fs::create_directory_symlink("../other", tmp.path() / "top/elsewhere");
        // This gives "top/a" a file as well as a folder; none of the gathered lists below contain
        // it.
        testutil::WriteFile(tmp.path() / "top/a/file.pdf", "%PDF-1.4\n");
        tree = std::make_unique<CCheckShellFolderCtrl>();
        tree->resize(400, 600);
        tree->show();
        // The ASSERT ends the test here if the window never appears, because every later click
        // needs an exposed viewport.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tree.get()));
    }

    // Item compares this slash-joined form with GetItemPath, so both must build paths the same way
    // for any lookup to succeed.
    QString Path(const char* relative) const { return root + QLatin1Char('/') + QLatin1String(relative); }

    // Walks every item the tree holds, collapsed ones included, and returns the first item whose
    // path matches. It returns null for a folder whose parent has not been filled yet.
    QTreeWidgetItem* Item(const char* relative)
    {
        const QString want = Path(relative);
        QTreeWidgetItemIterator it(tree.get());
        for (; *it; ++it)
            if (tree->GetItemPath(*it) == want)
                return *it;
        return nullptr;
    }

    // Scrolling first keeps the box inside the viewport. CheckBoxRect is used in viewport
    // coordinates, which is where the click is sent.
    void ClickBox(QTreeWidgetItem* item)
    {
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                          tree->CheckBoxRect(item).center());
    }

    // Gathers with a cancel flag that never turns true, records a failure if the return is not 1,
    // and sorts the list so that the walk order does not matter.
    QStringList Collect()
    {
        QStringList folders;
        const bool cancelled = false;
        EXPECT_EQ(tree->GetCheckedFolders(folders, cancelled), 1);
        folders.sort();
        return folders;
    }

    // Applies the same sort as Collect, so lists compare equal regardless of order.
    QStringList Expected(std::initializer_list<const char*> relative) const
    {
        QStringList list;
        for (const char* r : relative)
            list << Path(r);
        list.sort();
        return list;
    }

    // Declared before tree, so it is destroyed after it: the control is gone before the temporary
    // folders are removed.
    testutil::TempDir tmp;
    QString root;
    std::unique_ptr<CCheckShellFolderCtrl> tree;
};

// Opening at "top" selects it but does not fill it. Children are read only on expand, hidden ones
// included.
TEST_F(FolderTreeTest, ShowsHiddenFoldersSortedAndLinksWithoutLoops)
{
    tree->InitTree(root, Path("top"));
    QTreeWidgetItem* top = Item("top");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(tree->currentItem(), top);
    EXPECT_EQ(top->childCount(), 0) << "the opened path ends at a selected, closed folder";
    top->setExpanded(true);
    QStringList names;
    for (int i = 0; i < top->childCount(); ++i)
        names << top->child(i)->text(0);
    // The order is case-insensitive: by plain character order "Zeta" would come before "a".
    EXPECT_EQ(names, (QStringList{".hidden", "a", "elsewhere", "Zeta"}));
    EXPECT_TRUE(Item("top/elsewhere")->data(0, CShellFolderCtrl::LinkRole).toBool());
    EXPECT_EQ(Item("top/a")->childCount(), 0) << "filled only when opened";

    Item("top/a")->setExpanded(true);
    Item("top/a/b")->setExpanded(true);
    // "loop" points at "top", an ancestor, so it gets no expand arrow and expanding it adds
    // nothing.
    QTreeWidgetItem* loop = Item("top/a/b/loop");
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);
    loop->setExpanded(true);
    EXPECT_EQ(loop->childCount(), 0) << "a link back up opens into nothing";
    // A path outside the root cannot be selected, and SelectPath reports false.
    EXPECT_FALSE(tree->SelectPath(QStringLiteral("/not/below/the/root")));
}

// Checking "top" before it was ever expanded forces the gather to read the disk.
TEST_F(FolderTreeTest, ANeverOpenedCheckedFolderGathersEveryFolderBelowItOnDiskOnce)
{
    tree->InitTree(root);
    QTreeWidgetItem* top = Item("top");
    ASSERT_NE(top, nullptr);
    ASSERT_EQ(top->childCount(), 0);
    ClickBox(top);
    EXPECT_TRUE(tree->IsChecked(top));
    EXPECT_TRUE(tree->IsBold(top));
    // An unchecked ancestor of a checked item is drawn bold, and only that.
    EXPECT_TRUE(tree->IsBold(tree->topLevelItem(0))) << "the root holds something checked";
    EXPECT_FALSE(tree->IsChecked(tree->topLevelItem(0)));
    // There are eight folders in all. The walk follows "elsewhere" into "x" but does not follow
    // "loop" under "b", and it skips the PDF file.
    EXPECT_EQ(Collect(), Expected({"top", "top/.hidden", "top/.hidden/deep", "top/a", "top/a/b",
                                   "top/elsewhere", "top/elsewhere/x", "top/Zeta"}));
}

// Here the gather mixes loaded items under "a" with a disk walk below "b", which was never
// expanded. The result must equal the disk-only case.
TEST_F(FolderTreeTest, AnOpenedCheckedFolderGathersItsTreeAndTheDiskBelowUnopenedFolders)
{
    tree->InitTree(root, Path("top/a"));
    Item("top/a")->setExpanded(true);   // a is open, b below it never was
    QTreeWidgetItem* top = Item("top");
    ClickBox(top);
    // Checking "top" pushes the check down to every item already loaded.
    for (const char* r : {"top/.hidden", "top/a", "top/a/b", "top/Zeta"})
        EXPECT_TRUE(tree->IsChecked(Item(r))) << r;
    EXPECT_EQ(Collect(), Expected({"top", "top/.hidden", "top/.hidden/deep", "top/a", "top/a/b",
                                   "top/elsewhere", "top/elsewhere/x", "top/Zeta"}));

    // Folders opened later take their parent's state.
    Item("top/a/b")->setExpanded(true);
    // "loop" only comes into being on this expand, and it takes the checked state from "b".
    EXPECT_TRUE(tree->IsChecked(Item("top/a/b/loop")));
}

// Checking a deep item marks each ancestor bold without checking it. Unchecking it again must
// clear that bold all the way up.
TEST_F(FolderTreeTest, UncheckingTheOnlyCheckedChildClearsTheParentsBold)
{
    tree->InitTree(root, Path("top/a"));
    Item("top/a")->setExpanded(true);
    QTreeWidgetItem* b = Item("top/a/b");
    ASSERT_NE(b, nullptr);
    ClickBox(b);
    EXPECT_TRUE(tree->IsBold(Item("top/a")));
    EXPECT_TRUE(tree->IsBold(Item("top")));
    EXPECT_FALSE(tree->IsChecked(Item("top/a")));
    // Only "b" is gathered, because its single child "loop" points back up to "top".
    EXPECT_EQ(Collect(), Expected({"top/a/b"})) << "the loop below b is not followed";

    ClickBox(b);
    EXPECT_FALSE(tree->IsChecked(b));
    for (const char* r : {"top/a", "top"})
        EXPECT_FALSE(tree->IsBold(Item(r))) << r;
    EXPECT_TRUE(Collect().isEmpty());

    // A click beside the box selects without toggling.
    QTreeWidgetItem* zeta = Item("top/Zeta");
    // visualItemRect is in viewport coordinates, matching the click target. Five pixels in from
    // the right edge lands on the row, away from the box.
    const QRect text = tree->visualItemRect(zeta);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(text.right() - 5, text.center().y()));
    EXPECT_EQ(tree->currentItem(), zeta);
    EXPECT_FALSE(tree->IsChecked(zeta));
    // A click below every item does nothing.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 590));
    EXPECT_EQ(tree->currentItem(), zeta);
}

TEST_F(FolderTreeTest, CancellingEndsTheWalkWithWhatItGathered)
{
    tree->InitTree(root);
    ClickBox(Item("top"));
    QStringList folders;
    // Unlike in Collect, this flag is not const. The timer writes it through the reference while
    // GetCheckedFolders is still running.
    bool cancelled = false;
    int pumps = 0;
    // Each pending-event pass of the walk lets this timer count; the third
    // pass cancels.
    QTimer timer;
    // The zero-interval timer fires once per event pass inside the walk. On the third pass the
    // counter reaches 3 and the flag is set.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++pumps == 3)
            cancelled = true;
    });
    timer.start(0);
    tree->GetCheckedFolders(folders, cancelled);
    // The flag set by the timer must still be true after the walk returns.
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(folders.isEmpty());
    // Eight is the full count gathered in the tests above, so fewer than that shows the walk
    // stopped early.
    EXPECT_LT(folders.size(), 8);
    // This list is not sorted, so "top" coming first shows that a checked folder is added before
    // its contents are walked.
    EXPECT_EQ(folders.first(), Path("top"));
}

TEST_F(FolderTreeTest, RefreshFillsAnItemAgain)
{
    tree->InitTree(root, Path("top"));
    QTreeWidgetItem* top = Item("top");
    top->setExpanded(true);
    const int before = top->childCount();
    fs::create_directory(tmp.path() / "top/new");
    // The item pointer travels as the message's first parameter, cast through quintptr.
    SendWindowMessage(tree.get(), CShellFolderCtrl::kRefreshMessage, reinterpret_cast<quintptr>(top), 0);
    // Exactly one more child shows the item was refilled from disk and not duplicated.
    EXPECT_EQ(top->childCount(), before + 1);
    EXPECT_TRUE(top->isExpanded());
    EXPECT_NE(Item("top/new"), nullptr);
}

// The checks cover each kind of link: one up to the parent, one to itself, a dangling one, one to
// the filesystem root, one to a sibling, and a plain folder.
TEST(FolderLinks, OnlyLinksBackUpTheirOwnPathCountAsLoops)
{
    testutil::TempDir tmp;
    fs::create_directories(tmp.path() / "a/b");
    fs::create_directories(tmp.path() / "c");
    // ".." from "a/b" resolves to "a", an ancestor of the link.
    fs::create_directory_symlink("..", tmp.path() / "a/b/up");
    fs::create_directory_symlink(".", tmp.path() / "a/self");
    fs::create_directory_symlink("../c", tmp.path() / "a/side");
    fs::create_directory_symlink("missing", tmp.path() / "a/broken");
    fs::create_directory_symlink("/", tmp.path() / "a/root");
    const auto loop = [&](const char* r) {
        return IsLinkIntoAncestor(QString::fromStdString((tmp.path() / r).string()));
    };
    EXPECT_TRUE(loop("a/b/up"));
    EXPECT_TRUE(loop("a/self"));
    // A link whose target does not exist is reported as a loop as well.
    EXPECT_TRUE(loop("a/broken"));
    EXPECT_TRUE(loop("a/root"));
    EXPECT_FALSE(loop("a/side"));
    EXPECT_FALSE(loop("a/b")) << "not a link";
}

// --- folder browser -------------------------------------------------------------------

TEST(FolderDialog, ShortPathsKeep35Characters)
{
    // A 40-character path keeps its first 35 characters plus "...", 38 in all. A path of exactly
    // 35 stays as it is, and an empty one stays empty.
    const QString forty = QString(40, QLatin1Char('p'));
    EXPECT_EQ(ShortFolderPath(forty), QString(35, QLatin1Char('p')) + QStringLiteral("..."));
    EXPECT_EQ(ShortFolderPath(QString(35, QLatin1Char('q'))), QString(35, QLatin1Char('q')));
    EXPECT_EQ(ShortFolderPath(QString()), QString());
}

TEST(FolderDialog, ReturnsTheChosenFolderOrCancel)
{
    testutil::TempDir tmp;
    fs::create_directories(tmp.path() / "start/inner");
    const QString start = QString::fromStdString((tmp.path() / "start").string());

    // With this lookup every language string reads "text" followed by its id.
    controlstest::InstallLangStrings();
    QString lookIn;
    // Each run builds a new dialog. The timer fires once the modal loop is running: it reads the
    // folder browser's labels, then accepts or rejects it.
    const auto run = [&](bool accept, QString* status) {
        CFolderDialog dialog(start);
        QTimer::singleShot(50, [&] {
            auto* browser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!browser)
                return;
            lookIn = browser->labelText(QFileDialog::LookIn);
            for (QLabel* label : browser->findChildren<QLabel*>())
                if (label->text().startsWith(QLatin1Char('/')) || label->text().endsWith(QLatin1String("...")))
                    *status = label->text();
            if (accept)
                static_cast<QDialog*>(browser)->accept();
            else
                static_cast<QDialog*>(browser)->reject();
        });
        const int result = dialog.DoModal();
        return std::make_pair(result, dialog.GetFolderPath());
    };
    QString status;
    const auto [ok, chosen] = run(true, &status);
    EXPECT_EQ(ok, CFolderDialog::IDOK);
    EXPECT_EQ(chosen, start);
    // The status label shows the shortened form of the starting folder.
    EXPECT_EQ(status, ShortFolderPath(start));
    // The label over the tree is the language's "Current Selection".
    EXPECT_EQ(lookIn, QStringLiteral("text 609"));
    const auto [cancel, unchanged] = run(false, &status);
    EXPECT_EQ(cancel, CFolderDialog::IDCANCEL);
    // Cancelling leaves the path the dialog was created with.
    EXPECT_EQ(unchanged, start);
}

} // namespace
