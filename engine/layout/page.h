// The layout of one PDF page: its blocks in reading order, its size and its
// column analysis, built from the objects the parser reports for the page.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class Block;
class CollectBase;
class GraphicsCollect;
class ImageBlock;
class IWriter;
class LinkCollect;
class Parser;
class TextBlock;
class TextCollect;
struct Text;

class Page {
    // Unit tests reach the private steps of the page analysis through this.
    friend class PageTestAccess;

public:
    struct PageCol {
        int index = 0;
        double width = 0;
        double left = 0;
    };

    explicit Page(IWriter* writer);
    ~Page();
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;

    // Reads the page's objects into blocks. False when the parser cannot
    // load the page at all (it stays blank).
    bool ParserPage(Parser* parser, int page, bool ignoreImages, bool pageAsImage,
                    bool ignoreTables, bool keepObjectOrder, bool drawGraphics);

    // The blocks in reading order and the column boxes; the page keeps them.
    std::vector<Block*> GetBlock() const;
    std::vector<PageCol*> GetCols() const;
    // Has the page's writer write this page with ctx.
    void write(void* ctx);

    double GetWidth() const { return width; }
    double GetHeight() const { return height; }
    void SetWidth(double w) { width = w; }
    void SetHeight(double h) { height = h; }
    bool isMultiCol() const { return colCount != 1; }
    void SortAsWord() {}
    bool PaerseAlltoImage(std::wstring& pdfPath, std::wstring& second, int page);

private:
    // Text merging.
    // Merges text blocks that contain others; a yes of `stopped` (asked
    // between blocks) leaves the rest unmerged.
    void combineTextBlock(const std::function<bool()>& stopped = nullptr);
    // The whole page as one picture block.
    void makePagePicture(Parser* parser, int page);

    // Columns and row bands.
    void SplitCol();
    bool TestPageColCnt(int n);
    void SplitRow();
    // Text blocks whose lines stand in two columns with a narrow gutter
    // between them (an author block, a voucher) become a block per column,
    // of the column and band of the block they come from.
    void SplitAtGutters();
    void SetBlocksCol();
    void SetBlockOverColTo1();
    void computColWidth();

    // Whether every path of the graphic is a rectangle or upright and level
    // segments: what the table step takes as ruling lines.
    static bool IsRulingGraphic(const GraphicsCollect* graphic);

    // Picture regions and links.
    void creatImages(bool ignoreTables);
    // Picture regions placed among text blocks and tables: pictures and
    // drawings (not ruling lines) with the text drawn over them; graphics
    // of regions that are no pictures go back to the table step.
    void placePictureRegions();
    void ResolveLinks(std::vector<LinkCollect*>& links);
    void AddLink(Text* text, LinkCollect* link);
    bool addimage(CollectBase* image);
    bool addgraphic(GraphicsCollect* graphic);

    // Every block lives in exactly one of the block lists: the intermediate
    // lists hand their blocks over to `blocks` (or free them) as the parse
    // goes.
    std::vector<std::unique_ptr<Block>> blocks;   // in reading order
    std::vector<std::unique_ptr<ImageBlock>> imageBlocks;
    std::vector<std::unique_ptr<PageCol>> cols;
    std::vector<GraphicsCollect*> graphics;  // parser-owned
    std::vector<TextCollect*> textObjects;   // parser-owned
    std::vector<CollectBase*> pictureObjects;   // parser-owned
    IWriter* writer;
    double width = 0;
    double height = 0;
    double overflowLeft = 0;
    double overflowAbove = 0;
    double overflowBelow = 0;
    int colCount = 1;
    double minX = 0;
    double maxX = 0;
    bool splitColumns = true;
    bool fixedColCount = false;
    int maxCols = 3;
    bool colsAssigned = false;
};
