// EPUB output end to end: PDFs converted through the engine's entry point
// (output type 1) and the books judged by epubcheck and read back.
#include "engine/layout/callbacks.h"
#include "engine/layout/entry.h"
#include "engine/layout/utf8.h"
#include "epubtestutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using epubtest::Entries;
using epubtest::Entry;
using epubtest::PassesEpubcheck;
using epubtest::XPath;

// The PDFs, made once for the whole program.
const testutil::TempDir& Pdfs()
{
    static testutil::TempDir dir;
    static const bool made = [] {
        int status = -1;
        testutil::Run("/usr/bin/python3 " TRANCEL_SOURCE_DIR
                      "/engine/writers/epub/tests/epubfixtures.py " +
                          testutil::Quote(dir.path().string()) +
                          " text twocolumn table pictures onepage blank special figures textonpictures",
                      &status);
        return status == 0;
    }();
    EXPECT_TRUE(made);
    return dir;
}

struct States {
    std::vector<int> values;   // the item states reported, in order
};

class EpubConvert : public ::testing::Test {
protected:
    // How the pages come out: text only, pages as pictures, or text with
    // its pictures (the desktop program's default).
    enum class Mode { Text, PagePictures, TextAndPictures };

    // Converts one PDF of the fixtures; returns the item after the job.
    Basedata_w Convert(const std::string& pdf, bool pagesAsPictures = false,
                       const std::string& dest = "")
    {
        return Convert(pdf, pagesAsPictures ? Mode::PagePictures : Mode::Text, dest);
    }
    Basedata_w Convert(const std::string& pdf, Mode mode, const std::string& dest = "")
    {
        Basedata_w item;
        item.type = 1;
        item.source = utf8::ToWide((Pdfs().path() / (pdf + ".pdf")).string());
        item.dest = utf8::ToWide(dest.empty() ? out.path().string() : dest);
        item.convertKind = mode == Mode::PagePictures;
        item.epubIgnoreImg = mode == Mode::Text;
        return Run(item);
    }

    // Runs one EPUB item through the job, its states kept in `states`;
    // returns the item after the job.
    Basedata_w Run(Basedata_w item)
    {
        item.exePath = utf8::ToWide(TRANCEL_RESOURCES_DIR);
        std::vector<Basedata_w> items{item};
        callback_funcs cb{};
        cb.progress = [](void* ctx, int, unsigned message, int value) {
            if (message == WM_PROGRESS_STATE)
                static_cast<States*>(ctx)->values.push_back(value);
        };
        states.values.clear();
        convert(items, utf8::ToWide(work.str()), &states, cb);
        return items[0];
    }

    // Writes a PDF of the text-layout fixtures beside the others.
    static bool MakeTextFixture(const std::string& kind)
    {
        int status = -1;
        testutil::Run("/usr/bin/python3 " TRANCEL_SOURCE_DIR "/engine/layout/tests/textfixtures.py " +
                          testutil::Quote(Pdfs().path().string()) + " " + kind,
                      &status);
        return status == 0;
    }

    // The text of every chapter of the book, in spine order, whitespace
    // collapsed.
    static std::string BookText(const std::string& epub)
    {
        std::string all;
        for (const std::string& e : Entries(epub)) {
            if (e.size() > 5 && e.compare(e.size() - 5, 5, ".html") == 0)
                all += XPath(Entry(epub, e), "normalize-space(//*[local-name()='body'])") + " ";
        }
        return all;
    }

    testutil::TempDir work;
    testutil::TempDir out;
    States states;
};

TEST_F(EpubConvert, EveryKindOfPdfMakesAValidBook)
{
    struct Case {
        const char* pdf;
        bool pagesAsPictures;
        std::size_t chapters;
    } cases[] = {
        {"text", false, 3},     {"twocolumn", false, 2}, {"table", false, 1},
        {"pictures", true, 2},  {"onepage", false, 1},   {"blank", false, 1},
        {"special", false, 1},
    };
    for (const Case& c : cases) {
        const Basedata_w item = Convert(c.pdf, c.pagesAsPictures);
        const std::string epub = (out.path() / (std::string(c.pdf) + ".epub")).string();
        ASSERT_EQ(utf8::FromWide(item.result), epub) << c.pdf;
        EXPECT_EQ(states.values, (std::vector<int>{1, 2})) << c.pdf;
        EXPECT_TRUE(PassesEpubcheck(epub));

        // One chapter per page; the pictures packed are exactly those shown.
        const std::vector<std::string> entries = Entries(epub);
        std::size_t chapters = 0;
        std::set<std::string> packed, shown;
        for (const std::string& e : entries) {
            if (e.rfind("OEBPS/image/", 0) == 0)
                packed.insert(e.substr(6));
            if (e.size() > 5 && e.compare(e.size() - 5, 5, ".html") == 0) {
                ++chapters;
                const std::string page = Entry(epub, e);
                const int n = std::stoi(XPath(page, "count(//*[local-name()='img'])"));
                for (int i = 1; i <= n; ++i)
                    shown.insert(XPath(page, "string((//*[local-name()='img'])[" +
                                                 std::to_string(i) + "]/@src)"));
            }
        }
        EXPECT_EQ(chapters, c.chapters) << c.pdf;
        EXPECT_EQ(packed, shown) << c.pdf;
        // The work folders hold nothing of the book afterwards.
        for (const auto& e : fs::recursive_directory_iterator(work.path()))
            EXPECT_TRUE(e.is_directory()) << e.path();
    }
}

TEST_F(EpubConvert, TextTablesAndPicturesReachTheChapters)
{
    const std::string text = utf8::FromWide(Convert("text").result);
    EXPECT_NE(BookText(text).find("Line 1 of page 2 with some words in it."), std::string::npos)
        << BookText(text);

    const std::string special = utf8::FromWide(Convert("special").result);
    const std::string words = BookText(special);
    EXPECT_NE(words.find("Caf\xC3\xA9 d\xC3\xA9j\xC3\xA0 vu, na\xC3\xAFve Stra\xC3\x9F" "e."),
              std::string::npos)
        << words;
    EXPECT_NE(words.find("Tom <&> Jerry."), std::string::npos) << words;
    EXPECT_NE(Entry(special, "OEBPS/1.html").find("&lt;&amp;&gt;"), std::string::npos);

    const std::string table = utf8::FromWide(Convert("table").result);
    const std::string page = Entry(table, "OEBPS/1.html");
    EXPECT_EQ(XPath(page, "count(//*[local-name()='td'])"), "9") << page;
    EXPECT_NE(BookText(table).find("cell22"), std::string::npos);

    // Pages as pictures: one picture per page, each packed once.
    const std::string pictures = utf8::FromWide(Convert("pictures", true).result);
    std::vector<std::string> images;
    for (const std::string& e : Entries(pictures)) {
        if (e.rfind("OEBPS/image/", 0) == 0)
            images.push_back(e);
    }
    EXPECT_EQ(images.size(), 2u);
    for (const char* page : {"OEBPS/1.html", "OEBPS/2.html"})
        EXPECT_EQ(XPath(Entry(pictures, page), "count(//*[local-name()='img'])"), "1") << page;
}

// With pictures the page's text, tables and picture regions come in reading
// order: a picture with what was drawn on it, a drawing of curves with its
// label, a highlight laid over a line (the line stays text), a ruled table
// as a table, and a framed paragraph whose words stay text.
TEST_F(EpubConvert, PicturesTakeTheirPlacesAmongTheText)
{
    const Basedata_w item = Convert("figures", Mode::TextAndPictures);
    const std::string epub = utf8::FromWide(item.result);
    ASSERT_FALSE(epub.empty());
    EXPECT_TRUE(PassesEpubcheck(epub));
    const std::string page = Entry(epub, "OEBPS/1.html");

    // What the body holds, in order: p for a paragraph, img for a picture,
    // table for a table.
    std::string order;
    const int n = std::stoi(XPath(page, "count(//*[local-name()='body']/*)"));
    for (int i = 1; i <= n; ++i) {
        const std::string path = "(//*[local-name()='body']/*)[" + std::to_string(i) + "]";
        std::string kind = XPath(page, "local-name(" + path + ")");
        if (kind == "div")
            kind = XPath(page, "local-name(" + path + "/*)");
        order += (order.empty() ? "" : " ") + kind;
    }
    EXPECT_EQ(order, "p img img p img img table p p") << page;

    const std::string text = BookText(epub);
    for (const char* kept : {"Figures and tables", "A line with a highlight over it.", "cell22",
                             "The closing line."})
        EXPECT_NE(text.find(kept), std::string::npos) << kept << " in " << text;
    // The framed paragraph's 60 words are all there.
    EXPECT_EQ(XPath(page, "count(//*[local-name()='p'][contains(., 'wizards')])"), "1");
    const std::string framed = XPath(page, "string(//*[local-name()='p'][contains(., 'wizards')])");
    std::istringstream words(framed);
    EXPECT_EQ(std::distance(std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()), 60)
        << framed;
    // Labels drawn on a picture or inside a drawing are part of it.
    for (const char* drawn : {"Overprint", "Inside"})
        EXPECT_EQ(text.find(drawn), std::string::npos) << drawn;
    EXPECT_EQ(XPath(page, "count(//*[local-name()='td'])"), "4");

    // Every picture is packed, each used once.
    std::set<std::string> packed;
    for (const std::string& e : Entries(epub)) {
        if (e.rfind("OEBPS/image/", 0) == 0)
            packed.insert(e.substr(6));
    }
    std::set<std::string> shown;
    for (int i = 1; i <= 4; ++i)
        shown.insert(XPath(page, "string((//*[local-name()='img'])[" + std::to_string(i) + "]/@src)"));
    EXPECT_EQ(packed, shown);
    EXPECT_EQ(packed.size(), 4u);
}

// Text over a picture stays text unless it is a figure's short labels: a
// paragraph over a picture that fills the page, a paragraph over a picture
// of a third of the page, a form's fields over a picture of its boxes all
// read as in the text output (before: none of their words, only pixels),
// while a chart's tick values and legend go into the chart's picture. Each
// page keeps its picture.
TEST_F(EpubConvert, TextOverPicturesStaysTextButFigureLabelsDoNot)
{
    const std::string epub = utf8::FromWide(Convert("textonpictures", Mode::TextAndPictures).result);
    ASSERT_FALSE(epub.empty());
    EXPECT_TRUE(PassesEpubcheck(epub));
    const std::string text = BookText(epub);
    std::string paragraphs;
    for (int k = 0; k < 35; ++k)
        paragraphs += (k ? " back" : "back") + std::to_string(k);
    paragraphs += " A heading above the picture";
    for (int k = 0; k < 21; ++k)
        paragraphs += " over" + std::to_string(k);
    EXPECT_NE(text.find(paragraphs), std::string::npos) << text;
    for (int k = 0; k < 5; ++k) {
        const std::string field = "Field" + std::to_string(k) + ": value" + std::to_string(k);
        EXPECT_NE(text.find(field), std::string::npos) << field << " in " << text;
    }
    for (const char* label : {"resting", " 10 ", " 40"})
        EXPECT_EQ(text.find(label), std::string::npos) << label << " in " << text;
    int pictures = 0;
    for (const std::string& e : Entries(epub))
        pictures += e.rfind("OEBPS/image/", 0) == 0;
    EXPECT_EQ(pictures, 4);
}

// Two words of a font whose glyphs have no characters, between two lines of
// readable text: with pictures the book shows them as pictures of their
// glyphs between the two lines (dark shapes on white, not the grey box that
// stands for the area), and its text holds no replacement characters.
TEST_F(EpubConvert, UnreadableWordsBecomePicturesInTheirPlace)
{
    int status = -1;
    testutil::Run("/usr/bin/python3 " TRANCEL_SOURCE_DIR "/engine/writers/docx/tests/docx_fixtures.py " +
                      testutil::Quote(Pdfs().path().string()) + " unmapped",
                  &status);
    ASSERT_EQ(status, 0);
    const std::string epub = utf8::FromWide(Convert("unmapped", Mode::TextAndPictures).result);
    ASSERT_FALSE(epub.empty());
    EXPECT_TRUE(PassesEpubcheck(epub));
    const std::string page = Entry(epub, "OEBPS/1.html");
    std::string order;
    const int n = std::stoi(XPath(page, "count(//*[local-name()='body']//*[local-name()='p' or "
                                        "local-name()='img'])"));
    for (int i = 1; i <= n; ++i)
        order += std::string(order.empty() ? "" : " ") +
                 XPath(page, "local-name((//*[local-name()='body']//*[local-name()='p' or "
                             "local-name()='img'])[" + std::to_string(i) + "])");
    EXPECT_EQ(order, "p img img p") << page;
    const std::string text = BookText(epub);
    EXPECT_NE(text.find("readable above readable below"), std::string::npos) << text;
    EXPECT_EQ(text.find("\xef\xbf\xbd"), std::string::npos) << text;

    // Each picture holds its word's four glyphs: filled shapes that cover
    // about half of its box, drawn black on white.
    testutil::TempDir tmp;
    int pictures = 0;
    for (const std::string& e : Entries(epub)) {
        if (e.rfind("OEBPS/image/", 0) != 0)
            continue;
        ++pictures;
        const fs::path jpeg = tmp.path() / fs::path(e).filename();
        testutil::WriteFile(jpeg, Entry(epub, e));
        // The shares of pixels darker than a quarter and than three
        // quarters of white.
        const std::string shares = testutil::Run(
            "for t in 25 75; do convert " + testutil::Quote(jpeg.string()) +
            " -colorspace gray -threshold $t% -format '%[fx:1-mean] ' info:; done");
        std::istringstream in(shares);
        double darker25 = -1, darker75 = -1;
        in >> darker25 >> darker75;
        EXPECT_GT(darker25, 0.25) << e << ": " << shares;
        EXPECT_LT(darker75, 0.85) << e << ": " << shares;
        EXPECT_LT(darker75 - darker25, 0.1) << e << ": few grey pixels, " << shares;
    }
    EXPECT_EQ(pictures, 2);
}

// A paragraph whose words are broken at the line ends reads as one text.
TEST_F(EpubConvert, HyphenatedWordsAreJoinedAcrossLines)
{
    ASSERT_TRUE(MakeTextFixture("hyphens"));
    const std::string text = BookText(utf8::FromWide(Convert("hyphens").result));
    EXPECT_NE(text.find("Lorem ipsum dolor sit amet, consectetuer adipiscing elit, ut purus elit "
                        "vestibulum ut placerat ac, adipiscing vitae felis, wrote Jean-Pierre to the "
                        "committee and to the whole committee of the town, a letter with a dash set - "
                        "and then a last word on the last line of it."),
              std::string::npos)
        << text;
}

// Text filled with a shading or a tiling pattern, and text drawn as a clip,
// is read as text: with pictures each line comes once, in the text, and the
// paint inside the glyphs makes no picture of its own that shows it again.
TEST_F(EpubConvert, PatternFilledTextComesOnceAsText)
{
    ASSERT_TRUE(MakeTextFixture("cliptext"));
    const std::string epub = utf8::FromWide(Convert("cliptext", Mode::TextAndPictures).result);
    ASSERT_FALSE(epub.empty());
    EXPECT_TRUE(PassesEpubcheck(epub));
    const std::string text = BookText(epub);
    for (const char* line : {"Filled and clipping words", "Stroked and clipping words",
                             "Filled stroked clipping words", "Only clipping words here",
                             "Words painted with a shading", "Words painted with a tiling"}) {
        const std::size_t at = text.find(line);
        EXPECT_NE(at, std::string::npos) << line << " in " << text;
        if (at != std::string::npos) {
            EXPECT_EQ(text.find(line, at + 1), std::string::npos) << line << " twice in " << text;
        }
    }
    for (const std::string& e : Entries(epub))
        EXPECT_NE(e.rfind("OEBPS/image/", 0), 0u) << e;
    EXPECT_EQ(XPath(Entry(epub, "OEBPS/1.html"), "count(//*[local-name()='img'])"), "0");
}

// The columns of a block parted by a gutter under one em read one after
// the other, as pdftotext -raw reads the page drawn column by column, not
// line by line across the gutter.
TEST_F(EpubConvert, ColumnsOfANarrowGutterReadOneAfterTheOther)
{
    ASSERT_TRUE(MakeTextFixture("gutter"));
    const std::string epub = utf8::FromWide(Convert("gutter", Mode::Text).result);
    ASSERT_FALSE(epub.empty());
    EXPECT_TRUE(PassesEpubcheck(epub));
    std::istringstream raw(testutil::Run("pdftotext -raw " +
                                         testutil::Quote((Pdfs().path() / "gutter.pdf").string()) +
                                         " -"));
    std::string words;
    for (std::istream_iterator<std::string> it(raw), end; it != end; ++it)
        words += (words.empty() ? "" : " ") + *it;
    ASSERT_GT(words.size(), 200u);
    EXPECT_NE(BookText(epub).find(words), std::string::npos) << BookText(epub);
}

// The values, titles and legend of a chart belong to its picture: none
// stands as a paragraph of its own around it, the picture shows them (what
// tesseract reads in it), and the caption a line below the chart and the
// paragraphs around it stay text, in their order.
TEST_F(EpubConvert, LabelsOfAChartAreDrawnIntoItsPicture)
{
    ASSERT_TRUE(MakeTextFixture("chart"));
    const std::string epub = utf8::FromWide(Convert("chart", Mode::TextAndPictures).result);
    ASSERT_FALSE(epub.empty());
    EXPECT_TRUE(PassesEpubcheck(epub));
    const std::string text = BookText(epub);
    const std::size_t before = text.find("The paragraph before the figure tells what the chart shows.");
    const std::size_t caption = text.find("Figure 1: A sine curve drawn over one turn.");
    const std::size_t after = text.find("The paragraph after the figure closes the page.");
    ASSERT_NE(before, std::string::npos) << text;
    ASSERT_NE(caption, std::string::npos) << text;
    ASSERT_NE(after, std::string::npos) << text;
    EXPECT_LT(before, caption);
    EXPECT_LT(caption, after);
    std::istringstream split(text);
    const std::set<std::string> words{std::istream_iterator<std::string>(split),
                                      std::istream_iterator<std::string>()};
    for (const char* label : {"0", "60", "120", "180", "240", "300", "360", "-1.0", "-0.5", "0.0",
                              "0.5", "1.0", "Angle", "degrees", "Sine", "value", "model"})
        EXPECT_EQ(words.count(label), 0u) << label << " in " << text;

    std::vector<std::string> pictures;
    for (const std::string& e : Entries(epub)) {
        if (e.rfind("OEBPS/image/", 0) == 0)
            pictures.push_back(e);
    }
    ASSERT_EQ(pictures.size(), 1u);
    testutil::TempDir tmp;
    const fs::path jpeg = tmp.path() / "chart.jpg";
    testutil::WriteFile(jpeg, Entry(epub, pictures[0]));
    int status = -1;
    const std::string read = testutil::Run(
        "tesseract " + testutil::Quote(jpeg.string()) + " stdout -l eng 2>/dev/null", &status);
    ASSERT_EQ(status, 0);
    for (const char* label : {"model", "Angle in degrees", "120", "180", "240", "300"})
        EXPECT_NE(read.find(label), std::string::npos) << label << " not in the picture: " << read;
}

// A line in a thin frame is a note, not a figure: its words stay text in
// their place, also when a highlight drawn over the line above (an
// annotation's, drawn after the page) lies beside the frame and makes a
// picture of its own.
TEST_F(EpubConvert, TextInAThinFrameStaysText)
{
    ASSERT_TRUE(MakeTextFixture("framednote"));
    const std::string epub = utf8::FromWide(Convert("framednote", Mode::TextAndPictures).result);
    ASSERT_FALSE(epub.empty());
    EXPECT_TRUE(PassesEpubcheck(epub));
    const std::string text = BookText(epub);
    std::size_t at = 0;
    for (const char* line : {"The paragraph before the note says what follows.", "A marked line of the page",
                             "The note in its frame", "The paragraph after the note closes the page."}) {
        const std::size_t found = text.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << " not in its place in " << text;
        if (found != std::string::npos)
            at = found;
    }
}

TEST_F(EpubConvert, TwoRunsGiveTheSameChaptersAndTakenNamesAreKept)
{
    testutil::WriteFile(out.path() / "onepage(1).epub", "not ours");
    const std::string first = utf8::FromWide(Convert("onepage").result);
    const std::string second = utf8::FromWide(Convert("onepage").result);
    EXPECT_EQ(first, (out.path() / "onepage.epub").string());
    EXPECT_EQ(second, (out.path() / "onepage(2).epub").string());
    EXPECT_EQ(testutil::ReadFile(out.path() / "onepage(1).epub"), "not ours");
    EXPECT_EQ(Entries(first), Entries(second));
    EXPECT_EQ(Entry(first, "OEBPS/1.html"), Entry(second, "OEBPS/1.html"));
}

TEST_F(EpubConvert, AnOutputFolderThatCannotTakeTheBookFailsTheItem)
{
    testutil::WriteFile(out.path() / "file", "x");
    for (const std::string& dest : {(out.path() / "file").string(), std::string("/proc"),
                                    (out.path() / "missing").string()}) {
        const Basedata_w item = Convert("onepage", false, dest);
        EXPECT_TRUE(item.result.empty()) << dest;
        EXPECT_EQ(states.values, (std::vector<int>{1, 3})) << dest;
    }
    EXPECT_EQ(testutil::ReadFile(out.path() / "file"), "x");
}

} // namespace

namespace {

// Real manuals as books with pictures: the chapters hold at least 98% of
// pdftotext's words, every picture of a page is in its chapter (each use a
// picture of its own), and epubcheck finds no error.
TEST_F(EpubConvert, ManualsKeepTheirWordsAndPictures)
{
    const fs::path corpus = testutil::CorpusDir();
    if (corpus.empty())
        GTEST_SKIP() << "no corpus at " << TRANCEL_CORPUS_DIR;
    for (const char* name : {"003-pdflatex-image_pdflatex-image", "004-pdflatex-4-pages_pdflatex-4-pages",
                             "006-pdflatex-outline_pdflatex-outline", "026-latex-multicolumn_multicolumn"}) {
        SCOPED_TRACE(name);
        const fs::path pdf = corpus / (std::string(name) + ".pdf");
        Basedata_w item;
        item.type = 1;
        item.source = utf8::ToWide(pdf.string());
        item.dest = utf8::ToWide(out.path().string());
        item.exePath = utf8::ToWide(TRANCEL_RESOURCES_DIR);
        std::vector<Basedata_w> items{item};
        convert(items, utf8::ToWide(work.str()), nullptr, callback_funcs{});
        const std::string epub = utf8::FromWide(items[0].result);
        ASSERT_FALSE(epub.empty());
        EXPECT_TRUE(PassesEpubcheck(epub));

        int found = 0, total = 0;
        std::string missing;
        ASSERT_TRUE(testutil::WordCoverage(pdf, epub, found, total, missing));
        EXPECT_GE(found, 0.98 * total) << found << " of " << total << "; missing: " << missing;

        // pdfimages lists each use of a picture: "page num type ...".
        std::map<int, int> uses;
        std::istringstream list(testutil::Run("pdfimages -list " + testutil::Quote(pdf.string())));
        std::string line;
        while (std::getline(list, line)) {
            std::istringstream fields(line);
            int page = 0, num = 0;
            std::string type;
            if (fields >> page >> num >> type && type == "image")
                ++uses[page];
        }
        std::set<std::string> sources;
        int pictures = 0;
        for (const std::string& e : Entries(epub)) {
            if (!std::regex_match(e, std::regex("OEBPS/[0-9]+\\.html")))
                continue;
            const std::string chapter = Entry(epub, e);
            const int n = std::stoi(XPath(chapter, "count(//*[local-name()='img'])"));
            const int page = std::stoi(e.substr(6));
            EXPECT_GE(n, uses[page]) << "page " << page;
            for (int i = 1; i <= n; ++i)
                sources.insert(XPath(chapter, "string((//*[local-name()='img'])[" + std::to_string(i) + "]/@src)"));
            pictures += n;
        }
        EXPECT_EQ(sources.size(), static_cast<std::size_t>(pictures));
    }
}

// Every file of the corpus converts, with pictures and as text, into a book
// whose parts are well-formed and whose package starts right, or fails its
// item cleanly (state 3, no file). A few books of different kinds go through
// epubcheck as well. No picture of a book is all one colour (a blank region)
// or larger than 4 megapixels, and a book without pictures holds none. One
// case a corpus file.
class EpubCorpus : public EpubConvert, public ::testing::WithParamInterface<fs::path> {};

TEST_P(EpubCorpus, ConvertsOrFailsCleanly)
{
    const fs::path source = GetParam();
    if (source.empty())
        GTEST_SKIP() << "no corpus at " << TRANCEL_CORPUS_DIR;
    const std::set<std::string> checked = {"015-arabic_habibi.pdf", "026-latex-multicolumn_multicolumn.pdf",
                                           "007-imagemagick-images_imagemagick-CCITTFaxDecode.pdf"};
    const std::string name = source.filename().string();
    for (const bool asText : {false, true}) {
        SCOPED_TRACE(asText ? "as text" : "with pictures");
        const fs::path dest = out.path() / (asText ? "text" : "pictures");
        fs::create_directories(dest);
        Basedata_w item;
        item.type = 1;
        item.source = utf8::ToWide(source.string());
        item.dest = utf8::ToWide(dest.string());
        item.epubIgnoreImg = asText;
        const std::string epub = utf8::FromWide(Run(item).result);
        if (epub.empty()) {
            EXPECT_EQ(states.values, (std::vector<int>{1, 3}));
            EXPECT_FALSE(fs::exists(dest / (source.stem().string() + ".epub")));
            continue;
        }
        EXPECT_EQ(states.values, (std::vector<int>{1, 2}));
        const std::vector<std::string> entries = Entries(epub);
        ASSERT_GE(entries.size(), 5u);
        EXPECT_EQ(entries[0], "mimetype");
        const testutil::TempDir unpacked;
        int status = -1;
        testutil::Run("unzip -q " + testutil::Quote(epub) + " -d " + testutil::Quote(unpacked.path().string()) +
                          " && cd " + testutil::Quote(unpacked.path().string()) +
                          " && xmllint --nonet --noout META-INF/container.xml OEBPS/*.ncx OEBPS/*.opf "
                          "OEBPS/*.html 2>&1",
                      &status);
        EXPECT_EQ(status, 0);
        if (checked.count(name)) {
            EXPECT_TRUE(PassesEpubcheck(epub));
        }
        std::string faults;
        int pictures = 0;
        EXPECT_TRUE(testutil::EpubPictureFaults(epub, faults, pictures));
        EXPECT_EQ(faults, "");
        if (asText) {
            EXPECT_EQ(pictures, 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, EpubCorpus, ::testing::ValuesIn(testutil::CorpusCases()), testutil::CorpusCaseName);

} // namespace
