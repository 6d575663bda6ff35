// Ruling lines and tables: the line tests, grouping, merging of segments, the
// table builder, and vector paths from damaged or hostile files.
#include "engine/layout/pagesteps.h"
#include "engine/layout/textblock.h"
#include "engine/layout/tests/vectorpaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace {

using namespace layouttest;
using namespace pagesteps;

// Any kind other than 1 prints as V. std::to_string gives six decimals, so expected strings in
// these tests are built through DH and DV instead of being typed, and the formats always match.
std::string Describe(const line* l)
{
    return (l->kind == 1 ? "H(" : "V(") + std::to_string(l->x1) + "," + std::to_string(l->y1) +
           "," + std::to_string(l->x2) + "," + std::to_string(l->y2) + ")";
}

// Expected text of a horizontal line at height y running from x1 to x2, made by Describe so the
// formatting is identical to what the code under test yields.
std::string DH(double y, double x1, double x2)
{
    const line l{1, x1, y, x2, y};
    return Describe(&l);
}

// Expected text of a vertical line at x, top first: the cases always expect the larger y first, as
// y grows upward here (a row at 700 lies above one at 600).
std::string DV(double x, double top, double bottom)
{
    const line l{2, x, top, x, bottom};
    return Describe(&l);
}

// ---- line tests --------------------------------------------------------

struct CrossCase {
    const char* what;
    line a;
    line b;
    bool cross;
};

// Kind 1 is read by Describe as horizontal and 2 as vertical; every coordinate is set by hand.
line L(int kind, double x1, double y1, double x2, double y2)
{
    line l;
    l.kind = kind;
    l.x1 = x1;
    l.y1 = y1;
    l.x2 = x2;
    l.y2 = y2;
    return l;
}

TEST(LineTests, IsCross)
{
    // The cases mark the tolerances: horizontals whose ends meet within 2 cross if their y differ
    // by 4.9 but not 5, and ends 3 apart never meet; a vertical reaches a horizontal 2.9 past its
    // top but not 3; collinear overlap without a shared end is not a cross; verticals with the
    // same ends cross whatever their x; NaN never crosses.
    const CrossCase cases[] = {
        {"horizontal end to end, ends 2 apart, y 3 apart", L(1, 0, 100, 200, 100),
         L(1, 202, 103, 400, 103), true},
        {"horizontal end to end, y 5 apart", L(1, 0, 100, 200, 100), L(1, 202, 105, 400, 105),
         false},
        {"horizontal end to end, y 4.9 apart", L(1, 0, 100, 200, 100),
         L(1, 202, 104.9, 400, 104.9), true},
        {"horizontal, second before the first", L(1, 202, 100, 400, 100),
         L(1, 0, 101, 200.5, 101), true},
        {"horizontal, overlapping but no end meets", L(1, 0, 100, 200, 100),
         L(1, 50, 100, 150, 100), false},
        {"horizontal, ends 3 apart", L(1, 0, 100, 200, 100), L(1, 203, 100, 400, 100), false},
        {"vertical crossing horizontal at y 302.9", L(2, 50, 300, 50, 100),
         L(1, 48, 302.9, 200, 302.9), true},
        {"vertical against horizontal at y 303", L(2, 50, 300, 50, 100),
         L(1, 48, 303, 200, 303), false},
        {"horizontal crossing vertical (other order)", L(1, 48, 302.9, 200, 302.9),
         L(2, 50, 300, 50, 100), true},
        {"vertical left of the horizontal's start by 3", L(2, 45, 300, 45, 100),
         L(1, 48, 200, 200, 200), false},
        {"vertical inside the horizontal's span", L(2, 120, 300, 120, 100),
         L(1, 48, 200, 200, 200), true},
        {"verticals at x 10 and 300 with the same ends", L(2, 10, 500, 10, 100),
         L(2, 300, 500, 300, 100), true},
        {"verticals, one continues the other", L(2, 10, 500, 10, 300),
         L(2, 10, 302, 10, 100), true},
        {"verticals apart", L(2, 10, 500, 10, 400), L(2, 10, 300, 10, 100), false},
        {"NaN coordinates", L(2, NAN, 500, NAN, 400), L(1, 0, 450, 100, 450), false},
    };
    // Mixed pairs appear in both argument orders, so isCross must not depend on which line comes
    // first.
    for (const CrossCase& c : cases)
        EXPECT_EQ(lineblock::isCross(&c.a, &c.b), c.cross) << c.what;
}

TEST(LineTests, SortLine)
{
    line h700a = L(1, 50, 700, 200, 700);
    line h700b = L(1, 10, 700, 200, 700);
    line h500 = L(1, 0, 500, 200, 500);
    line v20 = L(2, 20, 700, 20, 100);
    line v10low = L(2, 10, 500, 10, 100);
    line v10high = L(2, 10, 700, 10, 100);
    // Scrambled input; sortline must put horizontals first (higher y first, then smaller x1) and
    // verticals after them (smaller x first, then higher top).
    std::vector<const line*> lines{&v20, &h500, &v10low, &h700a, &v10high, &h700b};
    std::sort(lines.begin(), lines.end(), lineblock::sortline);
    const std::vector<const line*> expected{&h700b, &h700a, &h500, &v10high, &v10low, &v20};
    EXPECT_EQ(lines, expected);
    // sortline must be a strict ordering for std::sort: false for a line against itself and false
    // in one direction when true in the other.
    EXPECT_FALSE(lineblock::sortline(&h500, &h500));
    EXPECT_TRUE(lineblock::sortline(&h500, &v10high));
    EXPECT_FALSE(lineblock::sortline(&v10high, &h500));
}

TEST(LineTests, AddLineTakesOnlyLinesThatCrossTheGroup)
{
    line first = L(1, 0, 100, 200, 100);
    line far = L(1, 0, 400, 200, 400);
    line crossing = L(2, 100, 150, 100, 50);
    lineblock group;
    EXPECT_TRUE(group.AddLine(&first));
    EXPECT_FALSE(group.AddLine(&far));
    EXPECT_EQ(group.GetLines()->size(), 1u);
    // The vertical at x 100 spans y 50 to 150, which includes the horizontal at y 100 inside its x
    // range 0 to 200, so it joins.
    EXPECT_TRUE(group.AddLine(&crossing));
    // The far line now crosses the vertical? No: the vertical ends at 150.
    EXPECT_FALSE(group.AddLine(&far));
    EXPECT_EQ(group.GetLines()->size(), 2u);
    // An empty group takes any line.
    lineblock other;
    EXPECT_TRUE(other.AddLine(&far));
}

TEST(LineTests, LineLength)
{
    // A kind-1 line with a slope still gets its true Euclidean length (3, 4, 5), so lineLength
    // uses both axes and ignores kind.
    line l = L(1, 0, 0, 3, 4);
    EXPECT_DOUBLE_EQ(lineLength(&l), 5.0);
}

// ---- table records -------------------------------------------------------

// A table whose rows hold the given numbers of cells, each of row span
// `span`.
std::unique_ptr<TableBlock> TableOf(std::initializer_list<int> cellsPerRow, int span = 0)
{
    // Every constructor here receives nullptr; only row and cell counts and spans matter to the
    // tests that use TableOf.
    auto t = std::make_unique<TableBlock>(nullptr);
    for (int n : cellsPerRow) {
        auto row = std::make_unique<TableBlock::TableR>(nullptr);
        for (int k = 0; k < n; ++k) {
            auto cell = std::make_unique<TableBlock::TableCol>(nullptr);
            // Every cell of every row gets the same span, so a test can vary one number.
            cell->rowSpan = span;
            row->appendCol(std::move(cell));
        }
        t->appendRow(std::move(row));
    }
    return t;
}

TEST(TableRecords, IsValid)
{
    struct Case {
        std::initializer_list<int> rows;
        bool valid;
    };
    // Every case fits one reading: a valid table has at least two rows and at least one row with
    // two or more cells; {1, 1} and {0, 0, 1} fail the second part, {3} the first.
    const Case cases[] = {
        {{}, false},     {{3}, false},       {{1, 1}, false}, {{1, 2}, true},
        {{0, 2}, true},  {{0, 0, 1}, false}, {{2, 0}, true},
    };
    for (const Case& c : cases) {
        // The row counts become the failure label, since the cases have no names.
        std::string what;
        for (int n : c.rows)
            what += std::to_string(n) + " ";
        EXPECT_EQ(TableOf(c.rows)->IsValid(), c.valid) << "rows with cells: " << what;
    }
}

TEST(TableRecords, DeleteInvalidRows)
{
    struct Case {
        const char* what;
        std::initializer_list<int> rows;
        int span;
        // Cell counts expected per surviving row, in order.
        std::vector<std::size_t> cellsLeft;   // cells of each remaining row
        // Expected rowSpan of the first cell of the first row after empty rows are dropped.
        int firstRowSpan;
    };
    // Per these cases, empty rows after the first are removed and the cells of the row before them
    // lose span: 2 becomes 1 after one removal, 3 becomes 1 after two, and 2 with two removals
    // stops at 1, while a span of 0 stays 0.
    const Case cases[] = {
        {"one empty row after a row of span 2", {2, 0, 1}, 2, {2, 1}, 1},
        {"two empty rows after a row of span 3", {2, 0, 0, 1}, 3, {2, 1}, 1},
        {"empty rows at the end", {2, 1, 0, 0}, 0, {2, 1}, 0},
        // A row of single cells followed by an empty row: the spans stay
        // those of one row, never below.
        {"empty row after cells of one row", {2, 0, 2}, 0, {2, 2}, 0},
        {"two empty rows after cells of span 2", {1, 0, 0}, 2, {1}, 1},
        {"the first row is kept even when empty", {0, 0, 2}, 0, {0, 2}, 0},
        {"no rows", {}, 0, {}, 0},
    };
    for (const Case& c : cases) {
        auto t = TableOf(c.rows, c.span);
        // The method name is spelled as the class declares it.
        t->deleteInvildRows();
        const auto rows = t->getRows();
        std::vector<std::size_t> cells;
        for (auto* r : rows)
            cells.push_back(r->getCols().size());
        EXPECT_EQ(cells, c.cellsLeft) << c.what;
        // No removal may drive any cell's span negative, whatever the case.
        for (auto* r : rows) {
            for (auto* cell : r->getCols())
                EXPECT_GE(cell->rowSpan, 0) << c.what;
        }
        // Skip the span check when no rows remain or the first row has no cells, so nothing is
        // indexed out of range.
        if (!rows.empty() && !rows[0]->getCols().empty()) {
            EXPECT_EQ(rows[0]->getCols()[0]->rowSpan, c.firstRowSpan) << c.what;
        }
    }
}

TEST(TableRecords, EmptyTableAndCellBlocks)
{
    // A freshly built table has a block in each cell yet counts as empty until one cell holds
    // text.
    auto t = TableOf({2, 2});
    EXPECT_TRUE(t->IsEmpty());
    auto* cell = t->getRows()[1]->getCols()[1];
    ASSERT_NE(cell->getBlock(), nullptr);
    // Text in a single cell of the last row is enough to make the whole table non-empty.
    cell->getBlock()->addText(std::make_unique<Text>());
    EXPECT_FALSE(t->IsEmpty());
    TableBlock other(nullptr);
    // EatBlock refuses to take in another TableBlock.
    EXPECT_FALSE(t->EatBlock(&other));
}

// ---- paths into ruling lines -----------------------------------------------

class RulingLines : public ::testing::Test {
protected:
    // Takes ownership of a graphic made by MakeGraphic and hands back the raw pointer, so it lives
    // until the test ends while lists of raw pointers refer to it.
    GraphicsCollect* Keep(GraphicsCollect* g)
    {
        owned.emplace_back(g);
        return g;
    }
    // The vector the functions under test append ruling lines to; it also owns lines from the H
    // and V helpers in later tests.
    std::vector<std::unique_ptr<line>>& lines() { return ruling; }
    // Renders the collected lines in storage order, so a comparison checks order as well as
    // content.
    std::vector<std::string> described()
    {
        std::vector<std::string> out;
        for (const auto& l : lines())
            out.push_back(Describe(l.get()));
        return out;
    }

    std::vector<std::unique_ptr<line>> ruling;
    std::vector<std::unique_ptr<GraphicsCollect>> owned;
};

TEST_F(RulingLines, Rectangles)
{
    struct Case {
        const char* what;
        GraphPath path;
        int way;
        bool accepted;
        std::vector<std::string> lines;
    };
    // RulingRectangle must accept only closed five-point rectangles that are filled; the line runs
    // along the long side at the start y given to RectPath (300, or 302 when drawn from the far
    // corner), a square counts as vertical, and a 0.5 by 0.5 rectangle is accepted but yields no
    // line.
    const Case cases[] = {
        {"thin filled rectangle 200 x 2", RectPath(100, 300, 200, 2), kPaintFill, true,
         {DH(300, 100, 300)}},
        {"same, drawn from its right end", RectPath(300, 302, -200, -2), kPaintFill, true,
         {DH(302, 100, 300)}},
        {"thin upright rectangle 2 x 150", RectPath(50, 100, 2, 150), kPaintFillEvenOdd, true,
         {DV(50, 250, 100)}},
        {"square: counts as vertical", RectPath(0, 0, 40, 40), kPaintFillStroke, true,
         {DV(0, 40, 0)}},
        {"0.5 x 0.5: no line, still converted", RectPath(10, 10, 0.5, 0.5), kPaintFill, true, {}},
        {"degenerate: all five points alike", RectPath(10, 10, 0, 0), kPaintFill, true, {}},
        {"stroked only (way 0)", RectPath(100, 300, 200, 2), kPaintStroke, false, {}},
        {"stroked only, closed (way 1)", RectPath(100, 300, 200, 2), kPaintStrokeClosed, false, {}},
        {"four points", MakePath({{0, 0}, {200, 0}, {200, 2}, {0, 2}}), kPaintFill, false, {}},
        {"last point differs from the first",
         MakePath({{0, 0}, {200, 0}, {200, 2}, {0, 2}, {0, 1}}), kPaintFill, false, {}},
        {"NaN corner", MakePath({{0, 0}, {200, 0}, {NAN, 2}, {0, 2}, {0, 0}}), kPaintFill, false,
         {}},
    };
    for (const Case& c : cases) {
        // Cleared before each case so only that case's lines are compared.
        lines().clear();
        EXPECT_EQ(RulingRectangle(c.path, c.way, lines()), c.accepted) << c.what;
        EXPECT_EQ(described(), c.lines) << c.what;
    }
}

TEST_F(RulingLines, ConvertLines)
{
    // Bezier points make the whole path a curve, which RulingLinesOf does not convert.
    GraphPath curve;
    curve.AddPoint(PathPoint(0, 0));
    curve.AddPoint(PathPoint(50, 100, kPointBezierStartC));
    curve.AddPoint(PathPoint(100, 100, kPointBezierCommon));
    curve.AddPoint(PathPoint(150, 0, kPointBezierCommon));

    struct Case {
        const char* what;
        std::vector<GraphPath> paths;
        int way;
        bool converted;
        std::vector<std::string> lines;
    };
    // A stroked rectangle yields its four sides in drawing order; collinear runs join into one
    // line even when they turn back; verticals always come out top first; the return value follows
    // the last path, while lines of earlier paths are kept; a NaN or infinite point drops the
    // lines of its whole path.
    const Case cases[] = {
        {"stroked rectangle: four sides",
         {RectPath(100, 100, 200, 50)},
         kPaintStrokeClosed,
         true,
         {DH(100, 100, 300), DV(300, 150, 100), DH(150, 100, 300),
          DV(100, 150, 100)}},
        {"collinear points extend one line",
         {MakePath({{0, 10}, {100, 10}, {250, 10}})},
         kPaintStroke,
         true,
         {DH(10, 0, 250)}},
        {"a vertical drawn downward in steps",
         {MakePath({{5, 300}, {5, 200}, {5, 50}})},
         kPaintStroke,
         true,
         {DV(5, 300, 50)}},
        {"a vertical that turns back inside itself stays whole",
         {MakePath({{5, 300}, {5, 50}, {5, 120}})},
         kPaintStroke,
         true,
         {DV(5, 300, 50)}},
        {"a vertical drawn upward", {MakePath({{5, 50}, {5, 300}})}, kPaintStroke, true,
         {DV(5, 300, 50)}},
        {"curve: not converted", {curve}, kPaintStroke, false, {}},
        {"slanted segment: not converted",
         {MakePath({{0, 0}, {100, 0}, {150, 80}})},
         kPaintStroke,
         false,
         {}},
        {"lines of an earlier path stay when a later one has a curve",
         {MakePath({{0, 10}, {100, 10}}), curve},
         kPaintStroke,
         false,
         {DH(10, 0, 100)}},
        {"result is that of the last path", {curve, MakePath({{0, 10}, {100, 10}})}, kPaintStroke,
         false, {}},
        {"path of one point", {MakePath({{3, 3}})}, kPaintStroke, false, {}},
        {"no path", {}, kPaintStroke, false, {}},
        {"NaN point", {MakePath({{0, 10}, {100, 10}, {NAN, 10}})}, kPaintStroke, false, {}},
        {"infinite start point", {MakePath({{INFINITY, 10}, {100, 10}})}, kPaintStroke, false,
         {}},
    };
    for (const Case& c : cases) {
        lines().clear();
        GraphicsCollect g;
        for (const GraphPath& p : c.paths)
            g.AddPath(p);
        // The paint way is set once for the graphic, after all its paths are added.
        g.SetPaintWay(c.way);
        EXPECT_EQ(RulingLinesOf(&g, lines()), c.converted) << c.what;
        EXPECT_EQ(described(), c.lines) << c.what;
    }
}

// ---- merging segments --------------------------------------------------------

TEST_F(RulingLines, CombineLines)
{
    struct Case {
        const char* what;
        std::vector<line*> in;
        std::vector<std::string> out;
    };
    // H and V take the same arguments as DH and DV; their lines are heap objects that the loop
    // below hands to the fixture.
    std::vector<Case> cases = {
        {"collinear horizontals, ends 2 apart", {H(100, 0, 200), H(101, 202, 400)},
         {DH(100, 0, 400)}},
        {"collinear horizontals, ends 3 apart", {H(100, 0, 200), H(100, 203, 400)},
         {DH(100, 0, 200), DH(100, 203, 400)}},
        {"second one first in the group", {H(100, 202, 400), H(100, 0, 200)},
         {DH(100, 0, 400)}},
        {"a shorter overlapping piece does not cut the line short",
         {H(100, 0, 400), H(100, 50, 150)}, {DH(100, 0, 400)}},
        {"an overlapping piece reaching further extends it", {H(100, 0, 200), H(100, 150, 300)},
         {DH(100, 0, 300)}},
        {"horizontals 3 apart in y stay apart", {H(100, 0, 200), H(103, 200, 400)},
         {DH(100, 0, 200), DH(103, 200, 400)}},
        {"verticals continuing downward", {V(10, 500, 300), V(11, 302, 100)},
         {DV(10, 500, 100)}},
        {"verticals continuing upward", {V(10, 300, 100), V(10, 500, 301)},
         {DV(10, 500, 100)}},
        {"verticals apart", {V(10, 500, 400), V(10, 300, 100)},
         {DV(10, 500, 400), DV(10, 300, 100)}},
        {"segments of length 5 or less disappear",
         {H(100, 0, 5), V(50, 305, 300), H(200, 0, 5.5), V(60, 305.5, 300)},
         {DH(200, 0, 5.5), DV(60, 305.5, 300)}},
        {"three pieces in a row", {H(50, 0, 100), H(50, 100, 200), H(50, 200, 300)},
         {DH(50, 0, 300)}},
    };
    // The group holds raw pointers only; the fixture's vector owns the lines, so they outlive the
    // group whatever CombineLines keeps.
    for (Case& c : cases) {
        lineblock group;
        for (line* l : c.in) {
            lines().emplace_back(l);   // owned by the fixture
            group.GetLines()->push_back(l);
        }
        CombineLines(&group);
        std::vector<std::string> got;
        for (const line* l : *group.GetLines())
            got.push_back(Describe(l));
        EXPECT_EQ(got, c.out) << c.what;
    }
}

// ---- the table builder -------------------------------------------------------

struct CellShape {
    // Cell geometry compared per cell; width is not here since Shape checks that it equals right
    // minus x.
    double x, y, right;
    int rowSpan, colSpan;
    // Defaulted comparison and the printer below let EXPECT_EQ compare nested vectors and print a
    // mismatch readably.
    bool operator==(const CellShape&) const = default;
};

std::ostream& operator<<(std::ostream& o, const CellShape& c)
{
    return o << "{" << c.x << "," << c.y << "," << c.right << " span " << c.rowSpan << "x"
             << c.colSpan << "}";
}

// Derives from RulingLines so lines given to Build share the fixture's owning vector.
class TableBuilder : public RulingLines {
protected:
    // Builds the table of one group of lines (owned by the fixture).
    std::unique_ptr<TableBlock> Build(std::initializer_list<line*> group)
    {
        lineblock g;
        for (line* l : group) {
            lines().emplace_back(l);
            g.GetLines()->push_back(l);
        }
        return TableFromLines(&g, nullptr);
    }

    // Flattens a table into rows of CellShape, checking on the way that each cell has a block and
    // a width of right minus x, for every test that calls it.
    static std::vector<std::vector<CellShape>> Shape(const TableBlock& t)
    {
        std::vector<std::vector<CellShape>> out;
        for (auto* r : t.getRows()) {
            out.emplace_back();
            for (auto* c : r->getCols()) {
                out.back().push_back({c->x, c->y, c->right, c->rowSpan, c->colSpan});
                EXPECT_DOUBLE_EQ(c->width, c->right - c->x);
                EXPECT_NE(c->getBlock(), nullptr);
            }
        }
        return out;
    }
};

TEST_F(TableBuilder, GridOfThreeByThreeLines)
{
    // Given in scrambled order: the builder sorts.
    auto t = Build({V(250, 700, 600), H(600, 100, 400), V(100, 700, 600), H(700, 100, 400),
                    V(400, 700, 600), H(650, 100, 400)});
    // The table's origin is its top-left corner: the leftmost vertical (100) and the highest
    // horizontal (700).
    EXPECT_DOUBLE_EQ(t->getX(), 100);
    EXPECT_DOUBLE_EQ(t->getY(), 700);
    ASSERT_EQ(t->getRows().size(), 2u);
    // A row's y is its lower border, so the row between 700 and 650 reports 650.
    EXPECT_DOUBLE_EQ(t->getRows()[0]->y, 650);
    EXPECT_DOUBLE_EQ(t->getRows()[1]->y, 600);
    // Cells take the row's lower border as y; an ordinary cell has rowSpan 0 and colSpan 1.
    const std::vector<std::vector<CellShape>> expected{
        {{100, 650, 250, 0, 1}, {250, 650, 400, 0, 1}},
        {{100, 600, 250, 0, 1}, {250, 600, 400, 0, 1}},
    };
    EXPECT_EQ(Shape(*t), expected);
    EXPECT_TRUE(t->IsValid());
}

TEST_F(TableBuilder, CellSpanningTwoRows)
{
    // The middle horizontal line covers only the right column.
    auto t = Build({H(700, 100, 400), H(650, 250, 400), H(600, 100, 400), V(100, 700, 600),
                    V(250, 700, 600), V(400, 700, 600)});
    // The left cell sits in the first row, reaches down to 600 and has rowSpan 2; the second row
    // then holds only the right cell.
    const std::vector<std::vector<CellShape>> expected{
        {{100, 600, 250, 2, 1}, {250, 650, 400, 0, 1}},
        {{250, 600, 400, 0, 1}},
    };
    EXPECT_EQ(Shape(*t), expected);
}

TEST_F(TableBuilder, CellSpanningTwoColumns)
{
    // The middle vertical line stops at the middle horizontal line, so the
    // lower row has one cell across both columns.
    auto t = Build({H(700, 100, 400), H(650, 100, 400), H(600, 100, 400), V(100, 700, 600),
                    V(250, 700, 650), V(400, 700, 600)});
    // The lower row's single cell runs from x 100 to 400 with colSpan 2.
    const std::vector<std::vector<CellShape>> expected{
        {{100, 650, 250, 0, 1}, {250, 650, 400, 0, 1}},
        {{100, 600, 400, 0, 2}},
    };
    EXPECT_EQ(Shape(*t), expected);
}

TEST_F(TableBuilder, SegmentsAreJoinedBeforeTheCellsAreFound)
{
    // Each cell drawn as its own stroked rectangle: shared borders come
    // twice and every border is cut at the cell edges.
    auto t = Build({H(700, 100, 250), H(650, 100, 250), V(100, 700, 650), V(250, 700, 650),
                    H(700, 250, 400), H(650, 250, 400), V(250.5, 700, 650), V(400, 700, 650),
                    H(650, 100, 250), H(600, 100, 250), V(100, 650, 600), V(250, 650, 600),
                    H(650, 250, 400), H(600, 250, 400), V(250, 650, 600), V(400, 650, 600)});
    ASSERT_EQ(t->getRows().size(), 2u);
    for (auto* r : t->getRows())
        EXPECT_EQ(r->getCols().size(), 2u);
}

TEST_F(TableBuilder, FewerThanTwoHorizontalLinesMakeNoTable)
{
    // Verticals only, and verticals with one horizontal line: no row can
    // hold a cell.
    auto none = Build({V(100, 700, 600), V(250, 700, 600), V(400, 700, 600)});
    EXPECT_TRUE(none->getRows().empty());
    EXPECT_FALSE(none->IsValid());
    auto one = Build({H(700, 100, 400), V(100, 700, 600), V(250, 700, 600)});
    EXPECT_TRUE(one->getRows().empty());
    EXPECT_FALSE(one->IsValid());
    // An empty group still yields a table object, just not a valid one.
    auto empty = Build({});
    EXPECT_FALSE(empty->IsValid());
}

TEST_F(TableBuilder, HorizontalLinesOnlyGiveRowsWithoutCells)
{
    // Three full-width horizontals with no verticals yield rows that have no cells.
    auto t = Build({H(700, 100, 400), H(650, 100, 400), H(600, 100, 400)});
    // Rows without cells after the first are removed.
    EXPECT_EQ(t->getRows().size(), 1u);
    EXPECT_FALSE(t->IsValid());
}

// ---- tables from graphics ---------------------------------------------------

TEST_F(TableBuilder, CreateTablesFromGraphics)
{
    std::vector<GraphicsCollect*> graphics;
    // A frame of thin filled rectangles, one graphic per rectangle.
    for (double y : {700.0, 650.0, 600.0})
        graphics.push_back(Keep(MakeGraphic({RectPath(100, y - 0.75, 300, 1.5)}, kPaintFill)));
    for (double x : {100.0, 250.0, 400.0})
        graphics.push_back(Keep(MakeGraphic({RectPath(x - 0.75, 600, 1.5, 100)}, kPaintFill)));
    GraphPath curve;
    curve.AddPoint(PathPoint(0, 0));
    curve.AddPoint(PathPoint(50, 100, kPointBezierStartC));
    curve.AddPoint(PathPoint(100, 100, kPointBezierCommon));
    curve.AddPoint(PathPoint(150, 0, kPointBezierCommon));
    GraphicsCollect* curved = Keep(MakeGraphic({curve}, kPaintStroke));
    graphics.push_back(curved);
    // A lone short rule elsewhere: lines, but no table.
    graphics.push_back(Keep(MakeGraphic({MakePath({{100, 300}, {400, 300}})}, kPaintStroke)));

    // SplitRulingLines splits the graphics into ruling lines and the rest; FindTables then groups
    // the lines that cross and builds one table per group that has cells.
    RulingSplit split = SplitRulingLines(graphics);
    const auto tables = FindTables(split.lines, nullptr);
    ASSERT_EQ(tables.size(), 1u);
    TableBlock* t = tables[0].get();
    ASSERT_EQ(t->getRows().size(), 2u);
    EXPECT_EQ(t->getRows()[0]->getCols().size(), 2u);
    EXPECT_EQ(t->getRows()[1]->getCols().size(), 2u);
    EXPECT_DOUBLE_EQ(t->getRows()[0]->getCols()[0]->x, 99.25);
    // The curve stays a graphic; everything else became ruling lines.
    ASSERT_EQ(split.others.size(), 1u);
    EXPECT_EQ(split.others[0], curved);
    // Three horizontals, three verticals and the lone rule make 7.
    EXPECT_EQ(split.lines.size(), 7u);
}

TEST_F(TableBuilder, FindTablesWhateverOrderTheLinesWereDrawnIn)
{
    // Two 2 x 2 grids, one above the other, each of three rows and three
    // columns of ruling lines. However the lines come, each grid is one
    // table, and the tables come in the order of their first line.
    const auto grid = [](double top) {
        return std::vector<line*>{H(top, 100, 400),       H(top - 50, 100, 400),
                                  H(top - 100, 100, 400), V(100, top, top - 100),
                                  V(250, top, top - 100), V(400, top, top - 100)};
    };
    struct Case {
        const char* what;
        std::vector<int> order;   // indexes into upper grid (0-5), lower grid (6-11)
        double firstTop;          // the top of the table that comes first
    };
    const Case cases[] = {
        {"rows first, then columns", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 700},
        {"columns first", {3, 4, 5, 0, 1, 2, 9, 10, 11, 6, 7, 8}, 700},
        {"the lower grid first", {6, 7, 8, 9, 10, 11, 0, 1, 2, 3, 4, 5}, 400},
        {"the two grids interleaved", {9, 3, 0, 6, 10, 4, 1, 7, 11, 5, 2, 8}, 400},
        {"verticals of one grid before its rows", {5, 4, 3, 2, 1, 0, 11, 10, 9, 8, 7, 6}, 700},
    };
    for (const Case& c : cases) {
        // grid allocates new lines on every call, so each case owns its own set through the local
        // vector below.
        std::vector<line*> all = grid(700);
        for (line* l : grid(400))
            all.push_back(l);
        std::vector<std::unique_ptr<line>> lines;
        for (int i : c.order)
            lines.emplace_back(all[static_cast<std::size_t>(i)]);
        // Per these cases the tables come out in the order of the first line of each grid in the
        // input: order {9, ...} starts with a lower-grid vertical, so the table at 400 comes
        // first.
        const auto tables = FindTables(lines, nullptr);
        ASSERT_EQ(tables.size(), 2u) << c.what;
        EXPECT_DOUBLE_EQ(tables[0]->getY(), c.firstTop) << c.what;
        // The other table is the one whose top was not first.
        EXPECT_DOUBLE_EQ(tables[1]->getY(), c.firstTop == 700 ? 400 : 700) << c.what;
        for (const auto& t : tables) {
            EXPECT_TRUE(t->IsValid()) << c.what;
            ASSERT_EQ(t->getRows().size(), 2u) << c.what;
            EXPECT_EQ(t->getRows()[0]->getCols().size(), 2u) << c.what;
            EXPECT_EQ(t->getRows()[1]->getCols().size(), 2u) << c.what;
        }
    }
}

TEST_F(TableBuilder, SplitRulingLinesKeepsTheOtherGraphicsInOrder)
{
    // Drawings (a slanted stroke, a curve-free triangle, a shading) between
    // ruling lines stay graphics, in drawing order; the rules become lines.
    GraphicsCollect* slant = Keep(MakeGraphic({MakePath({{0, 0}, {100, 80}})}, kPaintStroke));
    GraphicsCollect* triangle =
        Keep(MakeGraphic({MakePath({{0, 0}, {50, 0}, {25, 40}, {0, 0}})}, kPaintFill));
    GraphicsCollect* shading = Keep(MakeGraphic({}, kPaintShading));
    // A stroked rule, a thin filled rectangle and a stroked vertical become lines; the slanted
    // stroke, the closed but slanted triangle and the path-free shading stay graphics.
    const std::vector<GraphicsCollect*> graphics{
        Keep(MakeGraphic({MakePath({{100, 300}, {400, 300}})}, kPaintStroke)), slant,
        Keep(MakeGraphic({RectPath(100, 199.5, 300, 1)}, kPaintFill)), triangle,
        Keep(MakeGraphic({MakePath({{50, 500}, {50, 100}})}, kPaintStroke)), shading};
    const RulingSplit split = SplitRulingLines(graphics);
    EXPECT_EQ(split.others, (std::vector<GraphicsCollect*>{slant, triangle, shading}));
    std::vector<std::string> got;
    for (const auto& l : split.lines)
        got.push_back(Describe(l.get()));
    // Lines come out in drawing order; the 1-high filled rectangle gives the line at its start y
    // of 199.5.
    EXPECT_EQ(got, (std::vector<std::string>{DH(300, 100, 400), DH(199.5, 100, 400),
                                             DV(50, 500, 100)}));
}

// ---- damaged and hostile paths ------------------------------------------------

TEST_F(TableBuilder, HostilePathsRunClean)
{
    std::vector<GraphicsCollect*> graphics;
    // A staircase of 6000 points: 6000 connected ruling lines in one group.
    GraphPath stairs;
    // Each step adds a 10-long horizontal and then, via the next step's start, a 10-long vertical,
    // so the segments chain into one crossing group.
    for (int k = 0; k < 3000; ++k) {
        stairs.AddPoint(PathPoint(10.0 * k, 10.0 * k));
        stairs.AddPoint(PathPoint(10.0 * (k + 1), 10.0 * k));
    }
    graphics.push_back(Keep(MakeGraphic({stairs}, kPaintStroke)));
    // A dense grid of 201 x 201 lines in one graphic, away from the stairs
    // (vertical lines whose ends meet group whatever their x).
    auto* dense = Keep(MakeGraphic({}, kPaintStroke));
    for (int k = 0; k <= 200; ++k) {
        // k runs 0 to 200, so c runs 10 to 1410: horizontals sit at y 50010 to 51410 over x −2000
        // to −600, and verticals at x −2000 to −600 over the same y range, so every line ends on
        // the outermost lines of the other kind.
        const double c = 10.0 + k * 7.0;
        // The grid lies far from the stairs, whose points stay below 30000 in both axes, so the
        // two never join.
        dense->AddPath(MakePath({{-2000, c + 50000}, {-600, c + 50000}}));
        dense->AddPath(MakePath({{c - 2010, 51410}, {c - 2010, 50010}}));
    }
    graphics.push_back(dense);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Coordinates at the edge of the double range, whose sums and differences need not be finite.
    const double huge = std::numeric_limits<double>::max();
    graphics.push_back(Keep(MakeGraphic({RectPath(nan, nan, 10, 10)}, kPaintFill)));
    graphics.push_back(Keep(MakeGraphic({RectPath(0, 0, inf, 2)}, kPaintFill)));
    graphics.push_back(Keep(MakeGraphic({RectPath(-huge, 0, huge, 2)}, kPaintFill)));
    graphics.push_back(Keep(MakeGraphic({MakePath({{-huge, 5}, {huge, 5}, {huge, -huge}})},
                                        kPaintStroke)));
    // Degenerate and empty paths next to NaN and infinite values; the checks below require only
    // that nothing they produce has a non-finite coordinate.
    graphics.push_back(Keep(MakeGraphic({RectPath(5, 5, 0, 0), RectPath(5, 5, 0, 0)}, kPaintFill)));
    graphics.push_back(Keep(MakeGraphic({GraphPath(), MakePath({{1, 1}})}, kPaintFill)));
    graphics.push_back(Keep(MakeGraphic({}, kPaintShading)));
    graphics.push_back(
        Keep(MakeGraphic({MakePath({{nan, 1}, {2, nan}, {nan, nan}, {1, 1}})}, kPaintStroke)));

    const RulingSplit split = SplitRulingLines(graphics);
    const auto tables = FindTables(split.lines, nullptr);
    // Every line that leaves SplitRulingLines must have four finite coordinates, whatever path it
    // came from.
    for (const auto& l : split.lines) {
        EXPECT_TRUE(std::isfinite(l->x1) && std::isfinite(l->y1) && std::isfinite(l->x2) &&
                    std::isfinite(l->y2))
            << Describe(l.get());
    }
    // The grid is one table of 200 x 200 cells.
    bool grid = false;
    // 201 horizontals and 201 verticals bound 200 rows of 200 cells; any table of that shape
    // counts as the grid.
    for (const auto& t : tables) {
        if (t->getRows().size() == 200 && t->getRows()[0]->getCols().size() == 200)
            grid = true;
    }
    EXPECT_TRUE(grid);
}

} // namespace
