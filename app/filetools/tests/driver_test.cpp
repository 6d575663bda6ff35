// The driver filetools-run and the edge cutter podofobox from the shell, as
// the benchmark, the checks and the desktop program use them.
#include "fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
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

namespace {

// Runs the cutter on `source` into `out` with the cuts `args`; its standard
// error in `log`.
int Cut(const std::string& source, const std::filesystem::path& out, const std::string& args, std::string& log)
{
    int status = -1;
    log = testutil::Run(std::string(PODOFOBOX) + " " + testutil::Quote(source) + " " +
                            testutil::Quote(out.string()) + " media " + args + " 2>&1",
                        &status);
    return status;
}

// qpdf finds nothing to say about `file` (status 0, no warning).
void ExpectQpdfClean(const std::filesystem::path& file, const std::string& password = "")
{
    int status = -1;
    const std::string pw = password.empty() ? "" : " --password=" + testutil::Quote(password);
    const std::string check = testutil::Run("qpdf" + pw + " --check " + testutil::Quote(file.string()) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
    EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
}

} // namespace

// The box cut is the one a viewer shows: a 142 x 51 crop box within the
// media box loses a tenth of each side (113.6 x 40.8), a crop box reaching
// outside the media box and one wholly outside it cut the media box; no
// page ends without area, and every label stays.
TEST(EdgeCutter, CutsTheBoxAViewerShows)
{
    testutil::TempDir tmp;
    const std::filesystem::path out = tmp.path() / "cut.pdf";
    std::string log;
    ASSERT_EQ(Cut(fixtures::Path("crop_boxes.pdf"), out, "10 10 10 10", log), 0) << log;
    ExpectQpdfClean(out);
    const std::string info = testutil::Run("pdfinfo -f 1 -l 3 " + testutil::Quote(out.string()) + " 2>&1");
    static const std::regex size(R"(Page +\d+ size: +([\d.]+) x ([\d.]+) pts)");
    std::vector<std::pair<double, double>> sizes;
    for (std::sregex_iterator it(info.begin(), info.end(), size), end; it != end; ++it)
        sizes.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
    const std::vector<std::pair<double, double>> expected = {{113.6, 40.8}, {489.6, 633.6}, {489.6, 633.6}};
    ASSERT_EQ(sizes.size(), expected.size()) << info;
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        EXPECT_NEAR(sizes[k].first, expected[k].first, 0.5) << "page " << k + 1;
        EXPECT_NEAR(sizes[k].second, expected[k].second, 0.5) << "page " << k + 1;
    }
    EXPECT_EQ(testutil::Run("pdftotext " + testutil::Quote(out.string()) + " - 2>/dev/null"),
              "Page 1\n\n\fPage 2\n\n\fPage 3\n\n\f");
}

// Files the cutter must read as qpdf reads them: damaged tables, a /Prev
// loop, a stream /Length that is wrong, a hybrid file, a /Count that lies
// far above the pages and one page named 30,000 times. Each gives the
// pages qpdf finds (its count of the source would believe the /Count),
// the first three with the words of qpdf's own copy, in an output qpdf
// finds sound.
struct CutRead {
    const char* name;
    int pages;
};

class EdgeCutterReads : public testing::TestWithParam<CutRead> {};

TEST_P(EdgeCutterReads, WhatQpdfReads)
{
    constexpr int kPagesCompared = 3;
    testutil::TempDir tmp;
    const std::string source = fixtures::Path(GetParam().name);
    const std::filesystem::path out = tmp.path() / "cut.pdf";
    std::string log;
    ASSERT_EQ(Cut(source, out, "5 5 5 5", log), 0) << log;
    EXPECT_LT(log.size(), 10000u) << "the cutter's log runs on";
    ExpectQpdfClean(out);
    EXPECT_EQ(fixtures::QpdfPages(out.string()), GetParam().pages);
    const std::filesystem::path reference = tmp.path() / "qpdf.pdf";
    int status = -1;
    testutil::Run("qpdf --empty --pages " + testutil::Quote(source) + " 1-" +
                      std::to_string(std::min(kPagesCompared, GetParam().pages)) + " -- " +
                      testutil::Quote(reference.string()) + " >/dev/null 2>&1",
                  &status);
    ASSERT_TRUE(status == 0 || status == 3);
    EXPECT_EQ(fixtures::PageWords(out, kPagesCompared), fixtures::PageWords(reference));
}

INSTANTIATE_TEST_SUITE_P(Files, EdgeCutterReads,
                         testing::Values(CutRead{"xref_short_entries.pdf", 3}, CutRead{"xref_shifted.pdf", 3},
                                         CutRead{"xref_missing.pdf", 3}, CutRead{"prev_loop.pdf", 3},
                                         CutRead{"wrong_lengths.pdf", 3}, CutRead{"hybrid.pdf", 2},
                                         CutRead{"count_huge.pdf", 2}, CutRead{"repeated_30000.pdf", 30000}),
                         [](const testing::TestParamInfo<CutRead>& info) {
                             const std::string name = info.param.name;
                             return name.substr(0, name.find('.'));
                         });

// An encrypted file that opens without a password gives a cut copy that
// does too, with the same permissions and no password that lifts them
// (the empty password is not the owner password).
TEST(EdgeCutter, KeepsTheProtectionOfAFileAnyoneOpens)
{
    testutil::TempDir tmp;
    for (const char* revision : {"r2", "r3", "r4", "r5", "r6"}) {
        SCOPED_TRACE(revision);
        const std::string source = fixtures::Path(std::string("open_") + revision + ".pdf");
        const std::filesystem::path out = tmp.path() / (std::string(revision) + ".pdf");
        std::string log;
        ASSERT_EQ(Cut(source, out, "10 0 10 0", log), 0) << log;
        ExpectQpdfClean(out);
        EXPECT_EQ(fixtures::QpdfPages(out.string()), 3);
        auto permissions = [](const std::string& file) {
            const std::string shown = testutil::Run("qpdf --show-encryption " + testutil::Quote(file) + " 2>&1");
            const std::size_t at = shown.find("P = ");
            return at == std::string::npos ? std::string("none") : shown.substr(at, shown.find('\n', at) - at);
        };
        EXPECT_EQ(permissions(out.string()), permissions(source));
        const std::string shown = testutil::Run("qpdf --show-encryption " + testutil::Quote(out.string()) + " 2>&1");
        EXPECT_NE(shown.find("Supplied password is user password"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("Supplied password is owner password"), std::string::npos) << shown;
        EXPECT_EQ(testutil::Run("pdftotext " + testutil::Quote(out.string()) + " - 2>/dev/null"),
                  "Page 1\n\n\fPage 2\n\n\fPage 3\n\n\f");
    }
}

// A file the cutter cannot read fails with status 2, names the file and
// what could not be read, and writes nothing.
TEST(EdgeCutter, FailsWithTheReasonForAFileItCannotRead)
{
    testutil::TempDir tmp;
    testutil::WriteFile(tmp.path() / "notes.pdf", "plain text, not a PDF\n");
    struct Case {
        std::string source;
        const char* said;
    };
    const Case cases[] = {{(tmp.path() / "notes.pdf").string(), ": damaged, it cannot be read"},
                          {fixtures::Path("enc_r4.pdf"), ": it needs a password"},
                          {(tmp.path() / "missing.pdf").string(), ": the file cannot be read"}};
    for (const Case& c : cases) {
        const std::filesystem::path out = tmp.path() / "cut.pdf";
        std::string log;
        EXPECT_EQ(Cut(c.source, out, "10 10 10 10", log), 2) << c.source;
        EXPECT_NE(log.find(c.source + c.said), std::string::npos) << log;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.source;
    }
}
