// The desktop program's SWF route from the shell (filetools-run --swf):
// each file through pdf2swf into the viewer template, a merged job into one
// SWF, and a cancel that ends the converter and leaves no file. The output
// is read by python3-yaswfp.
#include "fixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Q(const fs::path& p)
{
    return testutil::Quote(p.string());
}

// The viewer template beside the program; a stand-in (a stage and the
// DefineBinaryData tag with id 47) while the build has made none. Holds
// the tool folder's lock, which the desktop program's tests take too.
class ViewerTemplate {
public:
    ViewerTemplate()
    {
        const fs::path bin = fs::path(FILETOOLS_RUN).parent_path();
        path_ = bin / "temple" / "pdfReader.swf";
        fs::create_directories(bin / "temple" / "bin");
        fd_ = ::open((bin / "temple" / "bin" / ".swf-tests.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ >= 0)
            ::flock(fd_, LOCK_EX);
        if (!fs::exists(path_)) {
            fs::copy_file(fixtures::Path("template_cws.swf"), path_);
            standIn_ = true;
        }
    }
    ~ViewerTemplate()
    {
        if (standIn_)
            fs::remove(path_);
        if (fd_ >= 0)
            ::close(fd_);
    }
    ViewerTemplate(const ViewerTemplate&) = delete;
    ViewerTemplate& operator=(const ViewerTemplate&) = delete;

private:
    fs::path path_;
    bool standIn_ = false;
    int fd_ = -1;
};

// What swfpages.py reads in the document a viewer file carries.
std::map<std::string, std::string> ReadEmbedded(const fs::path& viewer)
{
    return fixtures::SwfPages("--embedded " + Q(viewer));
}

class SwfRoute : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testutil::MakePdfFixtures(tmp_.path(), "swfpages pages2:two slowpages40:slow"));
        fs::create_directories(out_);
        // The route's work folder lies under the XDG data folder.
        env_ = "XDG_DATA_HOME=" + Q(tmp_.path() / "data") + " ";
    }
    std::string Driver(const std::string& args, int& status)
    {
        return testutil::Run(env_ + FILETOOLS_RUN " " + args + " 2>/dev/null", &status);
    }
    fs::path WorkFolder() const { return tmp_.path() / "data" / "BrontixPdfTools" / "tmp"; }

    ViewerTemplate template_;
    testutil::TempDir tmp_;
    fs::path out_ = tmp_.path() / "out";
    std::string env_;
};

// Two files, one of them encrypted with its password given: one viewer file
// each, named after the file, each carrying the document with one frame a
// page, its stage the first page plus the viewer's strip; the protocol ends
// with the two results.
TEST_F(SwfRoute, ConvertsEachFileIntoTheViewer)
{
    const fs::path enc = tmp_.path() / "enc.pdf";
    fs::copy_file(fixtures::Path("enc_r4.pdf"), enc);
    int status = -1;
    const std::string protocol =
        Driver("--swf --password user --dest " + Q(out_) + " " + Q(tmp_.path() / "swfpages.pdf") + " " + Q(enc),
               status);
    ASSERT_EQ(status, 0) << protocol;
    EXPECT_NE(protocol.find("result " + (out_ / "swfpages.swf").string() + "\n"), std::string::npos) << protocol;
    EXPECT_NE(protocol.find("result " + (out_ / "enc.swf").string() + "\n"), std::string::npos) << protocol;
    // Item 0 went to state 2 (done).
    EXPECT_NE(protocol.find("0 1227 2\n"), std::string::npos) << protocol;

    auto facts = ReadEmbedded(out_ / "swfpages.swf");
    EXPECT_EQ(facts["framecount"], "3");
    EXPECT_EQ(facts["showframes"], "3");
    // A4 is 595 x 841 points: the stage is 615 x 869 pixels.
    EXPECT_EQ(facts["stage"], "0 12300 0 17380");
    facts = ReadEmbedded(out_ / "enc.swf");
    EXPECT_EQ(facts["framecount"], std::to_string(fixtures::QpdfPages(enc.string(), "user")));
}

// A merged job: one SWF holding every page of every file.
TEST_F(SwfRoute, MergesEveryFileIntoOneSwf)
{
    int status = -1;
    const std::string protocol = Driver("--swf --merge --dest " + Q(out_ / "all.swf") + " " +
                                            Q(tmp_.path() / "swfpages.pdf") + " " + Q(tmp_.path() / "two.pdf"),
                                        status);
    ASSERT_EQ(status, 0) << protocol;
    EXPECT_NE(protocol.find("result " + (out_ / "all.swf").string() + "\n"), std::string::npos) << protocol;
    const auto facts = ReadEmbedded(out_ / "all.swf");
    EXPECT_EQ(facts.at("framecount"), "5");
    EXPECT_EQ(facts.at("showframes"), "5");
}

// SIGTERM while the converter draws a long document: the job is cancelled,
// the converter ended, the driver exits non-zero, and neither the output
// nor the work files are left.
TEST_F(SwfRoute, ACancelEndsTheConverterAndLeavesNoFile)
{
    const fs::path log = tmp_.path() / "protocol";
    const std::string cmd = env_ + "exec " FILETOOLS_RUN " --swf --dest " + Q(out_) + " " +
                            Q(tmp_.path() / "slow.pdf") + " >" + Q(log) + " 2>/dev/null";
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The converter has started once the route posts percent 5.
    const auto started = Clock::now();
    while (testutil::ReadFile(log).find("0 1226 5\n") == std::string::npos &&
           Clock::now() - started < std::chrono::seconds(120))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_NE(testutil::ReadFile(log).find("0 1226 5\n"), std::string::npos);
    const auto stop = Clock::now();
    const double startSeconds = std::chrono::duration<double>(stop - started).count();
    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    const double seconds = std::chrono::duration<double>(Clock::now() - stop).count();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << status;
    // Two seconds to end the converter, with room for a loaded machine: a
    // few seconds more, and twice what the route took to start it.
    EXPECT_LT(seconds, 10.0 + 2 * startSeconds) << "the start took " << startSeconds << " s";
    EXPECT_TRUE(fs::is_empty(out_));
    if (fs::exists(WorkFolder()))
        for (const auto& e : fs::directory_iterator(WorkFolder()))
            ADD_FAILURE() << "left in the work folder: " << e.path().filename();
    // Item 0 ended failed.
    EXPECT_NE(testutil::ReadFile(log).find("0 1227 3\n"), std::string::npos);
}

} // namespace
