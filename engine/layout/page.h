// The layout of one PDF page: its blocks in reading order, its size and its
// column analysis, built from the objects the parser reports for the page.
#pragma once

#include <memory>
#include <string>
#include <vector>

class Block;
class IWriter;
class Parser;

class Page {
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
    // Adds a block after the others: how a page is made without a parser.
    void AddBlock(std::unique_ptr<Block> block);

private:
    // The whole page as one picture block.
    void makePagePicture(Parser* parser, int page);

    std::vector<std::unique_ptr<Block>> blocks;   // in reading order
    // Column boxes; the page parse leaves them empty.
    std::vector<std::unique_ptr<PageCol>> cols;
    IWriter* writer;
    double width = 0;
    double height = 0;
    int colCount = 1;
};
