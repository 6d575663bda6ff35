// Writing beside the target and renaming: a failed write leaves the target
// as it was and no temporary file behind.
#include "base/atomicfile.h"
#include "tests/support/testutil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;

// Counts the folder's entries, to show that no temporary file was left beside the target.
std::size_t Entries(const fs::path& dir)
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir))
        ++n;
    return n;
}

TEST(WriteAtomically, ReplacesOnlyAfterAWholeWrite)
{
    testutil::TempDir dir;
    const std::string target = dir.str() + "out.txt";
    testutil::WriteFile(target, "old");
    // Starts at a value other than 0, so the next check shows that success sets error to 0.
    int error = 1;
    EXPECT_TRUE(WriteAtomically(target, [](int fd) { return WriteAll(fd, "new", 3); }, 0600, error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(testutil::ReadFile(target), "new");
    // The mode 0600 passed at creation shows in the finished file's bits.
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // fill writes into the temporary but answers false, so the target must keep its old content.
    EXPECT_FALSE(WriteAtomically(target, [](int fd) { WriteAll(fd, "half", 4); return false; }, 0666, error));
    EXPECT_EQ(testutil::ReadFile(target), "new");
    // The exception passes through, and the count after it shows that neither this call nor the
    // failed one left a temporary beside out.txt.
    EXPECT_THROW(WriteAtomically(target, [](int) -> bool { throw std::runtime_error("x"); }, 0666, error),
                 std::runtime_error);
    EXPECT_EQ(Entries(dir.path()), 1u);

    // A path ending in '/' is refused before anything is tried, hence error -1.
    EXPECT_FALSE(WriteAtomically(dir.str(), [](int) { return true; }, 0666, error));
    EXPECT_EQ(error, -1);
    // Opening the temporary in a missing folder fails with ENOENT, which stops the retries at
    // once.
    EXPECT_FALSE(WriteAtomically(dir.str() + "no/such/file", [](int) { return true; }, 0666, error));
    EXPECT_EQ(error, ENOENT);
}

TEST(WriteBesideThenRename, RenamesAsAskedAndNeverLeavesTheTemporary)
{
    testutil::TempDir dir;
    const std::string target = dir.str() + "out.zip";
    testutil::WriteFile(target, "old");
    auto writer = [](bool answer) {
        return [answer](const std::string& temp) {
            testutil::WriteFile(temp, answer ? "good" : "partial");
            return answer;
        };
    };
    EXPECT_FALSE(WriteBesideThenRename(target, writer(false)));
    EXPECT_EQ(testutil::ReadFile(target), "old");
    // With Written the partial file replaces the target, though the result stays false.
    EXPECT_FALSE(WriteBesideThenRename(target, writer(false), RenameWhen::Written));
    EXPECT_EQ(testutil::ReadFile(target), "partial");
    EXPECT_TRUE(WriteBesideThenRename(target, writer(true)));
    EXPECT_EQ(testutil::ReadFile(target), "good");
    // This writer makes no file, so lstat fails and the target keeps its content.
    EXPECT_FALSE(WriteBesideThenRename(target, [](const std::string&) { return true; }));
    EXPECT_EQ(testutil::ReadFile(target), "good");
    EXPECT_EQ(Entries(dir.path()), 1u);
    // The counter makes each name differ, and the name stays in the target's folder.
    EXPECT_NE(TemporaryNameBeside(target), TemporaryNameBeside(target));
    EXPECT_EQ(fs::path(TemporaryNameBeside(target)).parent_path(), dir.path());
}

} // namespace
