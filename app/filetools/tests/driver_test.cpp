// The driver filetools-run and the edge cutter podofobox from the shell, as
// the benchmark, the checks and the desktop program use them.
#include "fixtures.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>

namespace {

std::string RunTool(const std::string& args, int& status)
{
    return testutil::Run(std::string(FILETOOLS_RUN) + " " + args + " 2>/dev/null", &status);
}

TEST(Driver, CountsWithTheCounterOrTheParser)
{
    int status = -1;
    const std::string out = RunTool(
        "--count " + testutil::Quote(fixtures::Path("five.pdf")) + " " +
            testutil::Quote(fixtures::Path("catalog_in_objstm.pdf")),
        status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("5 counter " + fixtures::Path("five.pdf") + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("2 parser " + fixtures::Path("catalog_in_objstm.pdf") + "\n"),
              std::string::npos)
        << out;
}

TEST(Driver, FailsForAFileNoReaderCanCount)
{
    testutil::TempDir tmp;
    testutil::WriteFile(tmp.path() / "notes.pdf", "plain text, not a PDF\n");
    int status = -1;
    const std::string out = RunTool(
        "--count " + testutil::Quote((tmp.path() / "notes.pdf").string()) + " " +
            testutil::Quote(fixtures::Path("classic.pdf")),
        status);
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find("-1 none "), std::string::npos) << out;
    EXPECT_NE(out.find("3 counter "), std::string::npos) << out;
}

// --merge prints only protocol lines on standard output (PoDoFo's warnings
// go to standard error; a source left out is named on a "failed" line and
// makes the status 3), never replaces a file, and fails with nothing written
// when no page can be placed.
TEST(Driver, MergesWithProtocolLinesOnly)
{
    testutil::TempDir tmp;
    const std::string dest = (tmp.path() / "out.pdf").string();
    testutil::WriteFile(dest, "an existing file");
    const std::string files = testutil::Quote(fixtures::Path("five.pdf")) + " " +
                              testutil::Quote(fixtures::Path("enc_r4.pdf")) + " " +
                              testutil::Quote(fixtures::Path("classic.pdf"));
    int status = -1;
    const std::string out =
        RunTool("--merge --per-sheet 2 --paper A4 --range 1-2 --dest " + testutil::Quote(dest) + " " + files,
                status);
    EXPECT_EQ(status, 3) << out;
    EXPECT_NE(out.find("failed 1 " + fixtures::Path("enc_r4.pdf") + ": it needs a password\n"), std::string::npos)
        << out;
    const std::regex line(R"((\d+ 1226 \d+|failed \d+ .*|result .*))");
    std::istringstream lines(out);
    std::string l, last;
    while (std::getline(lines, l)) {
        EXPECT_TRUE(std::regex_match(l, line)) << l;
        last = l;
    }
    const std::string written = (tmp.path() / "out(1).pdf").string();
    EXPECT_EQ(last, "result " + written);
    EXPECT_EQ(testutil::ReadFile(dest), "an existing file");
    EXPECT_EQ(fixtures::QpdfPages(written), 2);

    RunTool("--merge --range 7-9 --dest " + testutil::Quote(dest) + " " + files, status);
    EXPECT_NE(status, 0);
    EXPECT_FALSE(std::filesystem::exists(tmp.path() / "out(2).pdf"));
}

TEST(Driver, ListsItsCommands)
{
    int status = -1;
    const std::string out = RunTool("--help", status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("--count"), std::string::npos);
    EXPECT_NE(out.find("--merge"), std::string::npos);
    RunTool("--frobnicate", status);
    EXPECT_NE(status, 0);
}

// Cut edges are named as the page is shown: cutting 20% off the top of a
// page with any /Rotate takes the top fifth of what a viewer shows, so the
// label in the middle of each page of the fixture moves up, and the shown
// height loses a fifth.
TEST(EdgeCutter, CutsThePageAsShown)
{
    testutil::TempDir tmp;
    struct Cut {
        const char* name;
        const char* args; // left bottom right top
        double labelFromTop; // of the shown height after the cut
        double width, height; // of the shown size before it
    };
    const Cut cuts[] = {
        {"top", "0 0 0 20", 0.375, 1, 0.8},
        {"bottom", "0 20 0 0", 0.625, 1, 0.8},
        {"left", "20 0 0 0", 0.5, 0.8, 1},
    };
    for (const Cut& c : cuts) {
        const std::filesystem::path out = tmp.path() / (std::string(c.name) + ".pdf");
        int status = -1;
        testutil::Run(std::string(PODOFOBOX) + " " + testutil::Quote(fixtures::Path("rotations.pdf")) +
                          " " + testutil::Quote(out.string()) + " media " + c.args + " 2>&1",
                      &status);
        ASSERT_EQ(status, 0) << c.name;
        // Pages 1 to 4: a 612 x 792 box with /Rotate 0, 90, 180, 270; MuPDF
        // gives the shown size and the label's line (each page's first).
        const std::string stext = testutil::Run("mutool draw -F stext -o - " +
                                                testutil::Quote(out.string()) + " 1-4 2>/dev/null");
        static const std::regex page(R"re(<page [^>]*width="([\d.]+)" height="([\d.]+)">\s*<block[^>]*>\s*<line bbox="[\d.]+ ([\d.]+))re");
        std::vector<std::pair<double, double>> sizes;
        std::vector<double> middles;
        for (std::sregex_iterator it(stext.begin(), stext.end(), page), end; it != end; ++it) {
            sizes.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
            middles.push_back(std::stod((*it)[3]));
        }
        ASSERT_EQ(sizes.size(), 4u) << c.name;
        ASSERT_EQ(middles.size(), 4u) << c.name;
        for (std::size_t k = 0; k < 4; ++k) {
            const bool sideways = k % 2 == 1;
            const double w = sideways ? 792 : 612, h = sideways ? 612 : 792;
            EXPECT_NEAR(sizes[k].first, w * c.width, 1) << c.name << " page " << k + 1;
            EXPECT_NEAR(sizes[k].second, h * c.height, 1) << c.name << " page " << k + 1;
            // The label's baseline sits at the page's middle as shown.
            EXPECT_NEAR(middles[k] / sizes[k].second, c.labelFromTop, 0.05)
                << c.name << " page " << k + 1;
        }
        int check = -1;
        testutil::Run("qpdf --check " + testutil::Quote(out.string()) + " >/dev/null 2>&1", &check);
        EXPECT_EQ(check, 0) << c.name;
    }
}

// A hybrid file (a classic table that marks page 1's resources free, and a
// cross-reference stream that places them in an object stream) keeps page
// 1's font: poppler reads both labels without a complaint, qpdf finds no
// damage, and each object number is written once, none of them the
// source's cross-reference or object streams.
TEST(EdgeCutter, KeepsTheObjectsOfAHybridFile)
{
    testutil::TempDir tmp;
    const std::filesystem::path out = tmp.path() / "cut.pdf";
    int status = -1;
    const std::string cut = testutil::Run(std::string(PODOFOBOX) + " " +
                                              testutil::Quote(fixtures::Path("hybrid.pdf")) + " " +
                                              testutil::Quote(out.string()) + " media 10 10 10 10 2>&1",
                                          &status);
    ASSERT_EQ(status, 0) << cut;
    const std::string check = testutil::Run("qpdf --check " + testutil::Quote(out.string()) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
    EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
    const std::string text = testutil::Run("pdftotext " + testutil::Quote(out.string()) + " - 2>&1", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(text, "Page 1\n\n\fPage 2\n\n\f");
    const std::string bytes = testutil::ReadFile(out);
    static const std::regex header(R"((?:^|\n)(\d+) \d+ obj)");
    std::set<std::string> numbers;
    for (std::sregex_iterator it(bytes.begin(), bytes.end(), header), end; it != end; ++it)
        EXPECT_TRUE(numbers.insert((*it)[1]).second) << "object " << (*it)[1] << " written twice";
    EXPECT_EQ(bytes.find("/ObjStm"), std::string::npos);
    EXPECT_EQ(bytes.find("/XRef"), std::string::npos);
}

} // namespace
