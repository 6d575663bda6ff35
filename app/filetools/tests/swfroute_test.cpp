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
#include <functional>
#include <map>
#include <memory>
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

namespace {

// Runs the driver from /bin/sh with `command` (the driver's own command
// line appended), its protocol and its standard error into files; the
// driver's process id, or -1.
pid_t StartDriver(const std::string& env, const std::string& args, const fs::path& log, const fs::path& err)
{
    const std::string cmd = env + "exec " FILETOOLS_RUN " " + args + " >" + Q(log) + " 2>" + Q(err);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

} // namespace

// SIGTERM while the converted document is packed into the viewer (the
// converter has ended; the driver is stopped with its packing half
// written, then asked to stop): the item fails, no result is printed, and
// neither the output nor the work files are left.
TEST_F(SwfRoute, ACancelWhileTheViewerIsWrittenLeavesNoFile)
{
    ASSERT_TRUE(testutil::MakePdfFixtures(tmp_.path(), "noisepages12:noise"));
    const fs::path log = tmp_.path() / "protocol";
    const fs::path err = tmp_.path() / "err";
    const pid_t pid = StartDriver(env_, "--swf --dest " + Q(out_) + " " + Q(tmp_.path() / "noise.pdf"), log, err);
    ASSERT_GT(pid, 0);
    // The packing writes through a temporary file beside the output: the
    // driver is stopped as soon as it appears.
    const auto started = Clock::now();
    while (fs::is_empty(out_) && Clock::now() - started < std::chrono::minutes(4)) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            FAIL() << "the driver ended before it packed: " << testutil::ReadFile(err);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status)) << status;
    const bool packing = !fs::exists(out_ / "noise.swf");
    ::kill(pid, SIGTERM);
    ::kill(pid, SIGCONT);
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(packing) << "the packing ended before the driver was stopped";
    const std::string protocol = testutil::ReadFile(log);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << status;
    EXPECT_NE(protocol.find("0 1226 80\n"), std::string::npos) << protocol;
    EXPECT_NE(protocol.find("0 1227 3\n"), std::string::npos) << protocol;
    EXPECT_EQ(protocol.find("result "), std::string::npos) << protocol;
    EXPECT_NE(testutil::ReadFile(err).find("The conversion was cancelled."), std::string::npos)
        << testutil::ReadFile(err);
    EXPECT_TRUE(fs::is_empty(out_));
    if (fs::exists(WorkFolder()))
        for (const auto& e : fs::directory_iterator(WorkFolder()))
            ADD_FAILURE() << "left in the work folder: " << e.path().filename();
}

namespace {

// A file whose conversion fails, and the reason the driver prints for it
// (as the program's window shows it).
struct FailureCase {
    const char* name;
    // The fixture of pdfgen.py the file is made from ("" for enc_r4.pdf).
    const char* fixture;
    // What the shell runs the driver under, and the driver's arguments
    // before the file, given the test's folder and the output folder.
    std::function<std::pair<std::string, std::string>(const fs::path& dir, const fs::path& out)> command;
    // The line expected on standard error, with FILE for the file's path,
    // OUT for the output folder, WORK for the work folder, TEMPLATE and
    // CONVERTER for the program's SWF tools, "*" for the name of a folder
    // made for the run.
    const char* says;
};

// Names the case in the test's listing.
void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string Replace(std::string s, const std::string& from, const std::string& to)
{
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// Sets a file of the tool folder aside while it lives.
class SetAside {
public:
    explicit SetAside(fs::path file) : file_(std::move(file)) { fs::rename(file_, Kept()); }
    ~SetAside() { fs::rename(Kept(), file_); }
    SetAside(const SetAside&) = delete;
    SetAside& operator=(const SetAside&) = delete;

private:
    fs::path Kept() const { return file_.string() + ".aside"; }
    fs::path file_;
};

class SwfFailure : public ::testing::TestWithParam<FailureCase> {
protected:
    void SetUp() override { fs::create_directories(out_); }
    ViewerTemplate template_;
    testutil::TempDir tmp_;
    fs::path out_ = tmp_.path() / "out";
};

// Runs the driver under a limit on the size of the files it writes (a disk
// that fills up); SIGXFSZ is ignored, so a write past it fails with EFBIG.
std::string UnderFileSizeLimit(std::uintmax_t bytes)
{
    return "trap '' XFSZ; exec prlimit --fsize=" + std::to_string(bytes) + " -- ";
}

// The driver run as it is, into the output folder.
std::pair<std::string, std::string> IntoTheOutputFolder(const fs::path&, const fs::path& out)
{
    return {std::string(), "--dest " + Q(out)};
}

// The size of pdf2swf's SWF of `pdf`.
std::uintmax_t ConvertedSize(const fs::path& pdf, const fs::path& dir)
{
    int status = -1;
    testutil::Run(PDF2SWF " " + Q(pdf) + " -o " + Q(dir / "size.swf") + " 2>/dev/null", &status);
    const std::uintmax_t size = status == 0 ? fs::file_size(dir / "size.swf") : 0;
    fs::remove(dir / "size.swf");
    return size;
}

} // namespace

// Every failure says why, in the words of the program's language file: the
// driver's "Failed: FILE - REASON" line (or, for a file that cannot be
// read at all, the window's reason for not listing it), a non-zero exit
// and no output.
TEST_P(SwfFailure, SaysWhy)
{
    const FailureCase& c = GetParam();
    const fs::path bin = fs::path(FILETOOLS_RUN).parent_path();
    fs::path file = tmp_.path() / (std::string(c.fixture) + ".pdf");
    if (*c.fixture)
        ASSERT_TRUE(testutil::MakePdfFixtures(tmp_.path(), c.fixture));
    else
        fs::copy_file(fixtures::Path("enc_r4.pdf"), file = tmp_.path() / "enc.pdf");
    const fs::path data = tmp_.path() / "data";
    const auto [launcher, arguments] = c.command(tmp_.path(), out_);
    const std::string cmd = "export XDG_DATA_HOME=" + Q(data) + "; " + launcher + FILETOOLS_RUN " --swf " +
                            arguments + " " + Q(file) + " 2>&1 >/dev/null";
    std::unique_ptr<SetAside> aside;
    if (std::string(c.name) == "NoTemplate")
        aside = std::make_unique<SetAside>(bin / "temple" / "pdfReader.swf");
    else if (std::string(c.name) == "NoConverter")
        aside = std::make_unique<SetAside>(bin / "temple" / "bin" / "pdf2swf");
    int status = -1;
    const std::string err = testutil::Run("sh -c " + Q(cmd), &status);
    aside.reset();

    std::string says = Replace(c.says, "FILE", file.string());
    says = Replace(says, "OUT", out_.string());
    says = Replace(says, "WORK", (data / "BrontixPdfTools" / "tmp").string());
    says = Replace(says, "TEMPLATE", (bin / "temple" / "pdfReader.swf").string());
    says = Replace(says, "CONVERTER", (bin / "temple" / "bin" / "pdf2swf").string());
    // "*" stands for the name of a folder of this run.
    std::size_t at = 0;
    std::size_t star = 0;
    for (std::size_t from = 0; at != std::string::npos && from <= says.size(); from = star + 1) {
        star = std::min(says.find('*', from), says.size());
        const std::string piece = says.substr(from, star - from);
        at = err.find(piece, at);
        if (at != std::string::npos)
            at += piece.size();
    }
    EXPECT_NE(at, std::string::npos) << "expected: " << says << "\nread:\n" << err;
    EXPECT_NE(status, 0);
    if (fs::exists(out_))
        for (const auto& e : fs::directory_iterator(out_))
            ADD_FAILURE() << "left in the output folder: " << e.path().filename();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SwfFailure,
    ::testing::Values(
        FailureCase{"DiskFullWhileConverting", "swfpages",
                    [](const fs::path&, const fs::path& out) {
                        // Room for the PDF's copy, not for the converter's SWF.
                        return std::pair(UnderFileSizeLimit(100000), "--dest " + Q(out));
                    },
                    "Failed: FILE - The output folder cannot be written: WORK/* (cannot write the output: File "
                    "too large)"},
        FailureCase{"DiskFullWhilePacking", "swfpages",
                    [](const fs::path& dir, const fs::path& out) {
                        // Room for the converter's SWF, not for the viewer around it.
                        return std::pair(UnderFileSizeLimit(ConvertedSize(dir / "swfpages.pdf", dir) + 1024),
                                         "--dest " + Q(out));
                    },
                    "Failed: FILE - The output folder cannot be written: OUT (File too large)"},
        FailureCase{"NoOutputFolder", "swfpages",
                    [](const fs::path&, const fs::path& out) { return std::pair(std::string(), "--dest " + Q(out / "missing")); },
                    "Failed: FILE - The output folder cannot be written: OUT/missing (No such file or directory)"},
        FailureCase{"NoTemplate", "swfpages",
                    IntoTheOutputFolder,
                    "Failed: FILE - SWF output needs the converter, which is not installed: TEMPLATE"},
        FailureCase{"NoConverter", "swfpages",
                    IntoTheOutputFolder,
                    "Failed: FILE - SWF output needs the converter, which is not installed: CONVERTER"},
        FailureCase{"DamagedFile", "pageloop",
                    IntoTheOutputFolder,
                    "Failed: FILE - The file is damaged or is not a PDF file.\n"
                    "damaged PDF: the first page has no size: FILE"},
        FailureCase{"UnreadableFile", "truncated",
                    IntoTheOutputFolder,
                    "filetools-run: FILE: the file is damaged or is not a PDF file."},
        FailureCase{"TooManyPages", "toomanypages",
                    IntoTheOutputFolder,
                    "Failed: FILE - The conversion did not complete.\n"
                    "the PDF has 40000 pages, more than an SWF holds (32767)"},
        FailureCase{"WrongPassword", "",
                    [](const fs::path&, const fs::path& out) {
                        return std::pair(std::string(), "--password wrong --dest " + Q(out));
                    },
                    "Failed: FILE - The password of this PDF file is wrong."},
        FailureCase{"NoPassword", "",
                    IntoTheOutputFolder,
                    "Failed: FILE - This PDF file needs a password."}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });
