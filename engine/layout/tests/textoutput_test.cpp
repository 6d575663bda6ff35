// Plain-text output of real PDFs, end to end through convert(): reading order
// on multi-column pages, words compared with pdftotext, non-Latin text,
// control characters, turned text, recognition compared with the tesseract
// command, and every file of the corpus.
#include "engine/layout/entry.h"
#include "engine/layout/utf8.h"
#include "tests/support/corpusfiles.h"
#include "tests/support/testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testutil::Quote;
using testutil::ReadFile;
using testutil::TempDir;

struct Outcome {
    int state = 0;           // last item state reported
    std::string text;        // the output file's content
    std::string path;        // the output file, empty when none
};

struct StateLog {
    int lastState = 0;
};

void OnProgress(void* ctx, int, unsigned message, int value)
{
    if (message == WM_PROGRESS_STATE)
        static_cast<StateLog*>(ctx)->lastState = value;
}

class TextOutput : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        fixtures = std::make_unique<TempDir>();
        const std::string cmd = "/usr/bin/python3 " +
                                Quote(std::string(TRANCEL_SOURCE_DIR) +
                                      "/engine/layout/tests/textfixtures.py") +
                                " " + Quote(fixtures->str()) +
                                " twocol threecol prose intl rotated turnedlines controls scanned hyphens"
                                " wordspace cliptext overprint twice bigtype gutter type3 ocrlayer noheader"
                                " junkheader mathlimits 2>&1";
        int status = -1;
        const std::string out = testutil::Run(cmd, &status);
        ASSERT_EQ(status, 0) << out;
    }
    static void TearDownTestSuite() { fixtures.reset(); }

    static std::string Fixture(const std::string& name)
    {
        return (fixtures->path() / (name + ".pdf")).string();
    }

    // Converts one PDF to text (all pages), or to another output type.
    Outcome Convert(const std::string& pdf, bool ocr = false, int type = 3)
    {
        Basedata_w item;
        item.type = type;
        item.source = utf8::ToWide(pdf);
        item.dest = utf8::ToWide(out.str());
        item.exePath = utf8::ToWide(std::string(TRANCEL_BINARY_DIR) + "/bin");
        item.enableOCR = ocr;
        item.ocrMode = 1;
        std::vector<Basedata_w> items{item};
        StateLog log;
        callback_funcs cb;
        cb.progress = OnProgress;
        convert(items, utf8::ToWide(work.str()), &log, cb);
        Outcome o;
        o.state = log.lastState;
        o.path = utf8::FromWide(items[0].result);
        if (!o.path.empty())
            o.text = ReadFile(o.path);
        return o;
    }

    // The words of mutool's (with `plain`, its words of letters and digits)
    // that a conversion of `pdf` to output `type` kept (see
    // testutil::WordCoverage); `result` is the output file, or for HTML its
    // folder of page files. A failed conversion or count fails the test and
    // counts no word.
    struct Kept {
        int found = 0, total = 0;
        std::string missing;
        fs::path result;
    };
    Kept KeptWords(const fs::path& pdf, int type, bool plain = false, bool mutool = true)
    {
        Kept k;
        const Outcome o = Convert(pdf.string(), false, type);
        EXPECT_EQ(o.state, ITEM_DONE);
        k.result = o.path;
        if (type == 2 && !fs::is_directory(k.result))
            k.result = k.result.parent_path();
        EXPECT_TRUE(o.state == ITEM_DONE &&
                    testutil::WordCoverage(pdf, k.result, k.found, k.total, k.missing, mutool, plain));
        return k;
    }

    // The lines of pdftotext -raw with text each read as a line of the text
    // output (the lines of a paragraph may be joined); returns how many
    // there are (0 when the conversion fails).
    std::size_t KeepsRawLines(const std::string& pdf)
    {
        std::vector<std::string> theirs;
        std::istringstream in(testutil::Run("pdftotext -raw -enc UTF-8 " + Quote(pdf) + " - 2>/dev/null"));
        for (std::string line; std::getline(in, line);)
            if (line.find_first_not_of(" \f") != std::string::npos)
                theirs.push_back(line);
        const Outcome text = Convert(pdf);
        EXPECT_EQ(text.state, ITEM_DONE);
        if (text.state != ITEM_DONE)
            return 0;
        for (const std::string& line : theirs)
            EXPECT_NE(text.text.find(line), std::string::npos) << line << "\nin:\n" << text.text;
        return theirs.size();
    }

    static inline std::unique_ptr<TempDir> fixtures;
    TempDir out;
    TempDir work;
};

std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> out;
    std::string w;
    for (char ch : text) {
        if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\f') {
            if (!w.empty())
                out.push_back(w);
            w.clear();
        } else {
            w.push_back(ch);
        }
    }
    if (!w.empty())
        out.push_back(w);
    return out;
}

// Our output split at the page marks, without them.
std::vector<std::string> Pages(const std::string& text)
{
    std::vector<std::string> pages;
    const std::regex mark("\r\n========[0-9]+========\r\n\r\n");
    std::sregex_token_iterator it(text.begin(), text.end(), mark, -1), end;
    for (; it != end; ++it)
        pages.push_back(*it);
    return pages;
}

bool AsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Lines whose word is broken by a hyphen at the end joined to the next, as
// a reader reads them: "adip-" "iscing" is "adipiscing", "Jean-" "Pierre"
// is "Jean-Pierre".
std::string JoinHyphenatedLines(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '-' && i > 0 && AsciiLetter(text[i - 1]) && i + 2 < text.size() &&
            text[i + 1] == '\n' && AsciiLetter(text[i + 2])) {
            if (!(text[i + 2] >= 'a' && text[i + 2] <= 'z'))
                out.push_back('-');
            ++i;   // the line break
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

// pdftotext -raw, page by page, with words broken at line ends joined.
std::vector<std::string> ReferencePages(const std::string& pdf)
{
    const std::string all = JoinHyphenatedLines(
        testutil::Run("pdftotext -raw -enc UTF-8 " + Quote(pdf) + " - 2>/dev/null"));
    std::vector<std::string> pages;
    std::string cur;
    for (char ch : all) {
        if (ch == '\f') {
            pages.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(ch);
        }
    }
    if (!cur.empty())
        pages.push_back(cur);
    return pages;
}

std::size_t CommonCount(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    std::map<std::string, int> ca;
    for (const auto& w : a)
        ++ca[w];
    std::size_t common = 0;
    for (const auto& w : b) {
        auto it = ca.find(w);
        if (it != ca.end() && it->second > 0) {
            --it->second;
            ++common;
        }
    }
    return common;
}

std::size_t LongestCommonSubsequence(const std::vector<std::string>& a,
                                     const std::vector<std::string>& b)
{
    std::vector<std::size_t> prev(b.size() + 1, 0), cur(b.size() + 1, 0);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            cur[j] = a[i - 1] == b[j - 1] ? prev[j - 1] + 1 : std::max(prev[j], cur[j - 1]);
        }
        std::swap(prev, cur);
    }
    return prev[b.size()];
}

// Positions of the words that begin with `prefix` followed by "w" and a
// number, with their numbers.
std::vector<std::pair<std::size_t, int>> Marked(const std::vector<std::string>& words,
                                                const std::string& prefix)
{
    std::vector<std::pair<std::size_t, int>> out;
    const std::regex re(prefix + "w([0-9]+)");
    std::smatch m;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (std::regex_match(words[i], m, re))
            out.emplace_back(i, std::stoi(m[1]));
    }
    return out;
}

// Each marker's words come in their own order, the markers one after the
// other, all after the title.
void ExpectColumnsInOrder(const std::vector<std::string>& words,
                          const std::vector<std::string>& markers, const std::string& titleWord)
{
    const auto title = std::find(words.begin(), words.end(), titleWord);
    ASSERT_NE(title, words.end());
    const std::size_t titlePos = static_cast<std::size_t>(title - words.begin());
    std::size_t lastEnd = titlePos;
    for (const std::string& m : markers) {
        const auto marked = Marked(words, m);
        ASSERT_GT(marked.size(), 50u) << m;
        EXPECT_GT(marked.front().first, lastEnd) << m << " starts before the column before it ends";
        for (std::size_t i = 0; i < marked.size(); ++i) {
            EXPECT_EQ(marked[i].second, static_cast<int>(i) + 1) << m << " word " << i;
            if (i > 0) {
                EXPECT_EQ(marked[i].first, marked[i - 1].first + 1) << m << " interrupted";
            }
        }
        lastEnd = marked.back().first;
    }
}

TEST_F(TextOutput, TwoColumnsReadColumnByColumnTitleFirst)
{
    const Outcome o = Convert(Fixture("twocol"));
    ASSERT_EQ(o.state, ITEM_DONE);
    const auto words = Words(o.text);
    EXPECT_EQ(words.front(), "Title");
    ExpectColumnsInOrder(words, {"L", "R"}, "Page");
}

TEST_F(TextOutput, ThreeColumnsReadColumnByColumnTitleFirst)
{
    const Outcome o = Convert(Fixture("threecol"));
    ASSERT_EQ(o.state, ITEM_DONE);
    const auto words = Words(o.text);
    EXPECT_EQ(words.front(), "A");
    ExpectColumnsInOrder(words, {"A", "B", "C"}, "Page");
}

TEST_F(TextOutput, WordsMatchPdftotextPageByPage)
{
    const std::string pdf = Fixture("prose");
    const Outcome o = Convert(pdf);
    ASSERT_EQ(o.state, ITEM_DONE);
    const auto ours = Pages(o.text);
    const auto ref = ReferencePages(pdf);
    ASSERT_EQ(ours.size(), ref.size());
    for (std::size_t p = 0; p < ref.size(); ++p) {
        const auto a = Words(ours[p]);
        const auto b = Words(ref[p]);
        ASSERT_GT(b.size(), 100u);
        const double common = double(CommonCount(a, b)) / double(b.size());
        EXPECT_GE(common, 0.98) << "page " << p + 1;
        EXPECT_LE(a.size(), b.size() + b.size() / 50) << "page " << p + 1;
        // pdftotext -raw keeps the order of the page's content, which for
        // these pages is column by column: the same order as ours.
        const double ordered = double(LongestCommonSubsequence(a, b)) / double(b.size());
        EXPECT_GE(ordered, 0.98) << "page " << p + 1;
    }
}

// Pages that producers draw in ways a reader does not see read word for
// word, in order, as the reader that gets each right reads them: spaces that
// word spacing makes narrower than the gap between words (pdftotext joins
// the words of the narrowest, MuPDF keeps the drawn spaces), text that clips
// or is painted with a shading or a pattern (MuPDF loses the clip-only
// line), every glyph drawn twice, or whole lines drawn again over
// themselves (pdftotext's default mode reads them once; we read "Before
// Before redeeming redeeming" for a line of nine words before), lines of
// large type set closer than its size (72-point words 60 points apart,
// each beginning where the one above ends, read "TextLayerStack" before),
// a file whose header is lost or comes after junk, columns of a block
// parted by a gutter under one em, drawn column by column (pdftotext -raw
// keeps that order; a list's numbers and a listing's columns stay on their
// lines), Type 3 fonts whose glyphs are drawn far larger than their size.
TEST_F(TextOutput, WordsAsTheirBestReaderReadsThem)
{
    const struct {
        const char* name;
        const char* reader;
    } cases[] = {
        {"wordspace", "mutool draw -F txt"}, {"cliptext", "pdftotext -raw"},
        {"overprint", "pdftotext"},          {"noheader", "mutool draw -F txt"},
        {"twice", "pdftotext"},             {"bigtype", "pdftotext -raw"},
        {"junkheader", "mutool draw -F txt"}, {"gutter", "pdftotext -raw"},
        {"type3", "pdftotext -raw"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pdf = Fixture(c.name);
        const std::string reader = c.reader;
        const auto theirs = Words(testutil::Run(
            reader + " " + Quote(pdf) + (reader == "mutool draw -F txt" ? "" : " -") +
            " 2>/dev/null"));
        ASSERT_GT(theirs.size(), 5u);
        const Outcome o = Convert(pdf);
        ASSERT_EQ(o.state, ITEM_DONE);
        const auto pages = Pages(o.text);
        ASSERT_FALSE(pages.empty());
        EXPECT_EQ(Words(pages.front()), theirs);
    }
}

// Text in Type 3 fonts whose size is not the size their glyphs are drawn at
// (glyphs a hundred units high at size 0.15, a tiny size in a large text
// matrix, a printer driver's flipped bitmap font, glyphs a tenth of an em
// high at size 120) keeps the lines of pdftotext -raw in its text, every
// word of mutool's in a book and in HTML pages, and its drawn size there:
// 15, 12, 10 and 12 points, 22.5, 18, 15 and 18 pixels.
TEST_F(TextOutput, Type3TextKeepsItsLinesAndItsDrawnSize)
{
    const std::string pdf = Fixture("type3");
    EXPECT_EQ(KeepsRawLines(pdf), 9u);

    for (int type : {1, 2}) {
        SCOPED_TRACE("type " + std::to_string(type));
        const Kept k = KeptWords(pdf, type);
        EXPECT_EQ(k.found, k.total) << "missing " << k.missing;
        EXPECT_EQ(k.total, 50);
        if (type != 2)
            continue;
        const std::string page = ReadFile(k.result / "html" / "P1.html");
        const std::regex span("<span style=\"font-size:([0-9.]+);[^>]*>([^<]*)</span>");
        int spans = 0;
        for (std::sregex_iterator it(page.begin(), page.end(), span), end; it != end; ++it) {
            ++spans;
            const double px = std::stod((*it)[1]);
            EXPECT_TRUE(std::fabs(px - 22.5) < 0.5 || std::fabs(px - 18) < 0.5 || std::fabs(px - 15) < 0.5)
                << (*it)[2] << " at " << px << " px";
        }
        EXPECT_EQ(spans, 50);
    }
}

// The text layer the tesseract command lays over a scanned page (each word
// placed and scaled to its place in the scan, after a drawn space, in
// invisible text) reads in its lines, as pdftotext -raw reads them: the gaps
// of the scan never part a line into blocks side by side.
TEST_F(TextOutput, ScannedPageTextLayerKeepsItsLines)
{
    EXPECT_EQ(KeepsRawLines(Fixture("ocrlayer")), 2u);
}

// TeX's maths, built with pdflatex: scripts set over and under big
// operators (inline beside them, and under and over them in a display),
// the line above them holding subscripts of subscripts. Each script stays
// on its own line: every word of letters and digits that mutool reads
// (prose, "Ux0,yi", "g(t)dt") comes whole in text, a book and HTML pages,
// none glued to a script of the line below ("compactm(x0)", "on.x0,yi").
TEST_F(TextOutput, MathsScriptsStayOnTheirLines)
{
    const std::string pdf = Fixture("mathlimits");
    for (int type : {3, 1, 2}) {
        SCOPED_TRACE("type " + std::to_string(type));
        const Kept k = KeptWords(pdf, type, true);
        EXPECT_EQ(k.found, k.total) << "missing " << k.missing;
        EXPECT_GT(k.total, 100);
    }
}

TEST_F(TextOutput, PageMarksAndLineEnds)
{
    const Outcome o = Convert(Fixture("prose"));
    ASSERT_EQ(o.state, ITEM_DONE);
    for (int n = 1; n <= 4; ++n)
        EXPECT_NE(o.text.find("\r\n========" + std::to_string(n) + "========\r\n\r\n"),
                  std::string::npos) << n;
    EXPECT_TRUE(o.text.ends_with("\r\n========4========\r\n\r\n"));
    // Every line feed ends a "\r\n".
    for (std::size_t i = 0; i < o.text.size(); ++i) {
        if (o.text[i] == '\n') {
            ASSERT_TRUE(i > 0 && o.text[i - 1] == '\r') << i;
        }
    }
    // The same file converts to the same bytes again, under a free name.
    const Outcome again = Convert(Fixture("prose"));
    EXPECT_NE(again.path, o.path);
    EXPECT_TRUE(again.path.ends_with("prose(1).txt"));
    EXPECT_EQ(again.text, o.text);
}

TEST_F(TextOutput, NonAsciiTextIsUtf8)
{
    const Outcome o = Convert(Fixture("intl"));
    ASSERT_EQ(o.state, ITEM_DONE);
    const auto words = Words(o.text);
    for (const char* w : {"Café", "naïve", "façade", "über", "Ærø", "señor", "Привет", "мир",
                          "съешь", "ещё", "булок", "Ελληνικά", "κείμενο"}) {
        EXPECT_NE(std::find(words.begin(), words.end(), w), words.end()) << w;
    }
    // CJK characters in their order (with or without spaces between them).
    std::string joined;
    for (const auto& w : words)
        joined += w;
    EXPECT_NE(joined.find("中文文本测试"), std::string::npos) << o.text;
    // Valid UTF-8 throughout: decoding finds no replacement character.
    EXPECT_EQ(utf8::ToWide(o.text).find(L'\uFFFD'), std::wstring::npos);
}

// Words broken by a hyphen at a line end are whole again: the hyphen goes
// before lower case, stays before a capital and in a compound whose parts
// are words of the page, and a dash set apart keeps its spaces.
TEST_F(TextOutput, HyphenatedWordsAreJoinedAcrossLines)
{
    const Outcome o = Convert(Fixture("hyphens"));
    ASSERT_EQ(o.state, 2);
    for (const char* joined : {"consectetuer adipiscing elit,", "ut placerat ac,", "wrote Jean-Pierre to",
                               "whole committee of", "dash set - and then"})
        EXPECT_NE(o.text.find(joined), std::string::npos) << joined << " in\n" << o.text;
    for (const char* broken : {"adip-", "pla-", "com-", "- iscing", "Jean- "})
        EXPECT_EQ(o.text.find(broken), std::string::npos) << broken << " in\n" << o.text;
    // A compound broken at its own hyphen keeps it where the page holds
    // its first part as a word and not the joined word (before:
    // "noncontrolling", "typeunstable", "sourcelevel").
    for (const char* compound : {"the non-controlling owners", "a type-unstable call", "of source-level work"})
        EXPECT_NE(o.text.find(compound), std::string::npos) << compound << " in\n" << o.text;
}

TEST_F(TextOutput, ControlCharactersNeverReachTheOutput)
{
    const Outcome o = Convert(Fixture("controls"));
    ASSERT_EQ(o.state, ITEM_DONE);
    for (char ch : o.text) {
        const auto u = static_cast<unsigned char>(ch);
        EXPECT_FALSE(u < 0x20 && ch != '\t' && ch != '\r' && ch != '\n') << int(u);
    }
    const std::string flat = std::regex_replace(o.text, std::regex("\\s+"), "");
    EXPECT_NE(flat.find("Bell"), std::string::npos);
    EXPECT_NE(flat.find("end"), std::string::npos);
}

TEST_F(TextOutput, TurnedAndZeroSizedTextConverts)
{
    const Outcome o = Convert(Fixture("rotated"));
    ASSERT_EQ(o.state, ITEM_DONE);
    const auto words = Words(o.text);
    for (const char* w : {"Turned90", "Turned180", "Turned270", "Turned45", "Upright", "tiny"})
        EXPECT_NE(std::find(words.begin(), words.end(), w), words.end()) << w;
    EXPECT_NE(o.text.find("Upright words before the turned ones"), std::string::npos);
    EXPECT_NE(o.text.find("Upright words after the turned ones"), std::string::npos);
    // Words of turned lines stay words: none is glued to its neighbour.
    for (const auto& w : words)
        EXPECT_EQ(w.find("heretext"), std::string::npos) << w;
    // The same page gives the same text every time.
    EXPECT_EQ(Convert(Fixture("rotated")).text, o.text);
}

// Lines of several words turned by 30, 60, 90, 180 and 270 degrees, and a
// label drawn glyph by glyph, read along their own direction, each as one
// line in order, as mutool reads them (before: "2012 13, Feb", "90 up here"
// over "Vertical", "10" over "Sep"), in text, in a book and in HTML pages,
// where each stands as one line turned by its angle.
TEST_F(TextOutput, TurnedLinesReadAlongTheirDirection)
{
    const std::string pdf = Fixture("turnedlines");
    std::vector<std::string> theirs;
    std::istringstream in(testutil::Run("mutool draw -F txt " + Quote(pdf) + " 2>/dev/null"));
    for (std::string line; std::getline(in, line);)
        if (line.find_first_not_of(" \f") != std::string::npos)
            theirs.push_back(line);
    ASSERT_EQ(theirs.size(), 8u);
    const Outcome text = Convert(pdf);
    ASSERT_EQ(text.state, ITEM_DONE);
    std::vector<std::string> ours;
    std::istringstream lines(text.text);
    for (std::string line; std::getline(lines, line);) {
        line = std::regex_replace(line, std::regex("^\\s+|\\s+$"), "");
        if (!line.empty() && line.find("====") == std::string::npos)
            ours.push_back(line);
    }
    for (const std::string& line : theirs)
        EXPECT_NE(std::find(ours.begin(), ours.end(), line), ours.end()) << line << "\nin:\n" << text.text;

    for (int type : {1, 2}) {
        SCOPED_TRACE("type " + std::to_string(type));
        const Outcome o = Convert(pdf, false, type);
        ASSERT_EQ(o.state, ITEM_DONE);
        std::string markup;
        if (type == 1) {
            markup = testutil::Run("unzip -p " + Quote(o.path) + " 'OEBPS/*.html'");
        } else {
            const fs::path folder = fs::is_directory(o.path) ? fs::path(o.path) : fs::path(o.path).parent_path();
            markup = ReadFile(folder / "html" / "P1.html");
        }
        // Each turned line is one run (HTML places upright text word by word).
        for (const std::string& line : theirs)
            if (line.rfind("An upright", 0) != 0)
                EXPECT_NE(markup.find(">" + line + "<"), std::string::npos) << line << " in\n" << markup;
        if (type == 2) {
            for (const char* turn : {"rotate(-30deg)", "rotate(-60deg)", "rotate(-90deg)", "rotate(-180deg)",
                                     "rotate(90deg)"})
                EXPECT_NE(markup.find(turn), std::string::npos) << turn;
        }
    }
}

TEST_F(TextOutput, RecognitionFindsTheWordsOfTesseract)
{
    const std::string pdf = Fixture("scanned");
    // Without recognition the page holds no text.
    const Outcome plain = Convert(pdf);
    ASSERT_EQ(plain.state, ITEM_DONE);
    EXPECT_TRUE(Words(Pages(plain.text).at(0)).empty()) << plain.text;

    const Outcome o = Convert(pdf, true);
    ASSERT_EQ(o.state, ITEM_DONE);
    // The oracle: the tesseract command on the page rendered at the same
    // resolution (quality mode, 300 dpi).
    TempDir tmp;
    const std::string png = tmp.str() + "page";
    int status = -1;
    testutil::Run("pdftoppm -r 300 -gray -png -singlefile " + Quote(pdf) + " " + Quote(png), &status);
    ASSERT_EQ(status, 0);
    const std::string ref = testutil::Run("tesseract " + Quote(png + ".png") + " stdout -l eng 2>/dev/null",
                                &status);
    ASSERT_EQ(status, 0);
    const auto expected = Words(ref);
    const auto got = Words(Pages(o.text).at(0));
    ASSERT_GE(expected.size(), 20u);
    EXPECT_EQ(got, expected);
}

TEST_F(TextOutput, CorpusConvertsOrFailsCleanly)
{
    const fs::path corpus = testutil::CorpusDir();
    if (corpus.empty())
        GTEST_SKIP() << "no corpus at " << TRANCEL_CORPUS_DIR;
    const std::vector<fs::path> files = testutil::CorpusPdfs(corpus);
    ASSERT_FALSE(files.empty());
    int converted = 0;
    for (const fs::path& pdf : files) {
        SCOPED_TRACE(pdf.filename().string());
        const Outcome o = Convert(pdf.string());
        if (o.state == ITEM_FAILED) {
            EXPECT_TRUE(o.path.empty());
            continue;
        }
        ASSERT_EQ(o.state, ITEM_DONE);
        ASSERT_FALSE(o.path.empty());
        ++converted;
        for (char ch : o.text) {
            const auto u = static_cast<unsigned char>(ch);
            ASSERT_FALSE(u < 0x20 && ch != '\t' && ch != '\r' && ch != '\n');
        }
        EXPECT_EQ(utf8::ToWide(o.text).find(L'\uFFFD'), std::wstring::npos);
        EXPECT_TRUE(o.text.ends_with("========\r\n\r\n"));
    }
    // The encrypted and the damaged file fail; the others convert.
    EXPECT_GE(converted, static_cast<int>(files.size()) - 2);
}

// PDFs of eight producers (pdfTeX, LibreOffice, Ghostscript, Qt, pypdf,
// ReportLab under PyPDF2, PyMuPDF, and Google Docs' Skia with its Type 3
// flags) keep at least 99% of the words mutool reads in them, as text, as a
// book and as HTML pages.
TEST_F(TextOutput, CorpusProducersKeepTheirWordsInEveryOutput)
{
    const fs::path corpus = testutil::CorpusDir();
    if (corpus.empty())
        GTEST_SKIP() << "no corpus at " << TRANCEL_CORPUS_DIR;
    const char* names[] = {
        "004-pdflatex-4-pages_pdflatex-4-pages.pdf",
        "002-trivial-libre-office-writer_002-trivial-libre-office-writer.pdf",
        "021-pdfa_crazyones-pdfa.pdf",
        "022-pdfkit_pdfkit.pdf",
        "025-attachment_with-attachment.pdf",
        "013-reportlab-overlay_reportlab-overlay.pdf",
        "020-xmp_output_with_metadata_pymupdf.pdf",
        "011-google-doc-document_google-doc-document.pdf",
    };
    for (const char* name : names) {
        const fs::path pdf = corpus / name;
        ASSERT_TRUE(fs::exists(pdf)) << pdf;
        for (int type : {3, 1, 2}) {
            SCOPED_TRACE(std::string(name) + " type " + std::to_string(type));
            const Kept k = KeptWords(pdf, type);
            ASSERT_GT(k.total, 0);
            // 011's table marks three of its numbers with raised footnote
            // marks, which mutool glues on ("273.879.7501") and we set apart.
            const double least = std::string(name).starts_with("011-") ? 0.98 : 0.99;
            EXPECT_GE(double(k.found) / k.total, least) << k.found << " of " << k.total << ", missing " << k.missing;
        }
    }
}

// The same article from three more producers (XeLaTeX's CID TrueType
// fonts, Chromium's print to PDF, and TeX through dvips and Ghostscript
// with bitmap fonts, which become Type 3 fonts) keeps at least 99% of the
// words mutool reads in it (all of them when this was written), as text,
// as a book and as HTML pages.
TEST_F(TextOutput, ProducersKeepTheirWordsInEveryOutput)
{
    TempDir made;
    int status = -1;
    const std::string log = testutil::Run(
        "/usr/bin/python3 " + Quote(std::string(TRANCEL_SOURCE_DIR) + "/engine/layout/tests/textfixtures.py") +
            " " + Quote(made.str()) + " xelatex chromium dvips 2>&1",
        &status);
    ASSERT_EQ(status, 0) << log;
    for (const char* name : {"xelatex", "chromium", "dvips"}) {
        const fs::path pdf = made.path() / (std::string(name) + ".pdf");
        for (int type : {3, 1, 2}) {
            SCOPED_TRACE(std::string(name) + " type " + std::to_string(type));
            const Kept k = KeptWords(pdf, type);
            EXPECT_GT(k.total, 4000);
            EXPECT_GE(double(k.found) / k.total, 0.99) << k.found << " of " << k.total << ", missing " << k.missing;
            if (type == 1) {
                // No blank and no giant picture in the book.
                std::string faults;
                int pictures = 0;
                EXPECT_TRUE(testutil::EpubPictureFaults(k.result, faults, pictures));
                EXPECT_EQ(faults, "");
            }
        }
    }
}

TEST_F(TextOutput, CorpusTextDocumentsMatchPdftotext)
{
    const fs::path corpus = testutil::CorpusDir();
    if (corpus.empty())
        GTEST_SKIP() << "no corpus at " << TRANCEL_CORPUS_DIR;
    // The text documents of the corpus (one and several columns, LaTeX,
    // LibreOffice, PDF/A); same words as pdftotext -raw and, page by page,
    // in the same order.
    const char* names[] = {
        "001-trivial_minimal-document.pdf",
        "002-trivial-libre-office-writer_002-trivial-libre-office-writer.pdf",
        "004-pdflatex-4-pages_pdflatex-4-pages.pdf",
        "006-pdflatex-outline_pdflatex-outline.pdf",
        "014-outlines_mistitled_outlines_example.pdf",
        "021-pdfa_crazyones-pdfa.pdf",
        "025-attachment_with-attachment.pdf",
        "026-latex-multicolumn_multicolumn.pdf",
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const fs::path pdf = corpus / name;
        if (!fs::exists(pdf))
            continue;
        const Outcome o = Convert(pdf.string());
        ASSERT_EQ(o.state, ITEM_DONE);
        const auto ours = Pages(o.text);
        const auto ref = ReferencePages(pdf.string());
        ASSERT_EQ(ours.size(), ref.size());
        std::size_t total = 0, common = 0, ordered = 0;
        for (std::size_t p = 0; p < ref.size(); ++p) {
            const auto a = Words(ours[p]);
            const auto b = Words(ref[p]);
            total += b.size();
            common += CommonCount(a, b);
            ordered += LongestCommonSubsequence(a, b);
        }
        ASSERT_GT(total, 50u);
        EXPECT_GE(double(common) / double(total), 0.98);
        // Text output builds no tables: the small table on the last page of
        // the multi-column document reads column by column, where pdftotext
        // keeps the rows of the content.
        EXPECT_GE(double(ordered) / double(total), 0.97);
    }
}

// Words set apart by gaps alone, as producers set them: TJ gaps of 0.10 to
// 0.30 em with kerns inside the words (readers part words from 0.15 em on),
// a pdfLaTeX column whose spaces shrink to 0.17 em under a kerned title and
// beside small capitals, LibreOffice's and Chromium's narrow justified
// columns, and a space glyph without a character (blankspace). Text, a
// book, HTML pages and a .docx (as LibreOffice lays it out) hold exactly
// the words of pdftotext -raw: none joined, none split.
class WordGaps : public TextOutput, public ::testing::WithParamInterface<const char*> {
protected:
    // The fixture of this case alone (the producers are slow to start).
    static void SetUpTestSuite() {}
    static void TearDownTestSuite() {}

    // Makes the textfixtures.py kinds `kinds` (space separated) in `dir`.
    static void MakeFixtures(const TempDir& dir, const std::string& kinds)
    {
        int status = -1;
        const std::string log = testutil::Run(
            "/usr/bin/python3 " + Quote(std::string(TRANCEL_SOURCE_DIR) + "/engine/layout/tests/textfixtures.py") +
                " " + Quote(dir.str()) + " " + kinds + " 2>&1",
            &status);
        ASSERT_EQ(status, 0) << log;
    }

    // Text, a book, HTML pages and a .docx of `pdf` each hold exactly the
    // words of `expected` (a PDF as pdftotext -raw reads it, or a .txt),
    // more than `atLeast` of them.
    void ExpectWords(const fs::path& expected, const fs::path& pdf, int atLeast)
    {
        for (int type : {3, 1, 2, 6}) {
            SCOPED_TRACE(pdf.filename().string() + " type " + std::to_string(type));
            const Outcome o = Convert(pdf.string(), false, type);
            ASSERT_EQ(o.state, ITEM_DONE);
            fs::path result = o.path;
            if (type == 2 && !fs::is_directory(result))
                result = result.parent_path();
            int found = 0, total = 0;
            std::string missing;
            ASSERT_TRUE(testutil::WordCoverage(expected, result, found, total, missing));
            EXPECT_EQ(found, total) << "missing " << missing;
            EXPECT_GT(total, atLeast);
        }
    }
};

TEST_P(WordGaps, EveryOutputKeepsPdftotextsWords)
{
    TempDir made;
    MakeFixtures(made, GetParam());
    const fs::path pdf = made.path() / (std::string(GetParam()) + ".pdf");
    ExpectWords(pdf, pdf, 60);
}

INSTANTIATE_TEST_SUITE_P(Producers, WordGaps,
                         ::testing::Values("wordgaps", "texgaps", "lojustify", "chromejustify",
                                           "blankspace"));

// Raised footnote marks and a superscript after a number or a word, and a
// subscript after a letter, set by LibreOffice: readers glue them on
// ("273,879,7501", "commands1"); every output keeps each a word of its own
// beside its word.
TEST_F(WordGaps, ScriptsAreWordsOfTheirOwn)
{
    TempDir made;
    MakeFixtures(made, "superscripts");
    const fs::path expected = made.path() / "expected.txt";
    testutil::WriteFile(expected, "The table counts 273,879,750 1 people and the manual lists the commands 1 in"
                                  " order. The level is x 7 and the area is 20 m 3 here. 1 A footnote with its"
                                  " own words.");
    ExpectWords(expected, made.path() / "superscripts.pdf", 34);
}

// Glyphs that the PDF maps to no character take the character their
// embedded program gives them: a CID TrueType font of Identity encoding
// without ToUnicode, read through the program's (3,1) map, and the same
// program without that map, read through its glyph names. Both read as the
// same prose with a ToUnicode map reads in pdftotext, in every output.
TEST_F(WordGaps, UnmappedFontsReadThroughTheirProgram)
{
    TempDir made;
    MakeFixtures(made, "blankspace unmappedcmap unmappednames");
    const fs::path expected = made.path() / "expected.txt";
    testutil::WriteFile(expected, testutil::Run("pdftotext -raw -enc UTF-8 " +
                                                Quote((made.path() / "blankspace.pdf").string()) + " -"));
    for (const char* name : {"unmappedcmap", "unmappednames"})
        ExpectWords(expected, made.path() / (std::string(name) + ".pdf"), 80);
}

} // namespace
