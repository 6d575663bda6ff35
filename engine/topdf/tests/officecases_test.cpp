// Office 2007 files that hold what real documents hold, made into PDF by
// the driver and by LibreOffice: every word of LibreOffice's PDF is in
// ours (numbers as LibreOffice rounds them for their cells, or as stored),
// and what each case is about shows as it should.
#include "engine/topdf/tests/topdftestutil.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

namespace {

using namespace topdftest;
namespace fs = std::filesystem;

std::vector<std::string> Words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

bool ReadNumber(const std::string& word, double& value)
{
    const char* end = word.data() + word.size();
    const auto parsed = std::from_chars(word.data(), end, value);
    return parsed.ec == std::errc() && parsed.ptr == end;
}

// How many significant digits a number is written with ("1.23E+11": 3).
int SignificantDigits(const std::string& word)
{
    int digits = 0;
    bool leading = true;
    for (char c : word) {
        if (c == 'E' || c == 'e')
            break;
        if (c < '0' || c > '9')
            continue;
        if (leading && c == '0')
            continue;
        leading = false;
        ++digits;
    }
    return std::max(digits, 1);
}

// Whether `ours` shows a number that LibreOffice's `shown` rounds.
bool ShowsNumber(const std::vector<std::string>& ours, const std::string& shown)
{
    double expected = 0;
    if (!ReadNumber(shown, expected))
        return false;
    const double tolerance = std::fabs(expected) * 0.5 * std::pow(10.0, 1 - SignificantDigits(shown)) + 1e-300;
    for (const std::string& word : ours) {
        double value = 0;
        if (ReadNumber(word, value) && std::fabs(value - expected) <= tolerance * 1.000001)
            return true;
    }
    return false;
}

// A page drawn in grey at 72 pixels an inch: one pixel a point.
struct GreyPage {
    int width = 0, height = 0;
    std::string pixels;

    int at(int x, int y) const
    {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return static_cast<unsigned char>(pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]);
    }
};

GreyPage DrawPage(const std::string& pdf, int page, const fs::path& dir)
{
    GreyPage g;
    const fs::path stem = dir / ("page" + std::to_string(page));
    Shell("pdftoppm -r 72 -gray -singlefile -f " + std::to_string(page) + " -l " + std::to_string(page) + " " +
          Quote(pdf) + " " + Quote(stem.string()));
    const std::string pgm = testutil::ReadFile(stem.string() + ".pgm");
    std::istringstream in(pgm);
    std::string magic;
    int maxValue = 0;
    in >> magic >> g.width >> g.height >> maxValue;
    in.get();
    if (magic != "P5" || g.width <= 0 || g.height <= 0 || maxValue != 255)
        return GreyPage{};
    g.pixels = pgm.substr(static_cast<std::size_t>(in.tellg()));
    if (g.pixels.size() < std::size_t(g.width) * std::size_t(g.height))
        return GreyPage{};
    return g;
}

// The words of the PDF that cannot be seen: those whose box holds no
// pixel that stands out from the rest of it (text in the colour of what
// lies under it).
std::string InvisibleWords(const std::string& pdf, const fs::path& dir)
{
    const std::string boxes = Shell("pdftotext -bbox " + Quote(pdf) + " -");
    const std::regex word("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
    std::string invisible;
    int page = 0;
    GreyPage grey;
    std::size_t at = 0;
    while (true) {
        const std::size_t nextPage = boxes.find("<page ", at);
        const std::size_t nextWord = boxes.find("<word ", at);
        if (nextWord == std::string::npos)
            break;
        if (nextPage != std::string::npos && nextPage < nextWord) {
            grey = DrawPage(pdf, ++page, dir);
            at = nextPage + 1;
            continue;
        }
        std::smatch m;
        const std::string rest = boxes.substr(nextWord, 400);
        at = nextWord + 1;
        if (!std::regex_search(rest, m, word) || grey.width == 0)
            continue;
        int lowest = 255, highest = 0;
        for (int y = static_cast<int>(std::stod(m[2])); y <= static_cast<int>(std::stod(m[4])); ++y) {
            for (int x = static_cast<int>(std::stod(m[1])); x <= static_cast<int>(std::stod(m[3])); ++x) {
                lowest = std::min(lowest, grey.at(x, y));
                highest = std::max(highest, grey.at(x, y));
            }
        }
        if (highest - lowest < 48)
            invisible += " \"" + m[5].str() + "\" (page " + std::to_string(page) + ")";
    }
    return invisible;
}

struct OfficeCase {
    const char* file;      // a case of make_office_cases.py
    int comparedPages;     // LibreOffice's pages whose words must be in ours
    std::vector<std::string> shown;    // texts our PDF holds (pdftotext -raw)
    std::vector<std::string> absent;   // texts it does not hold
};

void PrintTo(const OfficeCase& c, std::ostream* os)
{
    *os << c.file;
}

class OfficeAgainstLibreOffice : public testing::TestWithParam<OfficeCase> {};

TEST_P(OfficeAgainstLibreOffice, EveryWordOfLibreOfficeIsInOurPdf)
{
    const OfficeCase& c = GetParam();
    testutil::TempDir dir;
    const fs::path source = dir.path() / c.file;
    int status = -1;
    const std::string made = Shell("/usr/bin/python3 " +
                                       Quote(std::string(TRANCEL_SOURCE_DIR) + "/engine/topdf/tests/make_office_cases.py") +
                                       " " + c.file + " " + Quote(source.string()) + " 2>&1",
                                   &status);
    ASSERT_EQ(status, 0) << made;
    const fs::path out = dir.path() / "out";
    const fs::path lo = dir.path() / "lo";
    fs::create_directories(out);
    const std::string log = Shell(TRANCEL_BINARY_DIR "/bin/trancel-run --to-pdf --dest " + Quote(out.string()) + " " +
                                      Quote(source.string()) + " 2>&1",
                                  &status);
    ASSERT_EQ(status, 0) << log;
    const std::string ours = (out / (source.stem().string() + ".pdf")).string();
    EXPECT_EQ(QpdfProblems(ours), "");
    Shell("timeout 300 soffice -env:UserInstallation=file://" + (dir.path() / "profile").string() +
              " --headless --norestore --convert-to pdf --outdir " + Quote(lo.string()) + " " + Quote(source.string()) +
              " >/dev/null 2>&1",
          &status);
    const std::string theirs = (lo / (source.stem().string() + ".pdf")).string();
    ASSERT_TRUE(fs::exists(theirs)) << "LibreOffice made no PDF of " << c.file;

    const std::string ourText = PdfText(ours, "-raw");
    const std::vector<std::string> ourWords = Words(ourText);
    const std::set<std::string> ourSet(ourWords.begin(), ourWords.end());
    const std::string theirText = PdfText(theirs, "-raw -f 1 -l " + std::to_string(c.comparedPages));
    std::string missing;
    for (const std::string& word : Words(theirText)) {
        if (!ourSet.count(word) && !ShowsNumber(ourWords, word))
            missing += " \"" + word + "\"";
    }
    EXPECT_EQ(missing, "") << "LibreOffice:\n" << theirText << "\nours:\n" << ourText;
    EXPECT_EQ(InvisibleWords(ours, dir.path()), "");
    for (const std::string& text : c.shown)
        EXPECT_NE(ourText.find(text), std::string::npos) << "\"" << text << "\" missing in:\n" << ourText;
    for (const std::string& text : c.absent)
        EXPECT_EQ(ourText.find(text), std::string::npos) << "\"" << text << "\" shows in:\n" << ourText;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OfficeAgainstLibreOffice,
    testing::Values(
        // Numbers whole and as spreadsheets keep them, texts over empty
        // cells, every run of an inline string; a number without room
        // shows "###", a text is cut where the next cell holds something.
        OfficeCase{"cells.xlsx",
                   1,
                   {"123456789012", "-98765432.1", "3E-104", "\n0.3\n", "2nd row 2nd column", "efgh", "### B2 taken",
                    "A long te"},
                   {"1234567\n", "0.300000", "A long text cut here"}},
        // A tab parts the words it stands between.
        OfficeCase{"tabs.docx",
                   1,
                   {"alpha beta", "one two three", "indented", "left stop", "cell tabbed", "after the table"},
                   {"alphabeta", "onetwo", "lefttab"}},
        // A dark deck: backgrounds of the master, of a layout and of the
        // slide itself under light text; scheme colours made darker and
        // paler.
        OfficeCase{"slides.pptx",
                   3,
                   {"Inherited dark background", "Darker teal words", "Paler blue words", "Plain box words",
                    "White words on navy", "Words on the gradient"},
                   {}}),
    [](const testing::TestParamInfo<OfficeCase>& info) {
        std::string name = info.param.file;
        for (char& ch : name)
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

} // namespace
