// Word 97-2003 documents written by the engine (output type 5), read by
// others: LibreOffice opens them (exported to PDF and to ODT in one
// session each), pdftotext reads its PDFs, antiword reads the documents.
// Sources: generated fixtures (columns, pages of three sizes, links, a
// picture, a dashed hairline, turned text, an empty page, 5000 words on one
// page, pictures of other resolutions) and a real text PDF of the corpus.
// Also: the "(N)" naming and the failure without the default Word data.

#include "engine/layout/entry.h"
#include "engine/layout/jobrecords.h"
#include "engine/layout/utf8.h"
#include "tests/support/testutil.h"
#include "wordlib/iscrivlet.h"
#include "wordlib/writerstate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testutil::Quote;
using testutil::TempDir;

const char* const kTextPdf = "004-pdflatex-4-pages_pdflatex-4-pages.pdf";   // of the corpus
const std::string kScripts = TRANCEL_SOURCE_DIR "/wordlib/tests/";
const std::string kSupport = TRANCEL_SOURCE_DIR "/tests/support/";
const std::string kDocxScripts = TRANCEL_SOURCE_DIR "/engine/writers/docx/tests/";

std::string Shell(const std::string& cmd, int* status = nullptr)
{
    return testutil::Run(cmd, status);
}

int PageCount(const std::string& pdf)
{
    const std::string info = Shell("pdfinfo " + Quote(pdf) + " 2>/dev/null");
    const std::size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// Page sizes of every page, in points.
std::vector<std::pair<double, double>> PageSizes(const std::string& pdf, int pages)
{
    std::vector<std::pair<double, double>> sizes;
    const std::string info =
        Shell("pdfinfo -f 1 -l " + std::to_string(pages) + " " + Quote(pdf) + " 2>/dev/null");
    const std::regex size(R"(Page +\d+ size: +([\d.]+) x ([\d.]+) pts)");
    for (std::sregex_iterator it(info.begin(), info.end(), size), end; it != end; ++it)
        sizes.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
    return sizes;
}

// Converts the PDFs with output type `type` (5 .doc, 6 .docx) into `dest`;
// the results, in order.
std::vector<std::string> ConvertToWord(const std::vector<std::string>& pdfs, const std::string& dest,
                                       const std::string& work, bool pagePictures, int type)
{
    std::vector<Basedata_w> items;
    for (const std::string& pdf : pdfs) {
        Basedata_w item;
        item.type = type;
        item.source = utf8::ToWide(pdf);
        item.dest = utf8::ToWide(dest);
        item.exePath = utf8::ToWide(TRANCEL_BINARY_DIR "/bin");
        item.convertKind = pagePictures;
        items.push_back(item);
    }
    fs::create_directories(dest);
    fs::create_directories(work);
    convert(items, utf8::ToWide(work), nullptr, callback_funcs{});
    std::vector<std::string> out;
    for (const Basedata_w& item : items)
        out.push_back(utf8::FromWide(item.result));
    return out;
}

std::vector<std::string> ConvertToDoc(const std::vector<std::string>& pdfs, const std::string& dest,
                                      const std::string& work, bool pagePictures = false)
{
    return ConvertToWord(pdfs, dest, work, pagePictures, 5);
}

// One LibreOffice session converts every document to `format` into `out`.
bool LibreOffice(const std::vector<std::string>& docs, const std::string& format, const std::string& out,
                 const std::string& profile)
{
    std::string files;
    for (const std::string& d : docs)
        files += " " + Quote(d);
    return testutil::LibreOfficeRun(profile, "--convert-to " + format + " --outdir " + Quote(out) + files) == 0;
}

// The pixels darker than mid-grey in a rectangle of points (from the top
// left) of the first page of a PDF rendered in grey at 36 dpi; -1 when it
// cannot be rendered.
int DarkPixels(const std::string& pdf, double x0, double y0, double x1, double y1)
{
    const std::string pgm = Shell("pdftoppm -gray -r 36 -f 1 -l 1 " + Quote(pdf) + " 2>/dev/null");
    int w = 0, h = 0, maxval = 0, used = 0;
    if (std::sscanf(pgm.c_str(), "P5 %d %d %d%n", &w, &h, &maxval, &used) != 3 || maxval != 255)
        return -1;
    const std::size_t start = static_cast<std::size_t>(used) + 1;
    if (pgm.size() < start + static_cast<std::size_t>(w) * h)
        return -1;
    int dark = 0;
    for (int y = static_cast<int>(y0 / 2); y < static_cast<int>(y1 / 2) && y < h; ++y)
        for (int x = static_cast<int>(x0 / 2); x < static_cast<int>(x1 / 2) && x < w; ++x)
            dark += static_cast<unsigned char>(pgm[start + static_cast<std::size_t>(y) * w + x]) < 150 ? 1 : 0;
    return dark;
}

struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;   // points from the top left
    double width() const { return x1 - x0; }
    double height() const { return y1 - y0; }
};

// The bounds of the pixels near a colour on the first page of a PDF
// rendered at 144 dpi, in points; an empty box when there are none or the
// page cannot be rendered.
Box ColourBox(const std::string& pdf, int r, int g, int b)
{
    const std::string ppm = Shell("pdftoppm -r 144 -f 1 -l 1 " + Quote(pdf) + " 2>/dev/null");
    int w = 0, h = 0, maxval = 0, used = 0;
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &w, &h, &maxval, &used) != 3 || maxval != 255)
        return {};
    const std::size_t start = static_cast<std::size_t>(used) + 1;
    if (ppm.size() < start + static_cast<std::size_t>(w) * h * 3)
        return {};
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto* p = reinterpret_cast<const unsigned char*>(ppm.data()) + start +
                            (static_cast<std::size_t>(y) * w + x) * 3;
            if (std::abs(p[0] - r) + std::abs(p[1] - g) + std::abs(p[2] - b) > 60)
                continue;
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x + 1);
            y1 = std::max(y1, y + 1);
        }
    if (x1 < 0)
        return {};
    return Box{x0 / 2.0, y0 / 2.0, x1 / 2.0, y1 / 2.0};
}

std::string Stem(const std::string& path)
{
    return fs::path(path).stem().string();
}

class DocOracle : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new TempDir;
        const std::string d = dir->str();
        int status = -1;
        Shell("/usr/bin/python3 " + Quote(kScripts + "doc_fixtures.py") + " " + Quote(d + "pdf") +
                  " mixed many pictures tall overhang columns 2>&1",
              &status);
        ASSERT_EQ(status, 0);
        Shell("/usr/bin/python3 " + Quote(kDocxScripts + "docx_fixtures.py") + " " + Quote(d + "pdf") +
                  " scanned rtl fonts unmapped justified tex 2>&1",
              &status);
        ASSERT_EQ(status, 0);
        // The mixed PDF twice: the second document may not replace the first.
        docs = ConvertToDoc({d + "pdf/mixed.pdf", d + "pdf/many.pdf", d + "pdf/mixed.pdf", d + "pdf/scanned.pdf",
                             d + "pdf/pictures.pdf", d + "pdf/tall.pdf", d + "pdf/rtl.pdf", d + "pdf/fonts.pdf",
                             d + "pdf/unmapped.pdf", d + "pdf/justified.pdf", d + "pdf/tex.pdf"},
                            d + "doc", d + "work/");
        // The tall page once more, as one picture of the page.
        const std::vector<std::string> pictured = ConvertToDoc({d + "pdf/tall.pdf"}, d + "pictured", d + "work/", true);
        docs.insert(docs.end(), pictured.begin(), pictured.end());
        docs.push_back(ConvertToDoc({d + "pdf/overhang.pdf"}, d + "doc", d + "work/").front());
        docs.push_back(ConvertToDoc({d + "pdf/columns.pdf"}, d + "doc", d + "work/").front());
        ASSERT_EQ(docs.size(), 14u);
        for (const std::string& doc : docs)
            ASSERT_FALSE(doc.empty());
        ASSERT_TRUE(
            LibreOffice({docs[0], docs[1], docs[3], docs[4], docs[5], docs[6], docs[8], docs[9], docs[10], docs[12],
                         docs[13]},
                        "pdf",
                        d + "lo", d + "profile"));
        ASSERT_TRUE(LibreOffice({docs[11]}, "pdf", d + "lo-pictured", d + "profile"));
        ASSERT_TRUE(LibreOffice({docs[0], docs[3], docs[7]}, "odt", d + "lo", d + "profile"));
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }

    static std::string Exported(std::size_t i, const std::string& ext)
    {
        return dir->str() + "lo/" + Stem(docs[i]) + ext;
    }

    static void OutputNamesNeverReplaceAFile();
    static void MixedPagesLinksAndPictures();
    static void FiveThousandRunsOnOnePage();
    static void InvisibleTextStaysUnseen();
    static void PicturesShowAtTheirPlacesSize();
    static void TallPageScaledWithItsContent();
    static void RightToLeftLinesKeepTheirOrder();
    static void FontsNameAStandIn();
    static void UnreadableTextShowsAsPicture();
    static void JustifiedLinesKeepTheirMargin();
    static void ClippedLineStaysWhole();
    static void NumberColumnsKeepTheirWidth();

    static TempDir* dir;
    static std::vector<std::string> docs;
};

TempDir* DocOracle::dir = nullptr;
std::vector<std::string> DocOracle::docs;

// One test, so that LibreOffice starts once for all documents (ctest runs
// each test in a process of its own).
TEST_F(DocOracle, OthersReadEveryDocument)
{
    {
        SCOPED_TRACE("output names");
        OutputNamesNeverReplaceAFile();
    }
    {
        SCOPED_TRACE("mixed pages");
        MixedPagesLinksAndPictures();
    }
    {
        SCOPED_TRACE("5000 runs");
        FiveThousandRunsOnOnePage();
    }
    {
        SCOPED_TRACE("invisible text");
        InvisibleTextStaysUnseen();
    }
    {
        SCOPED_TRACE("picture sizes");
        PicturesShowAtTheirPlacesSize();
    }
    {
        SCOPED_TRACE("tall page");
        TallPageScaledWithItsContent();
    }
    {
        SCOPED_TRACE("right-to-left lines");
        RightToLeftLinesKeepTheirOrder();
    }
    {
        SCOPED_TRACE("font stand-ins");
        FontsNameAStandIn();
    }
    {
        SCOPED_TRACE("text without characters");
        UnreadableTextShowsAsPicture();
    }
    {
        SCOPED_TRACE("justified page");
        JustifiedLinesKeepTheirMargin();
    }
    {
        SCOPED_TRACE("line past the page's edge");
        ClippedLineStaysWhole();
    }
    {
        SCOPED_TRACE("number columns");
        NumberColumnsKeepTheirWidth();
    }
}

void DocOracle::OutputNamesNeverReplaceAFile()
{
    const std::string base = dir->str() + "doc/mixed";
    EXPECT_EQ(docs[0], base + ".doc");
    EXPECT_EQ(docs[2], base + "(1).doc");
    EXPECT_TRUE(fs::exists(docs[0]));
    EXPECT_TRUE(fs::exists(docs[2]));
}

// Pages of three sizes (A1 scaled to the format's 22 inches, keeping its
// proportions), an empty page kept, links to a page and to an address,
// the picture, and the text of every page.
void DocOracle::MixedPagesLinksAndPictures()
{
    const std::string pdf = Exported(0, ".pdf");
    ASSERT_EQ(PageCount(pdf), 5);
    const auto sizes = PageSizes(pdf, 5);
    ASSERT_EQ(sizes.size(), 5u);
    const double a1h = 22 * 72.0, a1w = 22 * 72.0 * 1683.78 / 2383.94;
    const std::pair<double, double> expected[] = {
        {595.28, 841.89}, {1190.55, 841.89}, {a1w, a1h}, {595.28, 841.89}, {595.28, 841.89}};
    for (int p = 0; p < 5; ++p) {
        SCOPED_TRACE(p + 1);
        EXPECT_NEAR(sizes[p].first, expected[p].first, 1.0);
        EXPECT_NEAR(sizes[p].second, expected[p].second, 1.0);
    }
    const std::string words = Shell("pdftotext " + Quote(pdf) + " - 2>/dev/null");
    for (const char* w : {"leftcolumn", "rightcolumn", "jumpone", "website", "athree", "aonetarget", "lastpage"})
        EXPECT_NE(words.find(w), std::string::npos) << w;
    EXPECT_EQ(Shell("pdftotext -f 4 -l 4 " + Quote(pdf) + " - 2>/dev/null").find_first_not_of(" \n\f"),
              std::string::npos);

    // LibreOffice's own document: the bookmark of the link's target page,
    // both link targets and the picture.
    const std::string odt = Exported(0, ".odt");
    const std::string content = Shell("unzip -p " + Quote(odt) + " content.xml");
    ASSERT_FALSE(content.empty());
    EXPECT_TRUE(std::regex_search(content, std::regex(R"(<text:bookmark(-start)? text:name="bm0")")));
    EXPECT_NE(content.find("xlink:href=\"#bm0\""), std::string::npos);
    EXPECT_NE(content.find("xlink:href=\"https://example.org/word19\""), std::string::npos);
    EXPECT_NE(content.find("<draw:image"), std::string::npos);
    // The bookmark stands on the A1 page: after the text of the A3 page.
    EXPECT_LT(content.find("athree"), content.find("text:name=\"bm0\""));
    const std::string styles = Shell("unzip -p " + Quote(odt) + " styles.xml");
    EXPECT_NE(styles.find("fo:page-width=\"16.5354in\""), std::string::npos);
    EXPECT_NE(styles.find("fo:page-height=\"22in\""), std::string::npos);
}

void DocOracle::FiveThousandRunsOnOnePage()
{
    const std::string pdf = Exported(1, ".pdf");
    ASSERT_EQ(PageCount(pdf), 1);
    const std::string words = Shell("pdftotext " + Quote(pdf) + " - 2>/dev/null");
    for (const char* w : {"w0", "w2500", "w4999"})
        EXPECT_TRUE(std::regex_search(words, std::regex(std::string("\\b") + w + "\\b"))) << w;
}

// The invisible text layer over a scanned page (24 points from 100 points
// in, baseline 292 points from the top, over a light grey picture): the
// words are in the document, hidden, so LibreOffice neither shows nor
// exports them.
void DocOracle::InvisibleTextStaysUnseen()
{
    const std::string pdf = Exported(3, ".pdf");
    ASSERT_EQ(PageCount(pdf), 1);
    EXPECT_EQ(DarkPixels(pdf, 100, 270, 380, 296), 0);
    EXPECT_GT(DarkPixels(pdf, 0, 0, 595, 60), 100);   // the scan's dark bar
    EXPECT_EQ(Shell("pdftotext " + Quote(pdf) + " - 2>/dev/null").find("unseen"), std::string::npos);
    const std::string content = Shell("unzip -p " + Quote(Exported(3, ".odt")) + " content.xml");
    EXPECT_NE(content.find("unseen layer words"), std::string::npos) << content.substr(0, 3000);
    EXPECT_NE(content.find("text:display=\"none\""), std::string::npos);
}

// Pictures whose pixels are not 96 to the inch, one without any declared
// resolution: LibreOffice sizes a picture by its pixels and resolution, and
// shows each within 2 percent of the size of its place on the page.
void DocOracle::PicturesShowAtTheirPlacesSize()
{
    const std::string pdf = Exported(4, ".pdf");
    ASSERT_EQ(PageCount(pdf), 1);
    struct Case {
        const char* name;
        int r, g, b;
        Box place;
    };
    const Case cases[] = {
        {"300 x 200 pixels without JFIF at 250 x 130 points", 30, 60, 220, {60, 100, 310, 230}},
        {"120 x 90 pixels at 160 x 100 points", 40, 180, 60, {340, 400, 500, 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Box shown = ColourBox(pdf, c.r, c.g, c.b);
        ASSERT_GT(shown.width(), 0);
        EXPECT_NEAR(shown.width() / c.place.width(), 1.0, 0.02);
        EXPECT_NEAR(shown.height() / c.place.height(), 1.0, 0.02);
        EXPECT_NEAR(shown.x0, c.place.x0, 2.0);
        EXPECT_NEAR(shown.y0, c.place.y0, 2.0);
    }
}

// A page of 600 x 2400 points becomes the format's largest, 396 x 1584,
// and what it holds is scaled with it (by 0.66): its last line stands
// inside the page, where the scaled page has it, both as text and when the
// page becomes one picture.
void DocOracle::TallPageScaledWithItsContent()
{
    const double scale = 1584.0 / 2400.0;
    const double bottomBaseline = (2400 - 60) * scale, topBaseline = 100 * scale;
    const std::string text = Exported(5, ".pdf");
    ASSERT_EQ(PageCount(text), 1);
    const auto size = PageSizes(text, 1);
    ASSERT_EQ(size.size(), 1u);
    EXPECT_NEAR(size[0].first, 396.0, 1.0);
    EXPECT_NEAR(size[0].second, 1584.0, 1.0);
    const std::string words = Shell("pdftotext -bbox " + Quote(text) + " - 2>/dev/null");
    for (const auto& [word, baseline] : {std::pair{"tallbottom", bottomBaseline}, std::pair{"talltop", topBaseline}}) {
        SCOPED_TRACE(word);
        std::smatch m;
        const std::regex box(std::string(R"re(yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">)re") + word + "<");
        ASSERT_TRUE(std::regex_search(words, m, box)) << words;
        EXPECT_LE(std::stod(m[2]), 1584.0);
        EXPECT_NEAR(std::stod(m[2]), baseline, 8.0);
    }

    const std::string pictured = dir->str() + "lo-pictured/" + Stem(docs[11]) + ".pdf";
    ASSERT_EQ(PageCount(pictured), 1);
    EXPECT_NEAR(PageSizes(pictured, 1).at(0).second, 1584.0, 1.0);
    EXPECT_GT(DarkPixels(pictured, 40, bottomBaseline - 12, 160, bottomBaseline + 4), 10);
    EXPECT_GT(DarkPixels(pictured, 40, topBaseline - 12, 160, topBaseline + 4), 10);
}

// Hebrew and Arabic lines, right-aligned, a Hebrew title at 36 points, and
// a Latin line holding Hebrew words: LibreOffice shows each line with its
// words in the order pdftotext reads the source, ending where it ends on
// the page, the title at its size (its complex-script size); antiword reads
// the Hebrew words in that order.
void DocOracle::RightToLeftLinesKeepTheirOrder()
{
    testutil::ExpectLinesKept(dir->str() + "pdf/rtl.pdf", Exported(6, ".pdf"), 5);
    int status = -1;
    const std::string text = Shell("antiword -m UTF-8.txt " + Quote(docs[6]) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << text;
    // "shalom olam yafe" as written, first word first.
    EXPECT_NE(text.find("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xd7\xa2\xd7\x95\xd7\x9c\xd7\x9d "
                        "\xd7\x99\xd7\xa4\xd7\x94"),
              std::string::npos)
        << text;
}

// Lines in Times, Courier and Helvetica (not embedded): the font table
// names beside each, as its alternative, the Liberation family of its
// widths, and its kind; LibreOffice reads both into its own document (a
// list of families, the PDF's first).
void DocOracle::FontsNameAStandIn()
{
    const std::string content = Shell("unzip -p " + Quote(Exported(7, ".odt")) + " content.xml");
    for (const auto& [name, standIn, kind] : {std::tuple{"Times", "Liberation Serif", "roman"},
                                              std::tuple{"Courier", "Liberation Mono", "modern"},
                                              std::tuple{"Helvetica", "Liberation Sans", "swiss"}}) {
        const std::regex face(std::string("<style:font-face style:name=\"") + name + "\" svg:font-family=\"" + name +
                              ", &apos;" + standIn + "&apos;\" style:font-family-generic=\"" + kind + "\"");
        EXPECT_TRUE(std::regex_search(content, face)) << name << "\n" << content.substr(0, 3000);
    }
}

// Two words of a font whose glyphs have no characters (baseline 292 points
// from the top, from 100 to 243 points in) between two lines of readable
// text: LibreOffice shows the glyphs where the page has them, about as dark
// as the source (a document without them shows nothing there), and neither
// LibreOffice nor antiword reads replacement characters, while both read
// the lines around them.
void DocOracle::UnreadableTextShowsAsPicture()
{
    const std::string pdf = Exported(8, ".pdf");
    ASSERT_EQ(PageCount(pdf), 1);
    const int source = DarkPixels(dir->str() + "pdf/unmapped.pdf", 96, 268, 248, 296);
    ASSERT_GT(source, 40);
    const int shown = DarkPixels(pdf, 96, 268, 248, 296);
    EXPECT_GT(shown, source / 2);
    EXPECT_LT(shown, source * 2);
    const std::string replacement = "\xef\xbf\xbd";
    int status = -1;
    for (const std::string& text : {Shell("pdftotext " + Quote(pdf) + " - 2>/dev/null"),
                                    Shell("antiword -m UTF-8.txt " + Quote(docs[8]) + " 2>&1", &status)}) {
        EXPECT_NE(text.find("readable above"), std::string::npos) << text;
        EXPECT_NE(text.find("readable below"), std::string::npos) << text;
        EXPECT_EQ(text.find(replacement), std::string::npos) << text;
    }
    EXPECT_EQ(status, 0);
}

// Paragraphs justified between margins of 72 points in Times-Roman and
// Courier (not embedded): LibreOffice sets them in a serif and a fixed-pitch
// face of their widths, and no word crosses the right margin. Paragraphs of
// pdfLaTeX in Computer Modern Roman and Typewriter (CMR12, CMTT12, which
// no reader has): all their words in the serif and the fixed-pitch
// stand-in, not in the sans face that fontconfig gives for unknown names.
void DocOracle::JustifiedLinesKeepTheirMargin()
{
    testutil::ExpectJustifiedPageKept(Exported(9, ".pdf"));
    SCOPED_TRACE("Computer Modern");
    testutil::ExpectSerifAndMonoKept(Exported(10, ".pdf"), "LiberationSerif", "LiberationMono");
    // The words, in any order (without a hyphen at any line end).
    auto words = [](const std::string& pdf) {
        std::istringstream in(Shell("pdftotext " + Quote(pdf) + " - 2>/dev/null"));
        std::vector<std::string> all(std::istream_iterator<std::string>(in), {});
        std::sort(all.begin(), all.end());
        return all;
    };
    const std::vector<std::string> source = words(dir->str() + "pdf/tex.pdf");
    ASSERT_EQ(source.size(), 240u);
    EXPECT_EQ(words(Exported(10, ".pdf")), source);
}

// A code line that runs past the page's right edge (the page clips it)
// stays one line in LibreOffice, as in the source, instead of wrapping and
// pushing the lines under it down: the page keeps its 62 lines, the first
// holding the words up to the edge.
void DocOracle::ClippedLineStaysWhole()
{
    const std::string pdf = Exported(12, ".pdf");
    EXPECT_EQ(PageCount(pdf), 1);
    std::istringstream in(Shell("pdftotext -layout " + Quote(pdf) + " - 2>/dev/null"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (line.find_first_not_of(" \f") != std::string::npos)
            lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 62u);
    EXPECT_NE(lines[0].find("overhang w00"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("w20"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("line00 short code line"), std::string::npos) << lines[1];
    EXPECT_NE(lines[61].find("line60 short code line"), std::string::npos) << lines[61];
}

// A listing of number columns set in Courier, its gaps five characters
// wide: in LibreOffice each of the 30 lines stays one line of its 15 words
// (with gaps a character wider, each would wrap), and antiword reads every
// word.
void DocOracle::NumberColumnsKeepTheirWidth()
{
    auto lines = [](const std::string& text) {
        std::vector<std::vector<std::string>> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::vector<std::string> w(std::istream_iterator<std::string>(words), {});
            if (!w.empty())
                out.push_back(std::move(w));
        }
        return out;
    };
    const std::string pdf = Exported(13, ".pdf");
    EXPECT_EQ(PageCount(pdf), 1);
    const auto exported = lines(Shell("pdftotext -layout " + Quote(pdf) + " - 2>/dev/null"));
    ASSERT_EQ(exported.size(), 30u);
    for (std::size_t row = 0; row < exported.size(); ++row) {
        SCOPED_TRACE(row);
        ASSERT_EQ(exported[row].size(), 15u);
        EXPECT_EQ(exported[row][0], (row < 10 ? "row0" : "row") + std::to_string(row));
        EXPECT_EQ(exported[row][14], std::string(1, ".01234"[(row + 14) % 6]));
    }
    int status = -1;
    const auto read = lines(Shell("antiword " + Quote(docs[13]) + " 2>&1", &status));
    EXPECT_EQ(status, 0);
    std::size_t words = 0;
    for (const auto& line : read)
        words += line.size();
    EXPECT_EQ(words, 30u * 15u);
}

// The pages of a PDF that hold at least one picture, as pdfimages lists
// them.
std::set<int> PagesWithPictures(const std::string& pdf)
{
    std::set<int> pages;
    std::istringstream in(Shell("pdfimages -list " + Quote(pdf) + " 2>/dev/null"));
    std::string line;
    for (int i = 0; i < 2 && std::getline(in, line); ++i) {
    }
    int page = 0;
    while (in >> page) {
        pages.insert(page);
        std::getline(in, line);
    }
    return pages;
}

// Every page of a document of page pictures shows its picture, the last
// one too.
void EveryPageShowsItsPicture(const std::string& source, const std::string& exported)
{
    const int pages = PageCount(source);
    ASSERT_GT(pages, 1);
    ASSERT_EQ(PageCount(exported), pages);
    std::set<int> all;
    for (int p = 1; p <= pages; ++p)
        all.insert(p);
    EXPECT_EQ(PagesWithPictures(exported), all);
}

// The mean colour of a rectangle of points (from the top left) of the
// first page of a PDF rendered at 72 dpi; {-1, -1, -1} when it cannot be
// rendered.
std::array<double, 3> MeanColour(const std::string& pdf, const Box& box)
{
    const std::string ppm = Shell("pdftoppm -r 72 -f 1 -l 1 " + Quote(pdf) + " 2>/dev/null");
    int w = 0, h = 0, maxval = 0, used = 0;
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &w, &h, &maxval, &used) != 3 || maxval != 255)
        return {-1, -1, -1};
    const std::size_t start = static_cast<std::size_t>(used) + 1;
    if (ppm.size() < start + static_cast<std::size_t>(w) * h * 3)
        return {-1, -1, -1};
    std::array<double, 3> sum{};
    int n = 0;
    for (int y = static_cast<int>(box.y0); y < static_cast<int>(box.y1) && y < h; ++y)
        for (int x = static_cast<int>(box.x0); x < static_cast<int>(box.x1) && x < w; ++x) {
            const auto* p = reinterpret_cast<const unsigned char*>(ppm.data()) + start +
                            (static_cast<std::size_t>(y) * w + x) * 3;
            for (int c = 0; c < 3; ++c)
                sum[c] += p[c];
            ++n;
        }
    if (n == 0)
        return {-1, -1, -1};
    for (double& c : sum)
        c /= n;
    return sum;
}

// Fills at 30% opacity (the "translucent" fixture): a red one over a
// picture of blue and yellow bands, a green one over words. What lies under
// each shows through as on the page: every sample keeps the source's
// colour, where a solid fill would give red or green.
void TranslucentFillsShowWhatIsUnder(const std::string& source, const std::string& exported)
{
    ASSERT_EQ(PageCount(exported), 1);
    const double top = 841.89;
    struct Sample {
        const char* name;
        Box box;
    };
    const Sample samples[] = {
        {"yellow band under red", {100, top - 698, 270, top - 682}},
        {"blue band under red", {100, top - 678, 270, top - 662}},
        {"blue band beside red", {320, top - 678, 500, top - 662}},
        {"above the words under green", {100, top - 243, 295, top - 240}},
    };
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.name);
        const auto want = MeanColour(source, s.box);
        const auto got = MeanColour(exported, s.box);
        ASSERT_GE(want[0], 0);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(got[c], want[c], 25.0) << "channel " << c;
    }
}

// Two columns of justified text in a face that readers lack and set in a
// wider one (the "unknownserif" fixture): the pages stay as many, and every
// line of the first page stays one line, its words in order, ending no
// further right than on the page: none wraps, none runs into the next
// column or over the page's edge. (A word that pdftotext reads as a line
// of its own, out of a line of wide gaps, says nothing of its line's end.)
void LinesStayInTheirColumns(const std::string& source, const std::string& exported)
{
    ASSERT_EQ(PageCount(exported), PageCount(source));
    const std::vector<testutil::LineKept> lines = testutil::LinesKept(source, exported);
    ASSERT_GT(lines.size(), 90u);
    int wrapped = 0, over = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].pairs == 0)
            continue;
        SCOPED_TRACE("line " + std::to_string(i + 1));
        wrapped += lines[i].kept == lines[i].pairs ? 0 : 1;
        over += lines[i].right <= 2.0 ? 0 : 1;
        EXPECT_EQ(lines[i].kept, lines[i].pairs);
        EXPECT_LE(lines[i].right, 2.0);
    }
    EXPECT_EQ(wrapped, 0);
    EXPECT_EQ(over, 0);
}

// Right-to-left lines whose numbers stand in brackets (the "rtlnumbers"
// fixture): LibreOffice shows each line as the page does, its words,
// digits and brackets in their order.
void NumbersInRightToLeftLinesKeepTheirOrder(const std::string& source, const std::string& exported)
{
    testutil::ExpectLinesKept(source, exported, 3);
}

// A page of a PDF rebuilt in a Word format, read back by LibreOffice: a
// fixture made by `script` (of tests/support or the Word writers' tests),
// converted as text or as page pictures, its export checked against the
// source.
struct RebuiltCase {
    const char* name;
    std::string script;
    const char* kind;
    bool pagePictures;
    void (*check)(const std::string& source, const std::string& exported);
    int onlyType = 0;   // the one output type the case holds for; 0 both
};

const RebuiltCase kRebuiltCases[] = {
    // 30 pages as pictures: the table stream passes 4096 bytes and ends
    // with the drawing, whose last shape LibreOffice used to drop.
    {"PagePictures", kSupport + "pdfgen.py", "pages30", true, EveryPageShowsItsPicture},
    {"TranslucentFills", kDocxScripts + "docx_fixtures.py", "translucent", false, TranslucentFillsShowWhatIsUnder},
    {"LinesInColumns", kDocxScripts + "docx_fixtures.py", "unknownserif", false, LinesStayInTheirColumns},
    // In a .doc LibreOffice still sets the spaces between right-to-left
    // words and numbers apart from the page.
    {"RightToLeftNumbers", kDocxScripts + "docx_fixtures.py", "rtlnumbers", false,
     NumbersInRightToLeftLinesKeepTheirOrder, 6},
};

// Every case in each output type it holds for.
std::vector<std::tuple<RebuiltCase, int>> RebuiltParams()
{
    std::vector<std::tuple<RebuiltCase, int>> params;
    for (const RebuiltCase& c : kRebuiltCases) {
        for (int type : {5, 6}) {
            if (c.onlyType == 0 || c.onlyType == type)
                params.emplace_back(c, type);
        }
    }
    return params;
}

void PrintTo(const RebuiltCase& c, std::ostream* os)
{
    *os << c.name;
}

class RebuiltPage : public ::testing::TestWithParam<std::tuple<RebuiltCase, int>> {};

// One LibreOffice session per case and format, so that ctest spreads them.
TEST_P(RebuiltPage, LibreOfficeShowsItAsOnThePage)
{
    const auto& [c, type] = GetParam();
    TempDir dir;
    const std::string d = dir.str();
    int status = -1;
    const std::string made = Shell("/usr/bin/python3 " + Quote(c.script) + " " + Quote(d + "pdf") + " " + c.kind +
                                       ":source 2>&1",
                                   &status);
    ASSERT_EQ(status, 0) << made;
    const std::string source = d + "pdf/source.pdf";
    const std::vector<std::string> docs = ConvertToWord({source}, d + "out", d + "work/", c.pagePictures, type);
    ASSERT_EQ(docs.size(), 1u);
    ASSERT_FALSE(docs[0].empty());
    ASSERT_TRUE(LibreOffice(docs, "pdf", d + "lo", d + "profile"));
    c.check(source, d + "lo/" + Stem(docs[0]) + ".pdf");
}

INSTANTIATE_TEST_SUITE_P(BothFormats, RebuiltPage,
                         ::testing::ValuesIn(RebuiltParams()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == 5 ? "Doc" : "Docx");
                         });

// A real text PDF of the corpus: LibreOffice's pages are as many as the
// source's and hold at least 90 percent of the words pdftotext finds in the
// source; antiword reads the document.
TEST(DocCorpus, RealTextKeepsItsPagesAndWords)
{
    const fs::path corpus = testutil::CorpusDir();
    if (corpus.empty())
        GTEST_SKIP() << "no corpus at " << TRANCEL_CORPUS_DIR;
    const std::string source = (corpus / kTextPdf).string();
    TempDir dir;
    const std::string d = dir.str();
    const std::vector<std::string> docs = ConvertToDoc({source}, d + "doc", d + "work/");
    ASSERT_EQ(docs.size(), 1u);
    ASSERT_FALSE(docs[0].empty());
    ASSERT_TRUE(LibreOffice(docs, "pdf", d + "lo", d + "profile"));
    const std::string pdf = d + "lo/" + Stem(docs[0]) + ".pdf";
    ASSERT_EQ(PageCount(pdf), PageCount(source));
    const std::string txt = d + "text.txt";
    Shell("pdftotext -raw " + Quote(pdf) + " " + Quote(txt));
    int status = -1;
    const std::string coverage =
        Shell("/usr/bin/python3 " + Quote(kSupport + "wordcoverage.py") + " " + Quote(source) + " " + Quote(txt),
              &status);
    ASSERT_EQ(status, 0) << coverage;
    int found = 0, total = 0;
    ASSERT_EQ(std::sscanf(coverage.c_str(), "%d %d", &found, &total), 2) << coverage;
    ASSERT_GT(total, 1000);
    EXPECT_GE(found * 10, total * 9) << coverage;

    const std::string text = Shell("antiword " + Quote(docs[0]) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << text;
    EXPECT_NE(text.find("Hello, here is some text without a meaning."), std::string::npos) << text.substr(0, 2000);
}

// Without the default Word data nothing is written: the path is empty, no
// file is left, and the log says why.
TEST(DocWriter, MissingDefaultDataFailsTheSave)
{
    TempDir dir;
    IScrivlet writer;
    writer.state().dataFolder = dir.str() + "no-such-folder/";
    writer.write(nullptr);
    testing::internal::CaptureStderr();
    const std::wstring path = writer.save(utf8::ToWide(dir.str()), L"x");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(path.empty());
    EXPECT_NE(log.find("Save File Failed"), std::string::npos) << log;
    EXPECT_NE(log.find("default_stsh"), std::string::npos) << log;
    EXPECT_TRUE(fs::is_empty(dir.path()));

    // The same object writes the next document once the data is there.
    writer.state().dataFolder.clear();
    writer.write(nullptr);
    const std::wstring next = writer.save(utf8::ToWide(dir.str()), L"x.doc");
    EXPECT_EQ(utf8::FromWide(next), dir.str() + "x.doc");
    int status = -1;
    Shell("antiword " + Quote(dir.str() + "x.doc") + " >/dev/null 2>&1", &status);
    EXPECT_EQ(status, 0);
}

} // namespace
