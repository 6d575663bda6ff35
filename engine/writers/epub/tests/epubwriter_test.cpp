// The EPUB writer's block operations on hand-built blocks: how text becomes
// paragraphs of runs, how tables and images enter the content tree, and which
// contexts each operation serves.
#include "engine/layout/imageblock.h"
#include "engine/layout/tableblock.h"
#include "engine/layout/textblock.h"
#include "engine/writers/content/objectinfo.h"
#include "engine/writers/content/tests/fakexml.h"
#include "engine/writers/epub/epubwriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Paragraphs = std::vector<std::vector<std::string>>;

// One text run as MakeBlock places it: its characters and its box in points. The height also
// becomes the run's font size.
struct Word {
    const char* text;
    double x, y, width, height;
};

// A text block at (blockX, 100) of the given width holding the words.
TextBlock* MakeBlock(IWriter* writer, double blockX, double blockWidth, std::initializer_list<Word> words)
{
    // The block is returned as a raw pointer that the caller owns. WriteToSection and the cell
    // test delete it once writeText has run.
    auto* block = new TextBlock(writer);
    block->setPosition(blockX, 100);
    block->setWidth(blockWidth);
    block->setHeight(100);
    for (const Word& w : words) {
        auto t = std::make_unique<Text>();
        t->text = w.text;
        t->x = w.x;
        t->y = w.y;
        t->width = w.width;
        t->height = w.height;
        // The font size equals the run's height, so every comparison "in heights" in the cases
        // uses the same number as the line height, 12.
        t->fontSize = w.height;
        block->addText(std::move(t));
    }
    return block;
}

// Reduces written objects to paragraphs, each a list of run texts. Objects that are not LineInfo
// are skipped, and each content of a line is read as a WordsInfo.
Paragraphs Collect(const ObjectList& objects)
{
    Paragraphs out;
    for (ObjectInfo* o : objects) {
        auto* line = dynamic_cast<LineInfo*>(o);
        if (!line)
            continue;
        out.emplace_back();
        for (ObjectInfo* r : line->getContents())
            out.back().push_back(dynamic_cast<WordsInfo*>(r)->getContent());
    }
    return out;
}

// Writes the words into a fresh Section through a new writer. The default block spans x 72 to 272,
// which is what the numbers in ParagraphRules assume.
Paragraphs WriteToSection(std::initializer_list<Word> words, double blockX = 72, double blockWidth = 200)
{
    EpubWriter writer(std::wstring(L"/nowhere"));
    TextBlock* block = MakeBlock(&writer, blockX, blockWidth, words);
    Section section;
    writer.writeText(&section, block);
    delete block;
    return Collect(section.getContent());
}

// Block from x 72 to 272; lines 12 high, 14 apart. A "full" line reaches
// 262 (more than 5 heights short of 272 would be before 212).
TEST(EpubWriterText, ParagraphRules)
{
    // Each case has a description, words positioned against the default block, and the expected
    // paragraphs, each a list of runs. The description is printed when a case fails.
    struct Case {
        const char* what;
        std::initializer_list<Word> words;
        Paragraphs expected;
    } cases[] = {
        {"same line (y within 1) is one paragraph and one run; the gap gives a space",
         {{"Hello", 72, 500, 30, 12}, {"world", 106, 500.6, 30, 12}},
         {{"Hello world"}}},
        {"touching runs stay one word",
         {{"foot", 72, 500, 24, 12}, {"note", 96, 500, 24, 12}},
         {{"footnote"}}},
        {"a full line continues into the next",
         {{"full", 72, 500, 190, 12}, {"next", 72, 486, 30, 12}},
         {{"full", " next"}}},
        {"a short line ends the paragraph",
         {{"short", 72, 500, 100, 12}, {"next", 72, 486, 30, 12}},
         {{"short"}, {"next"}}},
        {"a line difference of exactly 1 is a new line",
         {{"short", 72, 500, 100, 12}, {"next", 72, 499, 30, 12}},
         {{"short"}, {"next"}}},
        {"three spaces and more text start a paragraph after a full line",
         {{"full", 72, 500, 190, 12}, {"   Indent", 72, 486, 50, 12}},
         {{"full"}, {"   Indent"}}},
        {"exactly three spaces do not",
         {{"full", 72, 500, 190, 12}, {"   ", 72, 486, 10, 12}},
         {{"full", "   "}}},
        {"indented by exactly its height continues",
         {{"full", 72, 500, 190, 12}, {"in", 84, 486, 20, 12}},
         {{"full", " in"}}},
        {"indented by more than its height starts a paragraph",
         {{"full", 72, 500, 190, 12}, {"in", 84.5, 486, 20, 12}},
         {{"full"}, {"in"}}},
        {"a run that brings its own space gets none added",
         {{"a", 72, 500, 10, 12}, {" b", 90, 500, 10, 12}},
         {{"a b"}}},
        {"each line of a paragraph is one run",
         {{"a", 72, 500, 10, 12}, {"b", 90, 500, 180, 12}, {"c", 72, 486, 10, 12}, {"d", 90, 486, 10, 12}},
         {{"a b", " c d"}}},
    };
    // Worked numbers: "short" ends at 72+100=172, before 212, so it ends its paragraph. "in" at 84
    // is indented 12, exactly its height, so it continues the paragraph; at 84.5 it starts a new
    // one.
    for (const Case& c : cases)
        EXPECT_EQ(WriteToSection(c.words), c.expected) << c.what;
}

TEST(EpubWriterText, FirstElementAlwaysStartsAParagraph)
{
    // The first line sits at y 0.5 (less than 1 from the start value 0) and
    // is indented: still one paragraph, begun by the first element.
    EXPECT_EQ(WriteToSection({{"a", 200, 0.5, 10, 12}, {"b", 212, 0.5, 10, 12}}),
              (Paragraphs{{"a b"}}));
    // A block with no words produces no paragraph at all, not an empty one.
    EXPECT_TRUE(WriteToSection({}).empty());
}

TEST(EpubWriterText, EveryLineOfACellIsAParagraph)
{
    EpubWriter writer(std::wstring(L"/nowhere"));
    // "c" sits only 0.1 below "a" and "b", yet the cell expects it as a second paragraph. "a" and
    // "b" are joined by a space into one run.
    TextBlock* block = MakeBlock(&writer, 0, 100,
                                 {{"a", 10, 50, 10, 12}, {"b", 30, 50, 10, 12}, {"c", 10, 49.9, 10, 12}});
    TableColumn cell;
    writer.writeText(&cell, block);
    EXPECT_EQ(Collect(cell.getContents()), (Paragraphs{{"a b"}, {"c"}}));

    // Other contexts take nothing.
    TableInfo table;
    // A table, a row and a null context all take no text. Both counts stay zero after the three
    // writes below.
    TableRow row;
    writer.writeText(&table, block);
    writer.writeText(&row, block);
    writer.writeText(nullptr, block);
    EXPECT_EQ(table.getRowCount(), 0u);
    EXPECT_EQ(row.getColumnCount(), 0u);
    delete block;
}

TEST(EpubWriterImage, SizesAreWholePointsOfAtLeastOne)
{
    struct Case {
        double width, height, expectedWidth, expectedHeight;
    } cases[] = {{0.4, 30.9, 1, 30}, {-12.7, -0.2, 12, 1}, {100, 1, 100, 1}};
    EpubWriter writer(std::wstring(L"/nowhere"));
    for (const Case& c : cases) {
        ImageBlock block(&writer);
        block.setImagePath(L"image/3.jpg");
        block.setWidth(c.width);
        block.setHeight(c.height);
        Section section;
        TableColumn cell;
        // The same block goes into a section and into a cell. Each must hold exactly one object,
        // but only the section's image is checked for path and size.
        writer.writeImage(&section, &block);
        writer.writeImage(&cell, &block);
        ASSERT_EQ(section.getContent().size(), 1u);
        ASSERT_EQ(cell.getContents().size(), 1u);
        auto* image = dynamic_cast<ImageInfo*>(section.getContent()[0]);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->getPath(), L"image/3.jpg");
        EXPECT_EQ(image->getWidth(), c.expectedWidth);
        EXPECT_EQ(image->getHeight(), c.expectedHeight);
    }
    // A block without a picture file is left out; so is any other context.
    ImageBlock noFile(&writer);
    // noFile never gets an image path, so writing it into the section adds nothing.
    Section section;
    writer.writeImage(&section, &noFile);
    TableRow row;
    ImageBlock block(&writer);
    block.setImagePath(L"image/4.jpg");
    writer.writeImage(&row, &block);
    EXPECT_TRUE(section.getContent().empty());
    EXPECT_EQ(row.getColumnCount(), 0u);
}

// Builds a table cell with the given spans. A null text leaves the cell's block empty, which the
// table test expects to come out as a bare td.
std::unique_ptr<TableBlock::TableCol> Cell(IWriter* writer, const char* text, int rowSpan, int colSpan)
{
    auto cell = std::make_unique<TableBlock::TableCol>(writer);
    cell->rowSpan = rowSpan;
    cell->colSpan = colSpan;
    if (text) {
        auto t = std::make_unique<Text>();
        t->text = text;
        // Only y and the font size are set, so the cell holds a single run at one line.
        t->y = 10;
        t->fontSize = 10;
        cell->getBlock()->addText(std::move(t));
    }
    return cell;
}

// Worked spans: rowSpan 2 writes rowspan="2", and colSpan 0 writes no colspan. rowSpan -1 writes
// no rowspan, colSpan 2 writes colspan="2", and colSpan 1 writes no colspan either.
TEST(EpubWriterTable, RowsAndCellsWithSpans)
{
    EpubWriter writer(std::wstring(L"/nowhere"));
    TableBlock table(&writer);
    auto r1 = std::make_unique<TableBlock::TableR>(&writer);
    r1->appendCol(Cell(&writer, "a", 2, 0));
    r1->appendCol(Cell(&writer, "b", -1, 2));
    auto empty = std::make_unique<TableBlock::TableR>(&writer);   // no cells: left out
    auto r2 = std::make_unique<TableBlock::TableR>(&writer);
    r2->appendCol(Cell(&writer, nullptr, 0, 1));
    table.appendRow(std::move(r1));
    table.appendRow(std::move(empty));
    table.appendRow(std::move(r2));

    Section section;
    // The whole table becomes a single object in the section; its markup is checked below through
    // fakexml.
    writer.writeTable(&section, &table);
    ASSERT_EQ(section.getContent().size(), 1u);
    fakexml::Element body("body");
    section.writeXML(&body);
    // A negative row span becomes none.
    EXPECT_EQ(body.inner(), "<table cellpadding=\"0\" cellspacing=\"0\" border=\"1\">"
                            "<tr><td rowspan=\"2\"><p><span>a</span></p></td>"
                            "<td colspan=\"2\"><p><span>b</span></p></td></tr>"
                            "<tr><td></td></tr></table>");

    // A table inside a cell, or one without rows, writes nothing.
    TableColumn cell;
    // The same table that produced output above writes nothing into a cell, so the context alone
    // decides.
    writer.writeTable(&cell, &table);
    EXPECT_TRUE(cell.getContents().empty());
    TableBlock noRows(&writer);
    Section other;
    writer.writeTable(&other, &noRows);
    EXPECT_TRUE(other.getContent().empty());

    // A cell goes only into a row.
    const std::unique_ptr<TableBlock::TableCol> lone = Cell(&writer, "x", 0, 0);
    // A lone cell written into a section or a table info adds nothing to either.
    writer.writeTableCol(&other, lone.get());
    TableInfo tableInfo;
    writer.writeTableCol(&tableInfo, lone.get());
    EXPECT_TRUE(other.getContent().empty());
    EXPECT_EQ(tableInfo.getRowCount(), 0u);
}

} // namespace
