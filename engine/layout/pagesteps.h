// The steps of the page analysis that take plain inputs and return their
// results, in the order Page::ParserPage runs them: the page's objects
// sorted by kind, pictures and drawings into picture regions, its graphics
// into ruling lines and the rest, ruling lines into tables, the text runs
// into the tables they fall in, the other runs into text blocks, and the
// blocks into columns, row bands and reading order; last, links onto words.
// Each step owns nothing of the parser: the objects stay the parser's, the
// regions, lines, tables and blocks are the caller's.
#pragma once

#include "engine/layout/layoutparams.h"

#include <functional>
#include <memory>
#include <vector>

class Block;
class CollectBase;
class GraphicsCollect;
class GraphPath;
class ImageBlock;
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

// Picture regions for a page whose tables are found and whose graphics are
// not drawn: pictures and drawings (graphics that are no ruling lines), in
// drawing order, seed regions that take the objects lying on them and merge
// when they lie close together; a region of nothing but ruling lines is no
// picture. A figure takes the text drawn over it and its labels beside it,
// unless more words lie over it than a figure has labels (a background, a
// frame around text). On return `graphics` holds the graphics left for the
// table step (frames drawn around text alone, and the ruling lines of the
// regions that were no pictures), in drawing order, and `text` the runs
// left as text, in their order.
std::vector<std::unique_ptr<ImageBlock>> PlacePictureRegions(const std::vector<CollectBase*>& pictures,
                                                             std::vector<GraphicsCollect*>& graphics,
                                                             std::vector<TextCollect*>& text,
                                                             IWriter* writer, double width,
                                                             double height,
                                                             const LayoutParams& params);
// Picture regions for a page without tables or with its graphics drawn:
// each picture seeds a region, the pictures lying on one join it, and
// regions close together merge. A graphic lying on a region joins the first
// it lies on; one drawn under something of a region (a background, a frame)
// leaves `graphics`. With takeText, text drawn over a region's objects
// leaves `text` for that region.
std::vector<std::unique_ptr<ImageBlock>> GatherPictureRegions(const std::vector<CollectBase*>& pictures,
                                                              std::vector<GraphicsCollect*>& graphics,
                                                              std::vector<TextCollect*>& text,
                                                              bool takeText, IWriter* writer,
                                                              double width, double height,
                                                              const LayoutParams& params);
// Whether every path of the graphic is a rectangle or upright and level
// segments: what the table step takes as ruling lines.
bool IsRulingGraphic(const GraphicsCollect* graphic);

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

// Joins the runs of each line of turned text (a baseline that is not
// upright) into one run read along the line, which takes the place of the
// line's first run in `runs`; the line's other runs leave `runs`. Returns
// the joined runs, which must outlive the text blocks made of `runs`.
std::vector<std::unique_ptr<TextCollect>> JoinTurnedLines(std::vector<TextCollect*>& runs,
                                                          const LayoutParams& params);

// Places text runs into text blocks, one run at a time in drawing order:
// a run joins the first block (in the order the blocks were opened) that
// takes it, else the line of the run before it when it follows a drawn
// space on that line, else opens a block of its own. The runs are not
// owned, and must outlive the blocks.
class TextBlockBuilder {
public:
    // pageHeight is the height of the page the runs are drawn on; params
    // must outlive the builder.
    TextBlockBuilder(IWriter* writer, double pageHeight, const LayoutParams& params);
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
    const LayoutParams& params;
    std::vector<std::unique_ptr<TextBlock>> textBlocks;
    // The blocks' rectangles ordered by lower edge, so that placing a run
    // looks only at the blocks that can take it.
    std::unique_ptr<Index> textIndex;
};

// Merges text blocks that contain others, in place, and sorts the runs of
// those that grew; a yes of `stopped` (asked between blocks) leaves the
// rest unmerged.
void MergeTextBlocks(std::vector<std::unique_ptr<Block>>& blocks, const LayoutParams& params,
                     const std::function<bool()>& stopped = nullptr);

// The text columns of a page: how many, and the span of its text blocks
// that they divide into equal parts.
struct Columns {
    int count = 1;
    double minX = 0;
    double maxX = 0;
};
// Finds the page's columns, trying from params.maxColumns down to two, and
// gives every block its column and row band 1. A block that starts in one
// column and ends in a later one gets the negative of the first.
Columns SplitColumns(const std::vector<std::unique_ptr<Block>>& blocks, double pageWidth,
                     double pageHeight, const LayoutParams& params);
// Whether the blocks stand in n columns of the span from minX to maxX (see
// LayoutParams); gives every block its column for n columns either way.
bool FitsColumns(const std::vector<std::unique_ptr<Block>>& blocks, int n, double minX,
                 double maxX, double pageHeight, const LayoutParams& params);
// Gives every block its row band: the blocks that span columns (negative
// column) cut the page, and a block's band counts the cuts above it. One
// column keeps every block in its band.
void SplitRowBands(const std::vector<std::unique_ptr<Block>>& blocks, const Columns& columns,
                   const LayoutParams& params);
// Text blocks whose lines stand in two columns with a narrow gutter between
// them (an author block, a voucher) become a block per column, of the column
// and band of the block they come from, in place.
void SplitAtGutters(std::vector<std::unique_ptr<Block>>& blocks, const LayoutParams& params);

// Marks the words of the text blocks that the links cover with the link's
// target: upright words whose box lies inside a link's rectangle grown by
// a small margin, and only links a reader can follow.
void LinkWords(const std::vector<std::unique_ptr<Block>>& blocks,
               const std::vector<LinkCollect*>& links, const LayoutParams& params);

}   // namespace pagesteps
