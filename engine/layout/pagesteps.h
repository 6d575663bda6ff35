// The steps of the page analysis that take plain inputs and return their
// results, in the order Page::ParserPage runs them: the page's objects
// sorted by kind, its graphics into ruling lines and the rest, ruling lines
// into tables, the text runs into the tables they fall in, the other runs
// into text blocks. Each step owns nothing of the parser: the objects stay
// the parser's, the lines, tables and blocks are the caller's.
#pragma once

#include <memory>
#include <vector>

class CollectBase;
class GraphicsCollect;
class GraphPath;
class IWriter;
class LinkCollect;
class TableBlock;
class TextBlock;
class TextCollect;
class lineblock;
struct line;

namespace pagesteps {

// What the page analysis asks for: no pictures, no tables, graphics drawn
// by the writer.
struct ObjectOptions {
    bool ignoreImages = false;
    bool ignoreTables = false;
    bool drawGraphics = false;
};

// The page's objects by what the analysis makes of them, each list in
// drawing order, and how far the content reaches beyond the page's left,
// upper and lower edges (0 when it does not).
struct PageObjects {
    std::vector<TextCollect*> text;           // runs, lone spaces left out
    std::vector<GraphicsCollect*> graphics;   // ruling lines or drawings
    std::vector<CollectBase*> pictures;       // images and graphics for picture regions
    std::vector<LinkCollect*> links;
    double overflowLeft = 0;
    double overflowAbove = 0;
    double overflowBelow = 0;
};

// Adds one object of a page of the given size to `into`: text runs other
// than a lone space; images that lie within one and a half page sizes of
// the origin, unless pictures are left out; graphics as ruling lines or
// drawings, or as pictures when tables are left out (and graphics are not
// drawn) or when they are painted by a shading that a writer drawing the
// graphics cannot draw; links.
void SortObject(CollectBase* obj, double width, double height, const ObjectOptions& options,
                PageObjects& into);

// The page's graphics split by whether they are ruling lines: the segments
// of those that are, and the others in drawing order.
struct RulingSplit {
    std::vector<std::unique_ptr<line>> lines;
    std::vector<GraphicsCollect*> others;
};
RulingSplit SplitRulingLines(const std::vector<GraphicsCollect*>& graphics);

// Whether the graphic's paths are ruling lines (every path a filled
// rectangle, or upright and level straight segments); when so, their
// segments are added to `lines`. Finite coordinates only.
bool RulingLinesOf(const GraphicsCollect* graphic, std::vector<std::unique_ptr<line>>& lines);
// Whether a closed path of five points that is filled or clipped is one
// ruling line (its longer side); adds the line when it is at least a point
// long.
bool RulingRectangle(const GraphPath& path, int paintWay,
                     std::vector<std::unique_ptr<line>>& lines);

// The tables that groups of touching or crossing lines make, in the order
// of each group's first line. The lines are not kept.
std::vector<std::unique_ptr<TableBlock>> FindTables(const std::vector<std::unique_ptr<line>>& lines,
                                                    IWriter* writer);
// Merges the group's overlapping lines of one kind, in place.
void CombineLines(lineblock* group);
// The table of rows and cells the group's lines make (IsValid says whether
// they make one); sorts and merges the group's lines.
std::unique_ptr<TableBlock> TableFromLines(lineblock* group, IWriter* writer);

// Moves every run that falls into a table into the first table that takes
// it, and leaves the others in `runs`, in their order.
void PutTextInTables(const std::vector<std::unique_ptr<TableBlock>>& tables,
                     std::vector<TextCollect*>& runs);

// Places text runs into text blocks, one run at a time in drawing order:
// a run joins the first block (in the order the blocks were opened) that
// takes it, else the line of the run before it when it follows a drawn
// space on that line, else opens a block of its own. The runs are not
// owned, and must outlive the blocks.
class TextBlockBuilder {
public:
    // pageHeight is the height of the page the runs are drawn on.
    TextBlockBuilder(IWriter* writer, double pageHeight);
    ~TextBlockBuilder();
    TextBlockBuilder(const TextBlockBuilder&) = delete;
    TextBlockBuilder& operator=(const TextBlockBuilder&) = delete;

    bool Add(TextCollect* run);
    // The blocks so far, in the order they were opened; leaves the builder
    // empty.
    std::vector<std::unique_ptr<TextBlock>> Take();

private:
    struct Index;
    IWriter* writer;
    double height;
    std::vector<std::unique_ptr<TextBlock>> textBlocks;
    // The blocks' rectangles ordered by lower edge, so that placing a run
    // looks only at the blocks that can take it.
    std::unique_ptr<Index> textIndex;
};

}   // namespace pagesteps
