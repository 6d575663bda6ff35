// The page converter pdf2swf from the shell, its output read by
// python3-yaswfp and its pictures compared with poppler's pdftoppm: the
// file's head, one frame a page, the first page's picture, clean failures,
// and every corpus file.
#include "fixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// What yaswfp reads in the SWF (with a PDF and a page: and how that page's
// bitmap compares with pdftoppm's picture of it).
std::map<std::string, std::string> ReadSwf(const fs::path& swf, const std::string& comparePdf = "",
                                           int page = 0)
{
    std::string args = testutil::Quote(swf.string());
    if (!comparePdf.empty())
        args += " " + testutil::Quote(comparePdf) + " " + std::to_string(page);
    return fixtures::SwfPages(args);
}

// Held while the converter in the program's tool folder runs: the desktop
// program's tests set it aside for a stand-in under the same lock, taken
// exclusively.
class ToolFolderShared {
public:
    ToolFolderShared()
    {
        const fs::path lock = fs::path(PDF2SWF).parent_path() / ".swf-tests.lock";
        fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ >= 0)
            ::flock(fd_, LOCK_SH);
    }
    ~ToolFolderShared()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    ToolFolderShared(const ToolFolderShared&) = delete;
    ToolFolderShared& operator=(const ToolFolderShared&) = delete;

private:
    int fd_ = -1;
};

struct Result {
    int status = -1;
    std::string err;
};

Result Convert(const std::string& args)
{
    Result r;
    const ToolFolderShared lock;
    testutil::TempDir scratch;
    const fs::path errFile = scratch.path() / "err";
    testutil::Run(std::string(PDF2SWF) + " " + args + " 2>" + testutil::Quote(errFile.string()), &r.status);
    r.err = testutil::ReadFile(errFile);
    return r;
}

std::string Q(const fs::path& p)
{
    return testutil::Quote(p.string());
}

// Nothing but `keep` in the folder (no output, no temporary file).
void ExpectOnly(const fs::path& dir, const std::vector<std::string>& keep)
{
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        EXPECT_NE(std::find(keep.begin(), keep.end(), name), keep.end()) << "left behind: " << name;
    }
}

class Pdf2Swf : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testutil::MakePdfFixtures(tmp_.path(), "swfpages truncated"));
    }
    testutil::TempDir tmp_;
};

// Three pages of text, a picture and drawings: a compressed SWF of version 9
// or later, the stage the first page's size in twips, one frame and one
// bitmap a page, and page 1 as pdftoppm draws it.
TEST_F(Pdf2Swf, WritesOneFrameAPageThatLooksLikeThePage)
{
    const fs::path pdf = tmp_.path() / "swfpages.pdf";
    const fs::path swf = tmp_.path() / "out.swf";
    // The command line exactly as the desktop program gives it.
    const Result r = Convert(Q(pdf) + " -o " + Q(swf) + " -T 9 -f");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    auto facts = ReadSwf(swf, pdf.string(), 1);
    EXPECT_EQ(facts["signature"], "CWS");
    EXPECT_GE(std::atoi(facts["version"].c_str()), 9);
    // A4: 595.276 x 841.89 points.
    EXPECT_EQ(facts["frame"], "0 11906 0 16838");
    EXPECT_EQ(facts["framecount"], "3");
    EXPECT_EQ(facts["showframes"], "3");
    EXPECT_EQ(facts["bitmaps"], "3");
    // About 2 pixels a point.
    int w = 0, h = 0;
    std::istringstream(facts["size"]) >> w >> h;
    EXPECT_NEAR(w, 1191, 2);
    EXPECT_NEAR(h, 1684, 2);
    double red = 99, green = 99, blue = 99;
    std::istringstream(facts["diff"]) >> red >> green >> blue;
    EXPECT_LT(red, 10.0) << facts["diff"];
    EXPECT_LT(green, 10.0) << facts["diff"];
    EXPECT_LT(blue, 10.0) << facts["diff"];

    // The landscape third page is drawn too, inside the portrait stage.
    facts = ReadSwf(swf, pdf.string(), 3);
    std::istringstream(facts["diff"]) >> red >> green >> blue;
    EXPECT_LT(red + green + blue, 30.0) << facts["diff"];
}

// Pages whose sides pass 3,276.75 points (65,536 twips, more than one edge
// of a shape reaches): an A0 page and a 4000 x 400 point banner. The
// stage is the page, its shape reads back whole and its bitmap is the page
// as pdftoppm draws it.
TEST_F(Pdf2Swf, DrawsPagesLargerThanOneEdgeReaches)
{
    ASSERT_TRUE(testutil::MakePdfFixtures(tmp_.path(), "a0page bannerpage"));
    for (const auto& [name, frame] : {std::pair<std::string, std::string>{"a0page", "0 47680 0 67400"},
                                      {"bannerpage", "0 80000 0 8000"}}) {
        SCOPED_TRACE(name);
        const fs::path pdf = tmp_.path() / (name + ".pdf");
        const fs::path swf = tmp_.path() / (name + ".swf");
        const Result r = Convert(Q(pdf) + " -o " + Q(swf) + " -T 9 -f");
        ASSERT_EQ(r.status, 0) << r.err;
        auto facts = ReadSwf(swf, pdf.string(), 1);
        EXPECT_EQ(facts["frame"], frame);
        EXPECT_EQ(facts["shape"], frame);
        EXPECT_EQ(facts["outlines"], "1");
        double red = 99, green = 99, blue = 99;
        std::istringstream(facts["diff"]) >> red >> green >> blue;
        EXPECT_LT(red + green + blue, 30.0) << facts["diff"];
    }
}

// Pages written into the kids of the page tree's root, as other readers
// draw them: the first page's box is the stage, the second page (no box
// anywhere) is drawn at Letter size.
TEST_F(Pdf2Swf, ReadsPagesWrittenIntoTheirParentsKids)
{
    ASSERT_TRUE(testutil::MakePdfFixtures(tmp_.path(), "directkids"));
    const fs::path swf = tmp_.path() / "direct.swf";
    const Result r = Convert(Q(tmp_.path() / "directkids.pdf") + " -o " + Q(swf) + " -T 9 -f");
    ASSERT_EQ(r.status, 0) << r.err;
    auto facts = ReadSwf(swf);
    EXPECT_EQ(facts["frame"], "0 8000 0 6000");
    EXPECT_EQ(facts["framecount"], "2");
    EXPECT_EQ(facts["bitmaps"], "2");
    EXPECT_EQ(facts["outlines"], "2");
}

// The other attempts' flags, unknown flags and a password are accepted; an
// encrypted file converts with its password.
TEST_F(Pdf2Swf, AcceptsEveryAttemptsFlagsAndAPassword)
{
    const fs::path pdf = fixtures::Path("enc_r4.pdf");
    for (const char* flags : {"-O 1 -T 9 -f", "-O 2 -T 9 -f", "-z -s zoom=2 -T 9 -f"}) {
        SCOPED_TRACE(flags);
        const fs::path swf = tmp_.path() / "enc.swf";
        fs::remove(swf);
        const Result r = Convert(Q(pdf) + " -o " + Q(swf) + " -P user " + flags);
        ASSERT_EQ(r.status, 0) << r.err;
        auto facts = ReadSwf(swf);
        EXPECT_EQ(facts["framecount"], std::to_string(fixtures::QpdfPages(pdf.string(), "user")));
        EXPECT_EQ(facts["showframes"], facts["framecount"]);
    }
}

// A wrong or missing password, a damaged file, a folder that cannot be
// written and a bad command line: a non-zero status, one line on standard
// error that says which, and no file.
TEST_F(Pdf2Swf, FailsCleanlyWithOneLine)
{
    const fs::path out = tmp_.path() / "out";
    fs::create_directories(out);
    const fs::path locked = tmp_.path() / "locked";
    fs::create_directories(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    const bool root = ::geteuid() == 0; // root writes anywhere
    const std::string enc = Q(fixtures::Path("enc_r4.pdf"));
    const std::string good = Q(tmp_.path() / "swfpages.pdf");
    struct Case {
        std::string args;
        std::string says;
        fs::path dir;
    } cases[] = {
        {enc + " -o " + Q(out / "a.swf") + " -P wrong -T 9 -f", "wrong password", out},
        {enc + " -o " + Q(out / "a.swf") + " -T 9 -f", "needs a password", out},
        {Q(tmp_.path() / "truncated.pdf") + " -o " + Q(out / "a.swf") + " -T 9 -f", "", out},
        {Q(fixtures::Path("missing.pdf")) + " -o " + Q(out / "a.swf"), "missing.pdf", out},
        {good + " -o " + Q(locked / "a.swf") + " -T 9 -f", "cannot write", locked},
        {good + " -T 9 -f", "usage", out},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        if (root && c.dir == locked)
            continue;
        const Result r = Convert(c.args);
        // The truncated file may be repaired well enough to convert.
        if (c.says.empty() && r.status == 0) {
            EXPECT_EQ(ReadSwf(out / "a.swf")["framecount"], ReadSwf(out / "a.swf")["showframes"]);
            fs::remove(out / "a.swf");
            continue;
        }
        EXPECT_NE(r.status, 0);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        ExpectOnly(c.dir, {});
    }
    fs::permissions(locked, fs::perms::owner_all);
}

// Every corpus file gives an SWF with one frame a page (qpdf's count, or
// the corpus index's for files qpdf cannot count) or fails leaving nothing.
// One case a corpus file.
class Pdf2SwfCorpus : public ::testing::TestWithParam<fs::path> {};

TEST_P(Pdf2SwfCorpus, OneFrameAPageOrACleanFailure)
{
    const fs::path pdf = GetParam();
    if (pdf.empty())
        GTEST_SKIP() << "no corpus";
    testutil::TempDir tmp;
    const fs::path swf = tmp.path() / "out.swf";
    const Result r = Convert(Q(pdf) + " -o " + Q(swf) + " -T 9 -f");
    if (r.status != 0) {
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        ExpectOnly(tmp.path(), {});
        // Only a file that needs a password or has no page that qpdf
        // finds may fail.
        EXPECT_TRUE(r.err.find("password") != std::string::npos || fixtures::QpdfPages(pdf.string()) <= 0)
            << r.err;
        return;
    }
    int pages = fixtures::QpdfPages(pdf.string());
    if (pages <= 0)
        pages = fixtures::CorpusIndexPages(pdf);
    const auto facts = ReadSwf(swf);
    ASSERT_FALSE(facts.empty());
    EXPECT_EQ(facts.at("framecount"), std::to_string(pages));
    EXPECT_EQ(facts.at("showframes"), std::to_string(pages));
}

INSTANTIATE_TEST_SUITE_P(Corpus, Pdf2SwfCorpus, ::testing::ValuesIn(testutil::CorpusCases()),
                         testutil::CorpusCaseName);

} // namespace
