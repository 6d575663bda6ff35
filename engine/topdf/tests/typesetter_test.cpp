// The typesetter fed by content events: the protocol's edge cases on the
// laid-out lines, and whole documents read back by poppler (pdftotext,
// pdftoppm) and checked by qpdf.
#include "engine/topdf/tests/topdftestutil.h"
#include "engine/topdf/topdf.h"

#include <filesystem>
#include <regex>
#include <map>
#include <sstream>

namespace {

using namespace topdftest;
namespace fs = std::filesystem;

std::u16string TokenText(const OToken& token)
{
    auto* text = dynamic_cast<const OStrToken*>(&token);
    return text ? text->text : u"";
}

// The text tokens of each line of the current page that holds any.
std::vector<std::u16string> LineTexts(OPdfDocument& doc)
{
    std::vector<std::u16string> lines;
    for (const OPdfLine& line : doc.current()->lines) {
        std::u16string text;
        for (const auto& token : line.tokens)
            text += TokenText(*token);
        if (!line.tokens.empty())
            lines.push_back(text);
    }
    return lines;
}

OStrToken* LastText(OPdfDocument& doc)
{
    for (auto line = doc.current()->lines.rbegin(); line != doc.current()->lines.rend(); ++line) {
        for (auto token = line->tokens.rbegin(); token != line->tokens.rend(); ++token) {
            if (auto* text = dynamic_cast<OStrToken*>(token->get()))
                return text;
        }
    }
    return nullptr;
}

std::string PngBytes(int width, int height)
{
    testutil::TempDir dir;
    const std::string path = dir.str() + "p.png";
    Shell("convert -size " + std::to_string(width) + "x" + std::to_string(height) + " xc:teal " + Quote(path));
    return testutil::ReadFile(path);
}

TEST(ContentEvents, TextEventsMakeLines)
{
    OPdfDocument doc;
    doc.setupPage(KIND_TEXT, 8.5, 11, 86, 72, 12);
    Events e(doc);
    e.text16(u"A\r\nB");
    EXPECT_EQ(LineTexts(doc), (std::vector<std::u16string>{u"A", u"B"}));
    // Empty texts change nothing.
    const int y = doc.current()->curY, x = doc.current()->curX;
    e.text("");
    e.text16(u"");
    EXPECT_EQ(doc.current()->curY, y);
    EXPECT_EQ(doc.current()->curX, x);
    // Text is copied: the sender's buffer may change after the event.
    std::string buffer = "copied";
    e.text(buffer);
    buffer = "XXXXXX";
    EXPECT_EQ(LastText(doc)->text, u"copied");
}

TEST(ContentEvents, GlyphWidthsAndWrapping)
{
    OPdfDocument doc;
    doc.setupPage(KIND_TEXT, 8.5, 11, 86, 72, 12);
    Events e(doc);
    // Text is as wide as the advances of the glyphs that draw it.
    auto advance = [&](char32_t c) { return doc.fonts().glyph(0, c).advance; };
    long long letters = 0;
    for (char c = 'a'; c <= 'j'; ++c)
        letters += advance(static_cast<char32_t>(c));
    ASSERT_GT(letters, 0);
    e.paragraph("abcdefghij");
    EXPECT_EQ(LastText(doc)->width, (letters * 12 + 500) / 1000);
    // Ideographs are a full em wide, narrower letters less.
    e.paragraph("\xe4\xbd\xa0\xe5\xa5\xbd\xe4\xbd\xa0\xe5\xa5\xbd\xe4\xbd\xa0\xe5\xa5\xbd\xe4\xbd\xa0\xe5\xa5\xbd"
                "\xe4\xbd\xa0\xe5\xa5\xbd");
    EXPECT_EQ(LastText(doc)->width, 120);
    EXPECT_LT(advance(U'i'), advance(U'm'));
    // Lines break after the last blank that fits: no word is cut.
    e.paragraph(std::string(60, 'x') + " " + std::string(60, 'y') + " " + std::string(200, 'z'));
    const auto lines = LineTexts(doc);
    // 440 points hold this many z at size 12: the z run takes whole lines
    // of them and the rest.
    const std::size_t perLine = static_cast<std::size_t>(440 * 1000 / (advance(U'z') * 12));
    ASSERT_GT(perLine, 60u);
    ASSERT_LT(perLine, 100u);
    const std::size_t zLines = (200 + perLine - 1) / perLine;
    ASSERT_GE(lines.size(), zLines + 2);
    const std::size_t first = lines.size() - zLines - 2;
    EXPECT_EQ(lines[first], std::u16string(60, u'x') + u" ");
    EXPECT_EQ(lines[first + 1], std::u16string(60, u'y') + u" ");
    for (std::size_t i = 0; i < zLines; ++i)
        EXPECT_EQ(lines[first + 2 + i], std::u16string(std::min<std::size_t>(perLine, 200 - i * perLine), u'z'));
    // A character wider than the whole line gets a line of its own.
    e.event(CE_BOX_SIZE, 5, 0);
    e.text("ab");
    const auto narrow = LineTexts(doc);
    EXPECT_EQ(narrow[narrow.size() - 2], u"a");
    EXPECT_EQ(narrow.back(), u"b");
}

// A cell that spans columns is one cell over them, its text as wide as
// they are together; the next cell begins after them.
TEST(ContentEvents, CellSpanningColumns)
{
    OPdfDocument doc;
    doc.setupPage(KIND_TEXT, 8.5, 11, 86, 72, 12);
    Events e(doc);
    e.table(TABLE_COLUMN, 0);
    for (int c = 0; c < 3; ++c)
        e.table(TABLE_COLUMN, 1800);   // 100 points each
    OPdfTable* table = doc.current()->openTable;
    ASSERT_NE(table, nullptr);
    e.table(TABLE_SPAN, 2);
    EXPECT_EQ(doc.current()->lineWidth, 200 - 8);
    e.paragraph("wide");
    e.nextCell();
    e.paragraph("third");
    const int thirdX = LastText(doc)->x;
    e.nextCell();
    EXPECT_EQ(table->cellId(0, 0), table->cellId(0, 1));
    EXPECT_NE(table->cellId(0, 1), table->cellId(0, 2));
    EXPECT_EQ(thirdX, 86 + 200 + 4);
    // A span past the last column ends at the table's edge.
    e.event(CE_ROW_END);
    e.nextCell();
    e.table(TABLE_SPAN, 9);
    EXPECT_EQ(doc.current()->lineWidth, 200 - 8);
}

TEST(ContentEvents, TablesPagesAndPictures)
{
    OPdfDocument doc;
    doc.setupPage(KIND_TEXT, 8.5, 11, 86, 72, 12);
    Events e(doc);
    e.table(TABLE_COLUMN, 0);
    e.table(TABLE_COLUMN, 1800);
    OPdfTable* table = doc.current()->openTable;
    ASSERT_NE(table, nullptr);
    e.table(TABLE_ROW_HEIGHT, 17);
    EXPECT_EQ(table->rowHeight, 0);
    e.table(TABLE_ROW_HEIGHT, 180);
    EXPECT_EQ(table->rowHeight, 10);
    e.event(CE_ROW_END);
    e.event(CE_ROW_END);   // a row without content: the base size and 4
    ASSERT_EQ(table->rowTops.size(), 3u);
    EXPECT_EQ(table->rowTops[1] - table->rowTops[2], 12 + 4);
    e.event(CE_TABLE_END);
    EXPECT_EQ(doc.current()->openTable, nullptr);
    // Table operations without a table, and bytes that are no picture,
    // change nothing.
    e.table(TABLE_ROW_HEIGHT, 500);
    e.event(CE_ROW_END);
    e.picture("not a picture");
    EXPECT_EQ(doc.pictureCount(), 0);

    // A new page size holds for pages begun afterwards.
    e.event(CE_PAGE_SIZE, 300, 200);
    EXPECT_EQ(doc.current()->mediaWidth, 612);
    e.event(CE_NEW_PAGE);
    EXPECT_EQ(doc.current()->mediaWidth, 300);
    EXPECT_EQ(doc.current()->mediaHeight, 200);

    // A picture that does not fit below the text goes to a new page.
    e.event(CE_PAGE_SIZE, 612, 792);
    e.event(CE_NEW_PAGE);
    while (doc.current()->curY - 45 >= 72)
        e.paragraph("line");
    const int pages = doc.pageCount();
    e.picture(PngBytes(40, 40));
    EXPECT_EQ(doc.pictureCount(), 1);
    EXPECT_EQ(doc.pageCount(), pages + 1);
}

TEST(ContentEvents, PresentationPicturesStayOnTheirPage)
{
    OPdfDocument doc;
    doc.setupPage(KIND_PRESENTATION, 11, 8.5, 0, 0, 20);
    Events e(doc);
    e.event(CE_NEW_PAGE);
    e.event(CE_MOVE_TO, 100, 50);
    e.picture(PngBytes(40, 40));
    EXPECT_EQ(doc.pageCount(), 1);
    // Too large for its box: it takes the box's size.
    e.event(CE_MOVE_TO, 0, 612);
    e.event(CE_BOX_SIZE, 200, 100);
    e.picture(PngBytes(500, 300));
    EXPECT_EQ(doc.pageCount(), 1);
    const auto& picture = doc.current()->pictures.back();
    EXPECT_EQ(picture->width, 200);
    EXPECT_EQ(picture->height, 100);
}

// A slide's shape of text that runs off the page, on any side or wholly,
// shrinks and moves onto it; a shape that fits is drawn where it was put.
// Each shape is one word on its own slide, found by poppler.
TEST(Typesetter, SlideShapesOffThePageComeOntoIt)
{
    struct Case {
        const char* word;
        int x, y;              // the shape's top left, from the page's bottom left
        int boxWidth, size;    // its line width and font size
        bool keepsPlace;
    } cases[] = {
        {"fits", 100, 300, 300, 20, true},
        {"pastTheRightEdge", 700, 300, 400, 40, false},
        {"belowTheBottom", 100, 10, 300, 40, false},
        {"aboveTheTop", 100, 700, 300, 20, false},
        {"leftOfTheLeftEdge", -150, 300, 300, 20, false},
        {"farBeyondEverything", 5000, -3000, 300, 30, false},
        {"largerThanThePageItselfAndWiderThanAnyBox", 10, 600, 4000, 120, false},
    };
    testutil::TempDir dir;
    const std::string path = dir.str() + "shapes.pdf";
    OPdfDocument doc;
    doc.setOutputPath(path);
    doc.setupPage(KIND_PRESENTATION, 11, 8.5, 0, 0, 20);
    Events e(doc);
    for (const Case& c : cases) {
        e.event(CE_NEW_PAGE);
        e.event(CE_MOVE_TO, c.x, static_cast<std::uintptr_t>(static_cast<std::intptr_t>(c.y)));
        e.event(CE_BOX_SIZE, c.boxWidth, 100);
        e.style.fontSize = c.size;
        e.paragraph(c.word);
    }
    ASSERT_GT(doc.writeFile(), 0u);
    EXPECT_EQ(QpdfProblems(path), "");

    const std::string boxes = PdfText(path, "-bbox");
    const std::regex word("<word xMin=\"([0-9.-]+)\" yMin=\"([0-9.-]+)\" xMax=\"([0-9.-]+)\" yMax=\"([0-9.-]+)\">([^<]*)</word>");
    std::map<std::string, std::vector<double>> found;
    for (auto it = std::sregex_iterator(boxes.begin(), boxes.end(), word); it != std::sregex_iterator(); ++it)
        found[(*it)[5]] = {std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        ASSERT_EQ(found.count(c.word), 1u);
        const std::vector<double>& b = found[c.word];
        EXPECT_GE(b[0], 0);
        EXPECT_GE(b[1], 0);
        EXPECT_LE(b[2], 792);
        EXPECT_LE(b[3], 612);
        if (c.keepsPlace) {
            EXPECT_EQ(b[0], c.x);
            EXPECT_NEAR(b[1], 612 - c.y, 2);
        }
    }
}

// The line after a picture begins below the picture, the gap above it
// included, whether the picture opens the page, follows a line of text or
// follows text on its own line (where it stands on the text's baseline).
TEST(ContentEvents, TextAfterAPictureBeginsBelowIt)
{
    OPdfDocument doc;
    doc.setupPage(KIND_TEXT, 8.5, 11, 86, 72, 12);
    Events e(doc);
    const std::string png = PngBytes(40, 30);
    e.picture(png);
    e.lineEnd();
    e.paragraph("text");
    e.picture(png);
    e.lineEnd();
    e.picture(png);
    e.lineEnd();
    e.style.fontSize = 20;
    e.paragraph("more");
    e.style.fontSize = 12;
    e.text("inline");
    e.picture(png);
    e.lineEnd();
    e.paragraph("last");
    OPdfPage& page = *doc.current();
    page.alignLines();
    std::vector<const OToken*> texts, pictures;
    for (const OPdfLine& line : page.lines) {
        for (const auto& token : line.tokens) {
            if (dynamic_cast<const OStrToken*>(token.get()))
                texts.push_back(token.get());
            else if (dynamic_cast<const OImgToken*>(token.get()))
                pictures.push_back(token.get());
        }
    }
    ASSERT_EQ(pictures.size(), 4u);
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(pictures[0]->y, 792 - 72 - 30);
    // Pictures one below the other keep the gap between them.
    EXPECT_EQ(pictures[1]->y - (pictures[2]->y + 30), 5);
    // Each text line lies below the picture before it; the text on the
    // picture's own line shares its bottom.
    EXPECT_LE(texts[0]->y + texts[0]->height, pictures[0]->y);
    EXPECT_LE(texts[1]->y + texts[1]->height, pictures[2]->y);
    EXPECT_EQ(texts[2]->y, pictures[3]->y);
    EXPECT_LE(texts[3]->y + texts[3]->height, pictures[3]->y);
}

TEST(Typesetter, PicturesTallerThanThePage)
{
    testutil::TempDir dir;
    const std::string tall = PngBytes(60, 2000);
    {
        // Text pages: the picture gets a page of its own, scaled to fit.
        OPdfDocument doc;
        doc.setOutputPath(dir.str() + "text.pdf");
        doc.setupPage(KIND_TEXT, 8.5, 11, 86, 72, 12);
        Events e(doc);
        e.paragraph("Before the picture.");
        e.picture(tall);
        e.lineEnd();
        ASSERT_EQ(doc.pageCount(), 2);
        ASSERT_EQ(doc.current()->pictures.size(), 1u);
        const auto& picture = doc.current()->pictures.back();
        EXPECT_EQ(picture->height, 792 - 2 * 72);
        EXPECT_EQ(picture->width, 60 * (792 - 2 * 72) / 2000);
        e.paragraph("After the picture.");
        EXPECT_EQ(doc.pageCount(), 3);
        EXPECT_GT(doc.writeFile(), 0u);
        EXPECT_EQ(QpdfProblems(dir.str() + "text.pdf"), "");
    }
}

// A picture after text on a line, too wide for the rest of the line,
// begins the next line instead of running past the margin and the page.
TEST(Typesetter, PictureTooWideForTheRestOfItsLineBeginsTheNext)
{
    OPdfDocument doc;
    doc.setupPage(KIND_TEXT, 8.5, 11, 86, 72, 12);
    Events e(doc);
    e.text("Some words before the picture");
    const int textEnd = doc.current()->curX;
    ASSERT_GT(textEnd, 86);
    e.picture(PngBytes(400, 30));
    e.lineEnd();
    const auto& picture = doc.current()->pictures.back();
    EXPECT_EQ(picture->x, 86);
    EXPECT_LE(picture->x + picture->width, 612 - 86);
    // One that fits stays on the text's line.
    e.text("Short");
    e.picture(PngBytes(40, 30));
    EXPECT_GT(doc.current()->pictures.back()->x, 86);
}

// Pictures of a folder larger than the Letter page, wide or tall, are
// scaled down to fit it in their own proportions; every page keeps the
// Letter size, also after a wide picture; nothing is drawn outside a page
// (MuPDF's trace of each picture's box).
TEST(Typesetter, PicturePagesKeepTheirSizeAndHoldEveryPicture)
{
    testutil::TempDir dir;
    const std::string pdf = dir.str() + "pictures.pdf";
    void* handle = nullptr;
    initpdf(utf8::ToWide(pdf).c_str(), &handle, 8.5, 11, 0, 0, KIND_PICTURES);
    ASSERT_NE(handle, nullptr);
    for (const auto& [width, height] : {std::pair{1500, 300}, {200, 150}, {60, 2000}, {2400, 3000}, {300, 700}}) {
        const std::string png = PngBytes(width, height);
        EXPECT_TRUE(jpgtopdf(png.data(), static_cast<unsigned>(png.size()), handle));
    }
    ASSERT_GT(endpdf(handle), 0u);
    EXPECT_EQ(QpdfProblems(pdf), "");
    std::istringstream sizes(Shell("pdfinfo -f 1 -l 99 " + Quote(pdf) + " | grep '^Page.*size:' | sed 's/.*size: *//'"));
    int pages = 0;
    for (std::string line; std::getline(sizes, line); ++pages)
        EXPECT_EQ(line.rfind("612 x 792 pts", 0), 0u) << "page " << pages + 1 << ": " << line;
    EXPECT_EQ(pages, 4);

    // Each picture's box in page space (y down), from its placement
    // matrix, lies within its page: the first scaled to the page's width,
    // the tall ones to its height.
    std::istringstream trace(Shell("mutool trace " + Quote(pdf) + " 2>/dev/null | grep -o 'transform=\"[^\"]*\"'"));
    std::vector<std::vector<double>> boxes;
    for (std::string line; std::getline(trace, line);) {
        double a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "transform=\"%lf %lf %lf %lf %lf %lf\"", &a, &b, &c, &d, &e, &f), 6) << line;
        const double x0 = std::min(e, e + a + c), x1 = std::max(e, e + a + c);
        const double y0 = std::min(f, f + b + d), y1 = std::max(f, f + b + d);
        EXPECT_GE(x0, 0) << line;
        EXPECT_GE(y0, 0) << line;
        EXPECT_LE(x1, 612) << line;
        EXPECT_LE(y1, 792) << line;
        boxes.push_back({x1 - x0, y1 - y0});
    }
    ASSERT_EQ(boxes.size(), 5u);
    EXPECT_EQ(boxes[0], (std::vector<double>{612, 122}));   // 1500 x 300 at 612 / 1500
    EXPECT_EQ(boxes[1], (std::vector<double>{200, 150}));   // fits as it is
    EXPECT_EQ(boxes[2], (std::vector<double>{23, 792}));    // 60 x 2000 at 792 / 2000
    EXPECT_EQ(boxes[3], (std::vector<double>{612, 765}));   // 2400 x 3000 at 612 / 2400
    EXPECT_EQ(boxes[4], (std::vector<double>{300, 700}));
}

// Text of many scripts over many pages comes back through pdftotext.
TEST(Typesetter, MixedScriptsOverFiftyPages)
{
    testutil::TempDir dir;
    const std::string path = dir.str() + "mixed.pdf";
    OPdfDocument doc;
    doc.setOutputPath(path);
    doc.setupPage(KIND_TEXT, 8.5, 11, 86, 72, 12);
    Events e(doc);
    const std::vector<std::string> words = {
        "Latin",         "letters",     "and",          "words",
        "\xd0\x9a\xd0\xb8\xd1\x80\xd0\xb8\xd0\xbb\xd0\xbb\xd0\xb8\xd1\x86\xd0\xb0",   // Кириллица
        "\xd1\x82\xd0\xb5\xd0\xba\xd1\x81\xd1\x82",                                   // текст
        "\xe4\xb8\xad\xe6\x96\x87\xe6\x96\x87\xe6\x9c\xac",                           // 中文文本
        "\xe6\xb1\x89\xe5\xad\x97",                                                   // 汉字
    };
    std::vector<std::string> paragraphs;
    for (int i = 0; doc.pageCount() < 50; ++i) {
        std::string p = "P" + std::to_string(i);
        for (int w = 0; w < 30; ++w)
            p += " " + words[std::size_t(i * 7 + w) % words.size()];
        paragraphs.push_back(p);
        e.style.fontSize = 10 + i % 5;
        e.style.bold = i % 4 == 1;
        e.paragraph(p);
    }
    ASSERT_GT(doc.writeFile(), 0u);
    EXPECT_EQ(QpdfProblems(path), "");
    EXPECT_GE(PageCount(path), 50);
    // Compared without white space, which the layout changes.
    auto squeeze = [](const std::string& s) {
        std::string out;
        for (char c : s) {
            if (c != ' ' && c != '\n' && c != '\f')
                out += c;
        }
        return out;
    };
    std::string expected;
    for (const std::string& p : paragraphs)
        expected += p;
    EXPECT_EQ(squeeze(PdfText(path)), squeeze(expected));
}

TEST(Typesetter, CharactersBeyondTheBasicPlaneKeepTheFileSound)
{
    testutil::TempDir dir;
    const std::string path = dir.str() + "astral.pdf";
    OPdfDocument doc;
    doc.setOutputPath(path);
    doc.setupPage(KIND_TEXT, 8.5, 11, 86, 72, 12);
    Events e(doc);
    std::string line;
    for (int i = 0; i < 60; ++i)
        line += "smile \xf0\x9f\x98\x80 and \xf0\xa0\x80\x80 ";   // U+1F600, U+20000
    e.paragraph(line);
    e.paragraph("closing words");
    // A pair is never split at a line end.
    for (const OPdfLine& l : doc.current()->lines) {
        for (const auto& token : l.tokens) {
            const std::u16string text = TokenText(*token);
            if (!text.empty()) {
                EXPECT_FALSE(text.back() >= 0xD800 && text.back() <= 0xDBFF);
            }
        }
    }
    ASSERT_GT(doc.writeFile(), 0u);
    EXPECT_EQ(QpdfProblems(path), "");
    const std::string text = PdfText(path);
    EXPECT_NE(text.find("smile"), std::string::npos);
    EXPECT_NE(text.find("closing words"), std::string::npos);
}

// Grey value of pixel (x, y) of a page rendered at 72 dpi, y from the top.
class Rendered {
public:
    Rendered(const std::string& pdf, int page)
    {
        const std::string pgm = Shell("pdftoppm -r 72 -gray -f " + std::to_string(page) + " -l " +
                                      std::to_string(page) + " " + Quote(pdf) + " 2>/dev/null");
        // P5 header: "P5\nW H\n255\n"
        std::size_t pos = 3;
        width_ = std::stoi(pgm.substr(pos));
        pos = pgm.find(' ', pos) + 1;
        height_ = std::stoi(pgm.substr(pos));
        pos = pgm.find('\n', pos) + 1;
        pos = pgm.find('\n', pos) + 1;
        pixels_ = pgm.substr(pos);
    }
    int at(int x, int y) const
    {
        const std::size_t i = std::size_t(y) * std::size_t(width_) + std::size_t(x);
        return i < pixels_.size() ? static_cast<unsigned char>(pixels_[i]) : -1;
    }
    int height() const { return height_; }

private:
    int width_ = 0, height_ = 0;
    std::string pixels_;
};

TEST(Typesetter, LongBorderedTableSplitsOverPages)
{
    testutil::TempDir dir;
    const std::string path = dir.str() + "table.pdf";
    OPdfDocument doc;
    doc.setOutputPath(path);
    doc.setupPage(KIND_TEXT, 8.5, 11, 86, 72, 12);
    Events e(doc);
    e.paragraph("Before the table.");
    e.table(TABLE_COLUMN, 0);
    for (int c = 0; c < 3; ++c)
        e.table(TABLE_COLUMN, 2400);
    e.table(TABLE_BORDERS, 1);
    for (int r = 0; r < 200; ++r) {
        for (int c = 0; c < 3; ++c) {
            e.paragraph("R" + std::to_string(r) + "C" + std::to_string(c));
            e.nextCell();
        }
        e.event(CE_ROW_END);
    }
    e.event(CE_TABLE_END);
    e.paragraph("After the table.");
    ASSERT_GT(doc.writeFile(), 0u);
    EXPECT_EQ(QpdfProblems(path), "");
    EXPECT_EQ(XrefProblems(testutil::ReadFile(path)), "");
    const int pages = PageCount(path);
    ASSERT_GE(pages, 5);

    // Every row, in order, each on one line.
    const std::string text = PdfText(path, "-layout");
    std::size_t at = text.find("Before the table.");
    ASSERT_NE(at, std::string::npos);
    for (int r = 0; r < 200; ++r) {
        const std::string row = "R" + std::to_string(r) + "C0";
        at = text.find(row, at);
        ASSERT_NE(at, std::string::npos) << row;
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        EXPECT_NE(line.find("R" + std::to_string(r) + "C2"), std::string::npos) << line;
    }
    EXPECT_NE(text.find("After the table.", at), std::string::npos);

    // Borders on every page: the table's left rule (at x = 86) runs down
    // the page, and its cells' text is never crossed by a rule.
    for (int page = 1; page <= pages; ++page) {
        SCOPED_TRACE(page);
        const Rendered image(path, page);
        int dark = 0;
        for (int y = 0; y < image.height(); ++y)
            dark += image.at(86, y) < 128;
        EXPECT_GT(dark, page == pages ? 10 : 400);
    }
}

TEST(Typesetter, VerticallyMergedShadedCellIsFilledWithoutGaps)
{
    testutil::TempDir dir;
    const std::string path = dir.str() + "merge.pdf";
    OPdfDocument doc;
    doc.setOutputPath(path);
    doc.setupPage(KIND_TEXT, 8.5, 11, 86, 72, 12);
    Events e(doc);
    e.table(TABLE_COLUMN, 0);
    for (int c = 0; c < 3; ++c)
        e.table(TABLE_COLUMN, 1800);   // 100 points each
    e.table(TABLE_BORDERS, 1);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            if (c == 1 && r > 0)
                e.table(TABLE_VMERGE, 2);
            e.style.backColour = c == 1 ? 0x808080 : 0xFFFFFF;
            e.paragraph(c == 1 && r > 0 ? "" : "cell");
            e.nextCell();
        }
        e.event(CE_ROW_END);
    }
    e.event(CE_TABLE_END);
    const std::vector<int> tops = doc.current()->tables.front()->rowTops;
    ASSERT_GT(doc.writeFile(), 0u);
    EXPECT_EQ(QpdfProblems(path), "");
    const Rendered image(path, 1);
    // Down the middle of the merged column: grey from its top rule to its
    // bottom rule, no white gap and no rule between its rows.
    const int middle = 86 + 100 + 50;
    for (int y = 792 - tops.front() + 2; y < 792 - tops.back() - 1; ++y)
        EXPECT_EQ(image.at(middle, y), 128) << "at y " << y;
    // The first column keeps its rules between the rows (a rule at PDF y
    // covers the pixel row above it).
    EXPECT_LT(image.at(86 + 50, 792 - tops[1] - 1), 64);
}

// A workbook cell shows what fits in it: a clipped cell one line cut at its
// edge, a wrapping cell no more lines than the tallest row holds (409
// points), whether its text wraps or holds line breaks of its own. The
// rest is dropped, so a long text gives a row, not pages of it.
TEST(Typesetter, WorkbookCellsShowWhatFitsInThem)
{
    testutil::TempDir dir;
    const std::string path = dir.str() + "cells.pdf";
    OPdfDocument doc;
    doc.setOutputPath(path);
    doc.setupPage(KIND_WORKBOOK, 8.5, 11, 43, 36, 20);
    Events e(doc);
    e.event(CE_NEW_PAGE);
    e.table(TABLE_COLUMN, 0);
    e.table(TABLE_COLUMN, 1800);   // 100 points: a text area of 92
    e.table(TABLE_COLUMN, 1800);
    e.table(TABLE_BORDERS, 1);
    std::string words;
    for (int i = 0; i < 20000; ++i)
        words += "word" + std::to_string(i) + " ";
    std::string breaks;
    for (int i = 0; i < 5000; ++i)
        breaks += "line" + std::to_string(i) + "\n";
    ASSERT_NE(doc.current()->openTable, nullptr);
    struct Case {
        const char* what;
        int clip;
        const std::string& text;
    } cases[] = {{"clipped", 1, words}, {"wrapped", 0, words}, {"line breaks", 0, breaks}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        e.style.clipToLine = c.clip;
        e.text(c.text);
        const std::vector<std::u16string> lines = LineTexts(doc);
        ASSERT_FALSE(lines.empty());
        if (c.clip) {
            EXPECT_EQ(lines.size(), 1u);
            // Cut at the edge, not at the last blank: one more character
            // would not fit.
            const OStrToken& shown = *LastText(doc);
            long long advances = 0;
            for (std::size_t i = 0; i <= shown.text.size(); ++i)
                advances += doc.fonts().glyph(0, static_cast<char32_t>(c.text[i])).advance;
            EXPECT_LE(shown.width, 92);
            EXPECT_GT((advances * 12 + 500) / 1000, 92);
        }
        // A split page moves the table on: it is asked for each time.
        const OPdfTable* table = doc.current()->openTable;
        ASSERT_NE(table, nullptr);
        EXPECT_LE(table->gathered, 409);
        EXPECT_GT(table->gathered, c.clip ? -1 : 409 - 2 * e.style.fontSize);
        e.lineEnd();
        e.nextCell();
        e.event(CE_ROW_END);
    }
    e.event(CE_TABLE_END);
    EXPECT_LE(doc.pageCount(), 2);
    ASSERT_GT(doc.writeFile(), 0u);
    EXPECT_EQ(QpdfProblems(path), "");
    const std::string text = PdfText(path);
    EXPECT_NE(text.find("word0 word1"), std::string::npos);
    EXPECT_NE(text.find("line0\nline1"), std::string::npos);
    EXPECT_EQ(text.find("line4999"), std::string::npos);
}

// Cancel ends a document where a line, a row or a page ends, also in the
// middle of one long paragraph; the cancelled document writes no file.
TEST(Typesetter, CancelStopsInsideADocumentAndWritesNothing)
{
    testutil::TempDir dir;
    const std::string path = dir.str() + "cancelled.pdf";
    OPdfDocument doc;
    doc.setOutputPath(path);
    doc.setupPage(KIND_TEXT, 8.5, 11, 86, 72, 12);
    int asked = 0;
    bool cancel = false;
    doc.setCancel([&] {
        ++asked;
        return cancel;
    });
    Events e(doc);
    for (int i = 0; i < 10; ++i)
        e.paragraph("Paragraph " + std::to_string(i));
    EXPECT_GE(asked, 10) << "asked at every paragraph's end";
    cancel = true;
    // One paragraph of 200 pages: it stops at its first line.
    std::string words;
    for (int i = 0; i < 200000; ++i)
        words += "word ";
    e.paragraph(words);
    EXPECT_TRUE(doc.stopped());
    EXPECT_EQ(doc.pageCount(), 1);
    e.event(CE_NEW_PAGE);
    e.paragraph("after");
    EXPECT_EQ(doc.pageCount(), 1);
    EXPECT_EQ(doc.writeFile(), 0u);
    EXPECT_FALSE(fs::exists(path));
}

// Text events may give their length: the text ends there without a NUL.
TEST(ContentEvents, TextOfAGivenLength)
{
    OPdfDocument doc;
    doc.setupPage(KIND_TEXT, 8.5, 11, 86, 72, 12);
    RunStyle style;
    const std::string utf8 = "first\xc3\xa7second";
    doc.handleEvent(utf8.data(), 7, CE_TEXT_UTF8, reinterpret_cast<std::uintptr_t>(&style));
    EXPECT_EQ(LastText(doc)->text, u"first\u00e7");
    doc.handleEvent(nullptr, 0, CE_LINE_END, 0);
    const std::u16string utf16(u"abc\0def", 7);
    doc.handleEvent(u"abcdef", 2, CE_TEXT_UTF16, reinterpret_cast<std::uintptr_t>(&style));
    EXPECT_EQ(LastText(doc)->text, u"ab");
    doc.handleEvent(nullptr, 0, CE_LINE_END, 0);
    doc.handleEvent(utf16.data(), 6, CE_TEXT_UTF16, reinterpret_cast<std::uintptr_t>(&style));
    EXPECT_EQ(LastText(doc)->text, u"abc") << "a NUL before the length still ends the text";
}

// A word-processing table wider than its page, or a nested one wider than
// its cell, narrows every column alike (and its cells' given widths) so
// that it stays inside; one that fits keeps its widths. Poppler finds
// every word inside the page's text area.
TEST(Typesetter, TablesWiderThanTheirRoomNarrowToFitIt)
{
    testutil::TempDir dir;
    const std::string path = dir.str() + "wide.pdf";
    OPdfDocument doc;
    doc.setOutputPath(path);
    doc.setupPage(KIND_TEXT, 8.5, 11, 86, 72, 12);
    Events e(doc);
    e.table(TABLE_COLUMN, 0);
    e.table(TABLE_COLUMN, 1800);
    e.table(TABLE_COLUMN, 1800);
    const std::vector<int> fitting = doc.current()->openTable->edges;
    EXPECT_EQ(fitting, (std::vector<int>{86 * 18, 86 * 18 + 1800, 86 * 18 + 3600}));
    e.event(CE_TABLE_END);

    e.table(TABLE_COLUMN, 0);
    for (int c = 0; c < 4; ++c)
        e.table(TABLE_COLUMN, 4000);   // 888 points together, 440 of room
    const OPdfTable* table = doc.current()->openTable;
    ASSERT_EQ(table->edges.size(), 5u);
    EXPECT_EQ(table->edges.back(), 86 * 18 + 440 * 18);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(table->columnWidth(c), 440 * 18 / 4);
    e.table(TABLE_BORDERS, 1);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            e.table(TABLE_CELL_WIDTH, 4000);
            if (r == 1 && c == 0) {
                // A nested table twice as wide as its cell.
                e.table(TABLE_COLUMN, 0);
                e.table(TABLE_COLUMN, 3000);
                e.table(TABLE_COLUMN, 3000);
                e.table(TABLE_CELL_WIDTH, 3000);
                e.paragraph("inner left words here");
                e.nextCell();
                e.table(TABLE_CELL_WIDTH, 3000);
                e.paragraph("inner right words here");
                e.nextCell();
                e.event(CE_ROW_END);
                e.event(CE_TABLE_END);
            }
            e.paragraph("Row " + std::to_string(r) + " column " + std::to_string(c) + " text");
            e.nextCell();
        }
        e.event(CE_ROW_END);
    }
    e.event(CE_TABLE_END);
    ASSERT_GT(doc.writeFile(), 0u);
    EXPECT_EQ(QpdfProblems(path), "");

    const std::string boxes = PdfText(path, "-bbox");
    const std::regex word("<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\"[^>]*>([^<]*)</word>");
    int words = 0;
    bool innerRight = false;
    for (auto it = std::sregex_iterator(boxes.begin(), boxes.end(), word); it != std::sregex_iterator(); ++it) {
        ++words;
        const double xMin = std::stod((*it)[1]);
        const double xMax = std::stod((*it)[2]);
        EXPECT_GE(xMin, 86) << (*it)[3];
        EXPECT_LE(xMax, 86 + 440) << (*it)[3];
        if ((*it)[3] == "right")
            innerRight = xMax <= 86 + 110;   // inside the first column
    }
    EXPECT_EQ(words, 3 * 4 * 5 + 8);
    EXPECT_TRUE(innerRight) << "the nested table stays in its cell";
}

} // namespace
