// The engine's driver as a user and a script run it: its options reach the
// job items (seen in what the outputs hold), wrong arguments are usage
// errors, a terminal gets one updating line per file, and --protocol keeps
// the machine lines.
#include "tests/support/corpusfiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testutil::Quote;
using testutil::Run;
using testutil::TempDir;

// The fixture PDFs, each made the first time a test of this process asks
// for it: ctest runs every test in a process of its own, and the slow ones
// (a content stream of 1.2 GB) are wanted by few.
const TempDir& Pdfs()
{
    static TempDir dir;
    return dir;
}

std::string Pdf(const std::string& name)
{
    // The kind of each fixture whose name is not its kind.
    static const std::map<std::string, std::string> kinds = {
        {"text", "pages3"}, {"slowone", "slowpages1"}, {"slowtwo", "slowpages2"}};
    const fs::path path = Pdfs().path() / (name + ".pdf");
    if (!fs::exists(path)) {
        const auto kind = kinds.find(name);
        EXPECT_TRUE(testutil::MakePdfFixtures(Pdfs().path(), kind == kinds.end() ? name : kind->second + ":" + name))
            << "the fixture " << name << " could not be made";
    }
    return path.string();
}

// Runs the driver with the arguments (already quoted); its standard output
// and error together.
std::string Driver(const std::string& args, int* status)
{
    return Run(std::string(TRANCEL_RUN) + " " + args + " 2>&1", status);
}

// Runs the driver on a pseudo-terminal and returns all it wrote there.
std::string DriverOnTerminal(const std::vector<std::string>& args, int* status)
{
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    copy.insert(copy.begin(), TRANCEL_RUN);
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    std::string out;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0)
            break;   // EIO once the driver has ended
        out.append(buf, static_cast<std::size_t>(n));
    }
    close(master);
    int raw = 0;
    waitpid(pid, &raw, 0);
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

std::vector<std::string> Lines(const std::string& s)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < s.size()) {
        const std::size_t end = s.find('\n', start);
        lines.push_back(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

// How many entries of a zip file lie in `folder` (a name prefix).
int EntriesIn(const fs::path& zip, const std::string& folder)
{
    const std::vector<std::string> names = testutil::ZipEntries(zip.string());
    return static_cast<int>(std::count_if(names.begin(), names.end(), [&](const std::string& n) {
        return n.compare(0, folder.size(), folder) == 0;
    }));
}

TEST(Driver, WrongArgumentsAreUsageErrors)
{
    const std::string pdf = Quote(Pdf("text"));
    struct Case {
        std::string args;
        const char* says;
    } const cases[] = {
        {"--dest /tmp " + pdf, "--type is missing"},
        {"--type 9 --dest /tmp " + pdf, "--type must be one of 1 to 6"},
        {"--type x --dest /tmp " + pdf, "--type must be one of 1 to 6"},
        {"--type 3 " + pdf, "--dest is missing"},
        {"--type 3 --dest /tmp", "no PDF file given"},
        {"--type 3 --dest /tmp --colour " + pdf, "unknown option --colour"},
        {"--type 3 --dest /tmp --range lots " + pdf, "--range \"lots\" names no pages"},
        {"--type 3 --dest /tmp --ocr-mode fast " + pdf, "--ocr-mode must be speed or quality"},
        {"--type 3 --dest /tmp --page-pictures " + pdf, "--page-pictures does not apply to --type 3"},
        {"--type 3 --dest /tmp --no-pictures " + pdf, "--no-pictures does not apply to --type 3"},
        {"--type 1 --dest /tmp --hires " + pdf, "--hires does not apply to --type 1"},
        {"--type 2 --dest /tmp --config-layout " + pdf, "--config-layout does not apply"},
        {"--type 4 --dest /tmp --word-password pw " + pdf, "--word-password does not apply"},
        {"--type 5 --dest /tmp --word-password pw " + pdf, ".doc output cannot be encrypted"},
        {"--type 5 --dest /tmp --word-permission-password pw " + pdf, "carries no permission password"},
        {"--type 6 --dest /tmp --word-permission-password pw " + pdf, "carries no permission password"},
        {"--type 1 --dest /tmp --page-pictures --no-pictures " + pdf, "exclude each other"},
        {"--type 3 --dest /tmp " + pdf + " --password", "--password needs a value"},
        {"--type 3 --dest /nonexistent/out " + pdf, "--dest /nonexistent/out is no folder"},
        {"--type 3 --dest " + pdf + " " + pdf, "is no folder"},
        {"--to-pdf --dest /nonexistent/out " + pdf, "--dest /nonexistent/out is no folder"},
    };
    for (const Case& c : cases) {
        int status = -1;
        const std::string out = Driver(c.args, &status);
        EXPECT_EQ(status, 2) << c.args;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.args << "\n" << out;
        EXPECT_NE(out.find("usage: trancel-run"), std::string::npos) << c.args;
    }
}

TEST(Driver, HelpListsEveryOption)
{
    int status = -1;
    const std::string out = Driver("--help", &status);
    EXPECT_EQ(status, 0);
    for (const char* flag : {"--type", "--dest", "--range", "--password", "--merge",
                             "--page-pictures", "--no-pictures", "--extract", "--hires",
                             "--config-layout", "--word-password", "--word-permission-password",
                             "--ocr", "--ocr-mode", "--protocol", "--help"})
        EXPECT_NE(out.find(std::string("  ") + flag + " "), std::string::npos) << flag;
    // What --config-layout does without its switch file, and what the file
    // must hold to change that.
    const std::size_t layout = out.find("--config-layout");
    const std::string layoutHelp = out.substr(layout, out.find("\n  --", layout) - layout);
    EXPECT_NE(layoutHelp.find("every page becomes one picture"), std::string::npos) << layoutHelp;
    EXPECT_NE(layoutHelp.find("\"DrawGraphic: true\""), std::string::npos) << layoutHelp;
}

// Each option changes the job item it stands for, which shows in the output.
TEST(Driver, OptionsReachTheJobItems)
{
    const TempDir out;
    auto run = [&](const std::string& sub, const std::string& args, const std::string& pdf) {
        const fs::path dest = out.path() / sub;
        fs::create_directories(dest);
        int status = -1;
        const std::string log =
            Driver("--protocol --dest " + Quote(dest.string()) + " " + args + " " + Quote(Pdf(pdf)), &status);
        EXPECT_EQ(status, 0) << sub << "\n" << log;
        return dest;
    };

    // EPUB: pages as pictures, text without pictures, the default with both.
    EXPECT_EQ(EntriesIn(run("pp", "--type 1 --page-pictures", "text") / "text.epub", "OEBPS/image/"), 3);
    EXPECT_EQ(EntriesIn(run("np", "--type 1 --no-pictures", "pictures") / "pictures.epub", "OEBPS/image/"), 0);
    EXPECT_EQ(EntriesIn(run("wp", "--type 1", "pictures") / "pictures.epub", "OEBPS/image/"), 3);

    // HTML without pictures: no picture files.
    const fs::path html = run("hn", "--type 2 --no-pictures", "pictures") / "pictures";
    EXPECT_TRUE(fs::is_directory(html / "html"));
    EXPECT_TRUE(fs::is_empty(html / "html" / "image"));

    // Pages and ranges.
    const std::string two = testutil::ReadFile(run("r", "--type 3 --range 2-3", "text") / "text.txt");
    EXPECT_EQ(two.find("Page 1 of 3"), std::string::npos);
    EXPECT_NE(two.find("Page 3 of 3"), std::string::npos);

    // JPEG: double resolution, and the embedded pictures instead of pages.
    int w96 = 0, h96 = 0, w192 = 0, h192 = 0;
    ASSERT_TRUE(testutil::JpegSize(run("j1", "--type 4", "blank") / "blank.jpg", w96, h96));
    ASSERT_TRUE(testutil::JpegSize(run("j2", "--type 4 --hires", "blank") / "blank.jpg", w192, h192));
    EXPECT_EQ(w192, 2 * w96);
    std::size_t extracted = 0;
    for (const auto& e : fs::recursive_directory_iterator(run("x", "--type 4 --extract", "pictures")))
        extracted += e.is_regular_file();
    EXPECT_EQ(extracted, 3u);

    // Word: the open password protects the document (a compound file, no
    // longer a zip).
    const fs::path docx = run("w", "--type 6 --word-password secret", "text") / "text.docx";
    EXPECT_EQ(testutil::ReadFile(docx).substr(0, 4), "\xD0\xCF\x11\xE0");

    // Merging: one output for all files.
    const fs::path merged = out.path() / "m";
    fs::create_directories(merged);
    int status = -1;
    Driver("--protocol --type 3 --merge all --dest " + Quote(merged.string()) + " " +
               Quote(Pdf("text")) + " " + Quote(Pdf("blank")),
           &status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(fs::exists(merged / "all.txt"));
}

TEST(Driver, ProtocolPrintsEveryProgressCallAndTheResults)
{
    const TempDir out;
    const std::string missing = (out.path() / "missing.pdf").string();
    int status = -1;
    const std::string log = Driver("--protocol --type 3 --dest " + Quote(out.path().string()) + " " +
                                       Quote(Pdf("blank")) + " " + Quote(missing),
                                   &status);
    EXPECT_EQ(status, 1);   // the second item failed
    const std::vector<std::string> expected = {
        "0 1227 1", "0 1226 5", "0 1226 25", "0 1226 30", "0 1226 80", "0 1226 80",
        "0 1226 100", "0 1227 2", "1 1227 1", "1 1226 5", "1 1227 3",
        "result 0 " + (out.path() / "blank.txt").string(),
        "error 1 cannot open the file: " + missing, "result 1 ",
    };
    EXPECT_EQ(Lines(log), expected) << log;
}

// Standard output holds only the driver's lines, also while the zip layer
// packs a book or a document and says what it packs.
TEST(Driver, StandardOutputHoldsOnlyProtocolLines)
{
    const std::regex line(R"(-?\d+ \d+ -?\d+|result \d+ .*|error \d+ .+)");
    for (const char* type : {"1", "6"}) {
        const TempDir out;
        int status = -1;
        const std::string log = testutil::Run(std::string(TRANCEL_RUN) + " --protocol --type " + type +
                                        " --dest " + Quote(out.path().string()) + " " +
                                        Quote(Pdf("pictures")) + " 2>/dev/null",
                                    &status);
        EXPECT_EQ(status, 0) << type;
        const std::vector<std::string> lines = Lines(log);
        ASSERT_FALSE(lines.empty()) << type;
        for (const std::string& l : lines)
            EXPECT_TRUE(std::regex_match(l, line)) << "type " << type << ": " << l;
        EXPECT_EQ(lines.back().rfind("result 0 " + out.path().string(), 0), 0u) << log;
    }
}

// Each output type maps only the libraries it writes with, as the dynamic
// loader reports them: plain text and JPEG pages need no XML, zip or font
// library (with what they need, they cost a process megabytes of memory
// just by being loaded); EPUB, HTML and .docx load the module that holds
// the XML and zip libraries when they write, and a PDF typeset from an
// Office file loads the one that holds fontconfig and HarfBuzz as well,
// which the Word writers also load to measure their lines in the faces
// readers take.
TEST(Driver, OutputTypesLoadOnlyTheLibrariesTheyWriteWith)
{
    const testutil::TempDir work;
    // A .docx to typeset, written by the driver itself.
    const fs::path docxFolder = work.path() / "docx";
    fs::create_directories(docxFolder);
    int status = -1;
    const std::string made = testutil::Run(std::string(TRANCEL_RUN) + " --type 6 --dest " +
                                               Quote(docxFolder.string()) + " " + Quote(Pdf("text")) + " 2>&1",
                                           &status);
    ASSERT_EQ(status, 0) << made;
    const fs::path docx = docxFolder / "text.docx";
    ASSERT_TRUE(fs::is_regular_file(docx));

    struct Case {
        std::string args;
        bool formats;
        bool typeset;
    };
    const char* formatsLibraries[] = {"libtrancel_formats.so", "libxerces-c", "libcurl", "libicuuc",
                                      "libzip", "libcrypto"};
    // (HarfBuzz itself, and GLib with it, may come with the parser: MuPDF
    // refers to it in builds that keep all of its code.)
    const char* typesetLibraries[] = {"libtrancel_typeset.so", "libharfbuzz-subset", "libfontconfig",
                                      "libexpat"};
    const std::string pdf = Quote(Pdf("text"));
    const std::vector<Case> cases{
        {"--type 3 " + pdf, false, false},
        {"--type 4 " + pdf, false, false},
        {"--type 1 " + pdf, true, false},
        {"--type 2 " + pdf, true, false},
        {"--type 6 " + pdf, true, true},
        {"--to-pdf " + Quote(docx.string()), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const TempDir out;
        const std::string command = "LD_DEBUG=files " + std::string(TRANCEL_RUN) + " --protocol --dest " +
                                    Quote(out.path().string()) + " " + c.args + " 2>&1";
        const std::string log = testutil::Run(command, &status);
        EXPECT_EQ(status, 0) << log;
        const auto loaded = [&](const char* library) {
            return log.find(std::string("file=") + library) != std::string::npos ||
                   log.find(std::string("/") + library) != std::string::npos;
        };
        for (const char* library : formatsLibraries)
            EXPECT_EQ(loaded(library), c.formats) << library;
        for (const char* library : typesetLibraries)
            EXPECT_EQ(loaded(library), c.typeset) << library;
    }
}

// The resident memory of a running process, in MB; -1 once it has ended
// (a process that ended and was not waited for shows a size of 0).
long ResidentMb(pid_t pid)
{
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    long size = 0, resident = -1;
    if (!(statm >> size >> resident) || size == 0)
        return -1;
    return resident * ::sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

// SIGTERM ends the driver soon (the time to leave included) also in the
// middle of a page that takes longer to draw or to analyse (the fixtures'
// pages take 5 to 60 s each on an idle machine), and the stopped item leaves
// no output and no temporary folder. A JBIG2 picture that claims 65535 x
// 65535 pixels is decoded into a page of 512 MB, which the decoder clears in
// one call: the signal is sent once the driver holds 200 MB (about 100 MB
// more than before the picture), while the page is brought into memory, and
// ends it in a fraction of the time the page would still take.
//
// The limits follow the machine's pace, measured in the same test: a
// loaded machine slows the driver's start and its leaving alike.
struct SigtermCase {
    const char* name;   // the case's name
    const char* what;
    std::vector<std::string> args;   // the fixture's name last
    long residentMb = 0;   // the memory held when the signal is sent
};

class DriverSigterm : public ::testing::TestWithParam<SigtermCase> {
protected:
    using Clock = std::chrono::steady_clock;

    struct Timing {
        Clock::duration started{};   // from the start to the job's first progress
        Clock::duration late{};      // from the signal (or its moment) to the end
    };

    // Runs the driver on the case into `out` with `tmp` as its temporary
    // folder; once it has started its item and waited as the case says,
    // sends SIGTERM when `signal` is set. Times the run.
    static Timing Drive(const SigtermCase& c, const fs::path& out, const fs::path& tmp, bool signal)
    {
        std::vector<std::string> args{TRANCEL_RUN, "--protocol", "--dest", out.string()};
        args.insert(args.end(), c.args.begin(), c.args.end() - 1);
        args.push_back(Pdf(c.args.back()));
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string tmpdir = "TMPDIR=" + tmp.string();
        Timing run;
        int lines[2];
        EXPECT_EQ(::pipe(lines), 0);
        const auto spawned = Clock::now();
        const pid_t pid = fork();
        EXPECT_GE(pid, 0);
        if (pid == 0) {
            ::putenv(const_cast<char*>(tmpdir.c_str()));
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(lines[1], STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            ::close(lines[0]);
            ::close(lines[1]);
            execv(argv[0], argv.data());
            _exit(127);
        }
        ::close(lines[1]);
        // The signal is sent once the driver has started its item, so that
        // it lands in the job and not in a process still starting up (which
        // a loaded machine can keep there for well over a second), and a
        // little later, inside the long page.
        std::string seen;
        char buf[256];
        ssize_t n = 0;
        while (seen.find(" 1226 ") == std::string::npos && (n = ::read(lines[0], buf, sizeof buf)) > 0)
            seen.append(buf, static_cast<std::size_t>(n));
        run.started = Clock::now() - spawned;
        if (seen.find(" 1226 ") == std::string::npos) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            ::close(lines[0]);
            ADD_FAILURE() << "the driver showed no progress: " << seen;
            return run;
        }
        if (c.residentMb > 0) {
            long mb = 0;
            while ((mb = ResidentMb(pid)) >= 0 && mb < c.residentMb)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            EXPECT_GE(mb, c.residentMb) << "the driver ended before it held that much";
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        int raw = 0;
        EXPECT_EQ(::waitpid(pid, &raw, WNOHANG), 0) << "the driver is still at work";
        const auto moment = Clock::now();
        if (signal)
            ::kill(pid, SIGTERM);
        while (::read(lines[0], buf, sizeof buf) > 0) {
        }
        ::close(lines[0]);
        ::waitpid(pid, &raw, 0);
        run.late = Clock::now() - moment;
        EXPECT_TRUE(WIFEXITED(raw)) << raw;
        return run;
    }

    static long Ms(Clock::duration d) { return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()); }
};

TEST_P(DriverSigterm, EndsALongPageAndLeavesNothing)
{
    const SigtermCase& c = GetParam();
    SCOPED_TRACE(c.what);
    Clock::duration limit{};
    if (c.residentMb > 0) {
        // The page once more without the signal: how long it still takes
        // from the moment the signal would come. A stop that waits for the
        // decoder's one call takes about half of that; one that reaches it
        // between two steps, a small part.
        const TempDir out, tmp;
        const Timing whole = Drive(c, out.path(), tmp.path(), false);
        limit = whole.late / 3;
    }
    const TempDir out;
    const TempDir tmp;
    const Timing run = Drive(c, out.path(), tmp.path(), true);
    if (c.residentMb == 0) {
        // Far below the fixtures' page times: a few seconds, and as many
        // times the driver's start as a loaded machine's leaving takes.
        limit = std::chrono::seconds(8) + 3 * run.started;
    }
    EXPECT_LT(run.late, limit) << Ms(run.late) << " ms against " << Ms(limit) << " ms (the start took "
                               << Ms(run.started) << " ms)";
    EXPECT_TRUE(fs::is_empty(out.path())) << fs::directory_iterator(out.path())->path();
    EXPECT_TRUE(fs::is_empty(tmp.path())) << fs::directory_iterator(tmp.path())->path();
}

INSTANTIATE_TEST_SUITE_P(
    Pages, DriverSigterm,
    ::testing::Values(
        SigtermCase{"onePagePicture", "one page picture", {"--type", "4", "slowone"}},
        SigtermCase{"pagePicturesOnThreads", "page pictures on several threads", {"--type", "4", "slowtwo"}},
        SigtermCase{"epubOfPagePictures", "EPUB of page pictures", {"--type", "1", "--page-pictures", "slowone"}},
        SigtermCase{"textOfManyWords", "text of a page of 60,000 words", {"--type", "3", "manywords"}},
        // Tens of seconds inside MuPDF's interpreter without one drawing
        // call (about a minute under the sanitizers).
        SigtermCase{"textOfLongContent", "text of a long content stream that draws nothing",
                    {"--type", "3", "longcontent"}},
        SigtermCase{"pictureOfLongContent", "picture of the same page", {"--type", "4", "longcontent"}},
        SigtermCase{"hugeJbig2", "picture of a page whose JBIG2 picture claims 65535 x 65535 pixels",
                    {"--type", "4", "hugejbig2"}, 200}),
    [](const ::testing::TestParamInfo<SigtermCase>& info) { return std::string(info.param.name); });

// Each failed item says why it failed, in both kinds of output.
TEST(Driver, FailedItemsSayWhy)
{
    const TempDir work;
    const fs::path locked = work.path() / "locked.pdf";
    int status = -1;
    testutil::Run("qpdf --encrypt user owner 256 -- " + Quote(Pdf("text")) + " " + Quote(locked.string()),
        &status);
    ASSERT_EQ(status, 0);
    testutil::WriteFile(work.path() / "notes.pdf", "just some text, no PDF\n");
    testutil::WriteFile(work.path() / "damaged.pdf", "%PDF-1.4\n1 0 obj << /Type /Catalog >>\n");
    const fs::path fifo = work.path() / "pipe.pdf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string outDir = (work.path() / "out").string();
    fs::create_directories(outDir);

    struct Case {
        std::string source, args, dest, reason;
    } cases[] = {
        {locked.string(), "", outDir, "the PDF file needs a password"},
        {locked.string(), "--password wrong", outDir, "wrong password for the PDF file"},
        {(work.path() / "notes.pdf").string(), "", outDir, "not a PDF file"},
        {(work.path() / "damaged.pdf").string(), "", outDir, "the PDF file has no pages"},
        {Pdf("negcount"), "", outDir, "the page tree of the PDF file " + Pdf("negcount") + " is damaged"},
        {fifo.string(), "", outDir, "not a regular file"},
        {Pdf("text"), "", "/proc", "cannot write the output"},
    };
    for (const Case& c : cases) {
        for (const bool protocol : {true, false}) {
            const std::string log = Driver(std::string(protocol ? "--protocol " : "") +
                                               "--type 3 " + c.args + " --dest " + Quote(c.dest) +
                                               " " + Quote(c.source),
                                           &status);
            EXPECT_EQ(status, 1) << c.source;
            const std::string said = protocol ? "error 0 " + c.reason : "  failed: " + c.reason;
            EXPECT_NE(log.find(said), std::string::npos) << c.source << "\n" << log;
        }
    }
    EXPECT_TRUE(fs::is_empty(outDir));
}

// A source name of 250 bytes: the output's name is near the file system's
// limit of 255, and the temporary files beside it must stay short.
TEST(Driver, LongSourceNamesConvertInEveryType)
{
    const TempDir work;
    const std::string stem(246, 'n');
    const fs::path source = work.path() / (stem + ".pdf");
    fs::copy_file(Pdf("pictures"), source);
    for (const char* type : {"1", "2", "3", "4", "6"}) {
        const fs::path dest = work.path() / (std::string("out") + type);
        fs::create_directories(dest);
        int status = -1;
        const std::string log = Driver("--protocol --type " + std::string(type) + " --dest " +
                                           Quote(dest.string()) + " " + Quote(source.string()),
                                       &status);
        EXPECT_EQ(status, 0) << "type " << type << "\n" << log;
        std::size_t entries = 0;
        for (const auto& e : fs::directory_iterator(dest)) {
            ++entries;
            EXPECT_EQ(e.path().filename().string().rfind(stem, 0), 0u) << e.path();
        }
        EXPECT_EQ(entries, 1u) << "type " << type;
    }
}

TEST(Driver, WithoutTerminalEachFileGetsOneLastLine)
{
    const TempDir out;
    const std::string missing = (out.path() / "missing.pdf").string();
    int status = -1;
    const std::string log = Driver("--type 3 --dest " + Quote(out.path().string()) + " " +
                                       Quote(Pdf("blank")) + " " + Quote(missing),
                                   &status);
    EXPECT_EQ(status, 1);
    const std::vector<std::string> lines = Lines(log);
    ASSERT_EQ(lines.size(), 2u) << log;
    EXPECT_EQ(lines[0], "blank.pdf  done  " + (out.path() / "blank.txt").string());
    EXPECT_EQ(lines[1].rfind("missing.pdf  failed: cannot open the file", 0), 0u) << lines[1];
    EXPECT_EQ(log.find('\r'), std::string::npos);
}

TEST(Driver, OnATerminalEachFileHasOneUpdatingLine)
{
    const TempDir out;
    int status = -1;
    const std::string screen = DriverOnTerminal(
        {"--type", "3", "--dest", out.path().string(), Pdf("text"), Pdf("blank")}, &status);
    EXPECT_EQ(status, 0) << screen;
    // The pseudo-terminal turns line feeds into CR LF.
    const std::regex updates("\r\x1b\\[Ktext\\.pdf  [0-9]+%");
    EXPECT_GE(std::distance(std::sregex_iterator(screen.begin(), screen.end(), updates),
                            std::sregex_iterator()),
              3)
        << screen;
    EXPECT_NE(screen.find("\r\x1b[Ktext.pdf  done  " + (out.path() / "text.txt").string() + "\r\n"),
              std::string::npos)
        << screen;
    EXPECT_NE(screen.find("\r\x1b[Kblank.pdf  done  " + (out.path() / "blank.txt").string() + "\r\n"),
              std::string::npos)
        << screen;
    EXPECT_EQ(screen.find(" 1227 "), std::string::npos);
}

} // namespace

// A folder whose file system is full, or fills during the job (the
// preloaded tests/support/nospace.c fails every write into it past a number
// of bytes): the output folder, or the temporary folder where pages,
// pictures and work files are made first. The item fails and says where
// the room ran out, and leaves nothing behind, in every output type. Only
// the text writer's own cache of a long text may fail: the text then stays
// in memory and the output is whole.
struct FullDiskType {
    const char* name;   // the case's name
    const char* what;
    const char* args;
    const char* pdf;
};

class DriverFullDisk : public ::testing::TestWithParam<FullDiskType> {};

TEST_P(DriverFullDisk, FailsTheItemAndLeavesNothing)
{
    const FullDiskType& t = GetParam();
    const std::string pdf = Pdf(t.pdf);
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The shim is loaded before the sanitizer's runtime.
    const std::string asanOptions =
        std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "verify_asan_link_order=0";
    // What the job writes with room enough, for the text to compare.
    const testutil::TempDir roomy;
    int status = -1;
    Driver("--protocol " + std::string(t.args) + " --dest " + testutil::Quote(roomy.path().string()) + " " +
               testutil::Quote(pdf),
           &status);
    ASSERT_EQ(status, 0) << t.what;
    for (const bool output : {true, false}) {
        for (const long room : {0L, 2000L}) {
            SCOPED_TRACE(std::string(t.what) + (output ? ", output folder" : ", temporary folder") + " full after " +
                         std::to_string(room) + " bytes");
            const testutil::TempDir out, tmp;
            const fs::path full = output ? out.path() : tmp.path();
            const std::string env = "env LD_PRELOAD=" NOSPACE_SHIM " NOSPACE_DIR=" + testutil::Quote(full.string()) +
                                    " NOSPACE_AFTER=" + std::to_string(room) +
                                    " TMPDIR=" + testutil::Quote(tmp.path().string()) +
                                    " ASAN_OPTIONS=" + testutil::Quote(asanOptions) + " ";
            const std::string log = testutil::Run(env + TRANCEL_RUN " --protocol " + t.args + " --dest " +
                                                      testutil::Quote(out.path().string()) + " " +
                                                      testutil::Quote(pdf) + " 2>&1",
                                                  &status);
            EXPECT_TRUE(fs::is_empty(tmp.path())) << fs::directory_iterator(tmp.path())->path();
            if (!output && std::string(t.what) == "text") {
                EXPECT_EQ(status, 0) << log;
                ASSERT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 1);
                EXPECT_EQ(testutil::ReadFile(fs::directory_iterator(out.path())->path()),
                          testutil::ReadFile(fs::directory_iterator(roomy.path())->path()));
                continue;
            }
            EXPECT_EQ(status, 1) << log;
            const std::string said = "error 0 no space left on the file system of the " +
                                     std::string(output ? "output folder " : "temporary folder ");
            EXPECT_NE(log.find(said), std::string::npos) << log;
            EXPECT_TRUE(fs::is_empty(out.path())) << fs::directory_iterator(out.path())->path();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Types, DriverFullDisk,
    ::testing::Values(FullDiskType{"epub", "EPUB", "--type 1", "pictures"},
                      FullDiskType{"epubPagePictures", "EPUB of page pictures", "--type 1 --page-pictures", "pictures"},
                      FullDiskType{"html", "HTML", "--type 2", "pictures"},
                      FullDiskType{"text", "text", "--type 3", "manywords"},
                      FullDiskType{"jpegPages", "JPEG pages", "--type 4", "pictures"},
                      FullDiskType{"jpegPictures", "JPEG pictures", "--type 4 --extract", "pictures"},
                      FullDiskType{"doc", "Word 97-2003", "--type 5", "pictures"},
                      FullDiskType{"docx", "Word 2007", "--type 6", "pictures"}),
    [](const ::testing::TestParamInfo<FullDiskType>& info) { return std::string(info.param.name); });

// A FIFO among the sources of --to-pdf, or among the pictures of a folder,
// is no file to read: it is passed over at once (opening it would wait for
// a writer that never comes, past any signal), and the pictures beside it
// make the PDF.
TEST(Driver, ToPdfPassesOverAFifo)
{
    const testutil::TempDir work, out, tmp;
    const fs::path folder = work.path() / "album";
    fs::create_directories(folder);
    int status = -1;
    const fs::path make = work.path() / "make.py";
    testutil::WriteFile(make, "import sys\nfrom PIL import Image\n"
                              "Image.new('RGB', (40, 30), (200, 0, 0)).save(sys.argv[1])\n"
                              "Image.new('RGB', (40, 30), (0, 0, 200)).save(sys.argv[2])\n");
    testutil::Run("/usr/bin/python3 " + testutil::Quote(make.string()) + " " + testutil::Quote((folder / "a.jpg").string()) + " " +
            testutil::Quote((folder / "c.jpg").string()),
        &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(::mkfifo((folder / "b.jpg").c_str(), 0600), 0);
    const fs::path doc = work.path() / "letter.doc";
    ASSERT_EQ(::mkfifo(doc.c_str(), 0600), 0);
    // A driver that waited on a FIFO is killed by the guard and fails.
    const std::string log =
        testutil::Run("TMPDIR=" + testutil::Quote(tmp.path().string()) + " timeout -k 5 120 " TRANCEL_RUN " --protocol --to-pdf --dest " +
                testutil::Quote(out.path().string()) + " " + testutil::Quote(folder.string()) + " " + testutil::Quote(doc.string()) + " 2>&1",
            &status);
    EXPECT_EQ(status, 1) << log;   // the .doc FIFO fails its item
    EXPECT_NE(log.find("result 0 " + (out.path() / "album.pdf").string()), std::string::npos) << log;
    EXPECT_NE(log.find("error 1 "), std::string::npos) << log;
    // Both pictures, and nothing of the FIFO between them.
    const std::vector<std::string> listed =
        Lines(testutil::Run("pdfimages -list " + testutil::Quote((out.path() / "album.pdf").string())));
    EXPECT_EQ(listed.size(), 4u);   // two lines of heading, then one a picture
    EXPECT_TRUE(fs::is_empty(tmp.path()));
}

// The text of a conversion's output as outside readers find it (the
// markup of EPUB chapters, HTML pages and the .docx document, what antiword
// reads in a .doc and tesseract in page pictures), with tags and white
// space left out: words split into runs or spans come together again.
std::string OutputText(const fs::path& out)
{
    std::string text;
    for (const auto& entry : fs::recursive_directory_iterator(out)) {
        const fs::path& p = entry.path();
        const std::string ext = p.extension().string();
        if (ext == ".txt" || ext == ".html")
            text += testutil::ReadFile(p);
        else if (ext == ".epub")
            text += Run("unzip -p " + Quote(p.string()) + " 'OEBPS/*.html'");
        else if (ext == ".docx")
            text += Run("unzip -p " + Quote(p.string()) + " word/document.xml");
        else if (ext == ".doc")
            text += Run("antiword " + Quote(p.string()));
        else if (ext == ".jpg")
            text += Run("tesseract " + Quote(p.string()) + " - 2>/dev/null");
    }
    text = std::regex_replace(text, std::regex("<[^>]*>"), "");
    return std::regex_replace(text, std::regex("\\s+"), "");
}

// Files of a few hundred bytes that claim pictures of 65535 x 65535 pixels
// (12.8 GB decoded) end quickly in every output type, within a bounded
// memory: MuPDF's allocations past its budget fail and the picture is left
// out, with the rest of its page. An inline picture is read with the
// content stream: one whose pixels cannot fit is not decoded, one whose
// decoding fails (a palette picture, whose indices fit and whose colours
// do not) is given up, and the text after it is still read. The limits
// are those of a loaded machine under the sanitizers; a release build
// takes about a second and 100 MB for each (the palette picture, 3 s and
// 400 MB).
class DriverHugePicture : public ::testing::TestWithParam<const char*> {};

TEST_P(DriverHugePicture, StaysWithinBounds)
{
    using Clock = std::chrono::steady_clock;
    constexpr auto kTimeLimit = std::chrono::seconds(60);
    constexpr long kMemoryLimitKb = 1536L * 1024;
    const std::string pdf = GetParam();
    const bool isInline = pdf.rfind("hugeinline", 0) == 0;
    for (const char* type : {"1", "2", "3", "4", "5", "6"}) {
        SCOPED_TRACE(std::string("type ") + type);
        const testutil::TempDir out, tmp;
        int status = -1;
        const auto start = Clock::now();
        // The guard ends a run that would take minutes.
        const std::string log = testutil::Run(
            "TMPDIR=" + testutil::Quote(tmp.path().string()) + " timeout -k 5 " +
                std::to_string(kTimeLimit.count()) + " " TRANCEL_RUN " --protocol --type " + type + " --dest " +
                testutil::Quote(out.path().string()) + " " + testutil::Quote(Pdf(pdf)) + " 2>&1",
            &status);
        EXPECT_LT(Clock::now() - start, kTimeLimit);
        EXPECT_TRUE(status == 0 || (status == 1 && !isInline)) << status << "\n" << log;
        EXPECT_TRUE(fs::is_empty(tmp.path()));
        if (status == 0) {
            const std::string text = OutputText(out.path());
            EXPECT_NE(text.find("Alineabovethepicture."), std::string::npos) << text;
            EXPECT_NE(text.find("Alinebelowthepicture."), std::string::npos) << text;
        }
    }
    // The largest of the driver runs this program waited for.
    struct rusage usage {};
    ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, kMemoryLimitKb);
}

INSTANTIATE_TEST_SUITE_P(Claims, DriverHugePicture,
                         ::testing::Values("hugeinline", "hugeinlineflate", "hugeinlineindexed", "hugejpeg",
                                           "hugejpegrgb", "hugejbig2"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// The processor time of the children this program has waited for.
double ChildProcessorSeconds()
{
    struct rusage usage {};
    if (::getrusage(RUSAGE_CHILDREN, &usage) != 0)
        return 0.0;
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The largest pixel count of the JPEG files under `out`, EPUB entries
// included (Pillow reads each).
double LargestPicturePixels(const fs::path& out)
{
    const std::string script =
        "import sys, zipfile, io, pathlib\n"
        "from PIL import Image\n"
        "most = 0\n"
        "for p in pathlib.Path(sys.argv[1]).rglob('*'):\n"
        "    blobs = []\n"
        "    if p.suffix == '.epub':\n"
        "        z = zipfile.ZipFile(p)\n"
        "        blobs = [z.read(n) for n in z.namelist() if n.endswith('.jpg')]\n"
        "    elif p.suffix == '.jpg':\n"
        "        blobs = [p.read_bytes()]\n"
        "    for b in blobs:\n"
        "        w, h = Image.open(io.BytesIO(b)).size\n"
        "        most = max(most, w * h)\n"
        "print(most)\n";
    return std::stod("0" + Run("/usr/bin/python3 -c " + Quote(script) + " " + Quote(out.string())));
}

// A picture that claims 7300 x 7600 pixels and holds 4 bytes of data (no
// JPEG frame) cannot be decoded: it is left out of EPUB and HTML quickly,
// not made a black picture of 55 megapixels (before: 9 s and 170 MB for
// EPUB in a release build, 8 s for HTML; now under a second and 22 MB).
// A real picture of 6 megapixels is drawn at its place on the page at a
// resolution readers show, not copied whole. Text stays in both.
TEST(Driver, PicturesGoIntoBooksAtASizeReadersShow)
{
    for (const char* pdf : {"liarjpeg", "bigpicture"}) {
        for (const char* type : {"1", "2"}) {
            SCOPED_TRACE(std::string(pdf) + ", type " + type);
            const TempDir out;
            int status = -1;
            const std::string file = Pdf(pdf);
            const double before = ChildProcessorSeconds();
            const std::string log = Driver(std::string("--protocol --type ") + type + " --dest " +
                                               Quote(out.path().string()) + " " + Quote(file),
                                           &status);
            ASSERT_EQ(status, 0) << log;
            // Processor time, which load does not stretch; under the
            // sanitizers the black picture took minutes of it.
            EXPECT_LT(ChildProcessorSeconds() - before, 30.0);
            const std::string text = OutputText(out.path());
            EXPECT_NE(text.find("Alineabovethepicture."), std::string::npos) << text;
            EXPECT_NE(text.find("Alinebelowthepicture."), std::string::npos) << text;
            const double most = LargestPicturePixels(out.path());
            if (std::string(pdf) == "liarjpeg") {
                EXPECT_EQ(most, 0.0);
            } else {
                EXPECT_GT(most, 0.0);
                EXPECT_LE(most, 4e6);
            }
        }
    }
}

// Extracting pictures gives every picture the page draws from an image,
// as many as pdfimages lists (soft masks aside), each at least as large as
// the smaller picture: two white pictures in ICC colour with soft masks
// (drawn alone over white they left nothing, and the item was done with an
// empty folder), and two pictures beside 41 squares filled with a pattern
// whose cell is a picture (before: 84 slivers of the cell as well).
TEST(Driver, ExtractedPicturesAreThoseThePageDraws)
{
    for (const char* pdf : {"maskedpictures", "hatch"}) {
        SCOPED_TRACE(pdf);
        const TempDir out;
        int status = -1;
        const std::string log =
            Driver("--protocol --type 4 --extract --dest " + Quote(out.path().string()) + " " + Quote(Pdf(pdf)),
                   &status);
        ASSERT_EQ(status, 0) << log;
        std::size_t listed = 0;
        for (const std::string& line : Lines(testutil::Run("pdfimages -list " + Quote(Pdf(pdf))))) {
            std::istringstream in(line);
            std::string page, num, type;
            listed += (in >> page >> num >> type) && type == "image";
        }
        std::size_t extracted = 0;
        for (const auto& e : fs::recursive_directory_iterator(out.path())) {
            if (!e.is_regular_file())
                continue;
            ++extracted;
            int w = 0, h = 0;
            ASSERT_TRUE(testutil::JpegSize(e.path(), w, h)) << e.path();
            EXPECT_GE(w, 40) << e.path();
            EXPECT_GE(h, 30) << e.path();
        }
        EXPECT_EQ(listed, 2u);
        EXPECT_EQ(extracted, listed);
    }
}

// An inline picture that fits is decoded and drawn as ever, between the
// lines around it: red in the middle of its place on the page picture.
TEST(Driver, InlinePictureThatFitsIsDrawnBetweenItsLines)
{
    for (const char* type : {"3", "4"}) {
        SCOPED_TRACE(std::string("type ") + type);
        const TempDir out;
        int status = -1;
        const std::string log = Driver(std::string("--protocol --type ") + type + " --dest " +
                                           Quote(out.path().string()) + " " + Quote(Pdf("inlinepicture")),
                                       &status);
        ASSERT_EQ(status, 0) << log;
        const std::string text = OutputText(out.path());
        EXPECT_NE(text.find("Alineabovethepicture."), std::string::npos) << text;
        EXPECT_NE(text.find("Alinebelowthepicture."), std::string::npos) << text;
        if (std::string(type) != "4")
            continue;
        // The picture fills 72..272 x 450..600 points of a 612 x 792 page;
        // its middle, and a point of blank page below it.
        const std::string colours = testutil::Run(
            "/usr/bin/python3 -c \"import sys; from PIL import Image; "
            "im = Image.open(sys.argv[1]).convert('RGB'); w, h = im.size; "
            "print(*im.getpixel((w * 172 // 612, h * 267 // 792)), *im.getpixel((w * 172 // 612, h * 412 // 792)))\" " +
            Quote((out.path() / "inlinepicture.jpg").string()));
        std::istringstream in(colours);
        int r = 0, g = 0, b = 0, r2 = 0, g2 = 0, b2 = 0;
        ASSERT_TRUE(in >> r >> g >> b >> r2 >> g2 >> b2) << colours;
        EXPECT_GT(r, 230);
        EXPECT_LT(g, 30);
        EXPECT_LT(b, 30);
        EXPECT_GT(std::min({r2, g2, b2}), 230);
    }
}

// A JBIG2 picture (MMR coded, as scanners write them) is extracted with the
// pixels poppler decodes from it.
TEST(Driver, Jbig2PictureIsExtractedAsPopplerDecodesIt)
{
    const TempDir out;
    int status = -1;
    const std::string log = testutil::Run(std::string(TRANCEL_RUN) + " --protocol --type 4 --extract --dest " +
                                    Quote(out.path().string()) + " " + Quote(Pdf("jbig2")) + " 2>&1",
                                &status);
    ASSERT_EQ(status, 0) << log;
    const fs::path picture = out.path() / "jbig2" / "Page1_1.jpg";
    ASSERT_TRUE(fs::exists(picture)) << log;
    testutil::Run("pdfimages -png " + Quote(Pdf("jbig2")) + " " + Quote((out.path() / "ref").string()),
        &status);
    ASSERT_EQ(status, 0);
    // compare prints the count of pixels that differ by more than the
    // JPEG's loss (on standard error).
    const std::string differ = testutil::Run("compare -metric AE -fuzz 25% " + Quote(picture.string()) + " " +
                                       Quote((out.path() / "ref-000.png").string()) + " null: 2>&1",
                                   &status);
    EXPECT_EQ(differ, "0") << differ;
}
