#include "engine/layout/page.h"

#include "engine/layout/block.h"
#include "engine/layout/globalenum.h"
#include "engine/layout/imageblock.h"
#include "engine/layout/iwriter.h"
#include "engine/layout/pagepipeline.h"
#include "engine/layout/pagesteps.h"
#include "engine/layout/strutil.h"
#include "engine/layout/tableblock.h"
#include "engine/layout/textblock.h"
#include "parser/cancel_probe.h"
#include "parser/parser.h"

#include <algorithm>
#include <chrono>
#include <utility>

Page::Page(IWriter* writer) : writer(writer) {}

Page::~Page() = default;

std::vector<Block*> Page::GetBlock() const
{
    std::vector<Block*> out;
    out.reserve(blocks.size());
    for (const auto& b : blocks)
        out.push_back(b.get());
    return out;
}

std::vector<Page::PageCol*> Page::GetCols() const
{
    std::vector<PageCol*> out;
    out.reserve(cols.size());
    for (const auto& c : cols)
        out.push_back(c.get());
    return out;
}

void Page::write(void* ctx)
{
    writer->writePage(ctx, this);
}

bool Page::ParserPage(Parser* parser, int page, bool ignoreImages, bool pageAsImage,
                      bool ignoreTables, bool keepObjectOrder, bool drawGraphics)
{
    // 1. Page size.
    const bool loaded = parser->SetCurrentPage(page);
    PagePipeline::FreeReturnedPages();
    parser->GetPageWidth(width, -1);
    parser->GetPageHeight(height, -1);

    // 2. The whole page as one picture.
    if (pageAsImage) {
        makePagePicture(parser, page);
        return loaded;
    }

    // 3. Walk the page's objects.
    pagesteps::PageObjects objects;
    const pagesteps::ObjectOptions options{ignoreImages, ignoreTables, drawGraphics};
    try {
        while (CollectBase* obj = parser->GetNextObj())
            pagesteps::SortObject(obj, width, height, options, objects);
    } catch (...) {
        // A page that cannot be walked keeps no blocks.
        return loaded;
    }
    std::vector<TextCollect*> text = std::move(objects.text);
    std::vector<GraphicsCollect*> graphics = std::move(objects.graphics);
    const std::vector<LinkCollect*> links = std::move(objects.links);

    // A request to stop ends the analysis between its steps and inside the
    // long ones; the page keeps what it has, and the job ends. A page of a
    // hundred thousand words takes seconds, so asking every quarter of a
    // second is enough, and a short page is not asked at all. The questions
    // come once a word: the clock is read once in 32 of them.
    CancelProbe probe(parser->GetCancelCallback(), parser->GetCallbackContext(),
                      std::chrono::milliseconds(250), 32);
    auto stopped = [&probe] { return probe.Stopped(); };
    const LayoutParams& params = kLayoutParams;

    // 4. Picture regions, which take their places among the text blocks (a
    // page is one picture only with pageAsImage). With tables, drawings that
    // are not ruling lines are pictures too.
    std::vector<std::unique_ptr<ImageBlock>> regions;
    if (!ignoreImages) {
        if (!ignoreTables && !drawGraphics)
            regions = pagesteps::PlacePictureRegions(objects.pictures, graphics, text, writer,
                                                     width, height, params);
        else
            regions = pagesteps::GatherPictureRegions(objects.pictures, graphics, text,
                                                      !ignoreTables, writer, width, height,
                                                      params);
    }

    // 5. Keep the regions on the page.
    for (const auto& b : regions) {
        if (b->getX() < 0)
            b->setPosition(0, b->getY());
        if (b->getWidth() > width)
            b->setWidth(width);
        if (b->getHeight() > height)
            b->setHeight(height);
    }

    // 7.1 Tables from ruling lines, and the text that falls into them.
    if (stopped())
        return loaded;
    std::vector<std::unique_ptr<TableBlock>> tableBlocks;
    if (!ignoreTables) {
        pagesteps::RulingSplit ruling = pagesteps::SplitRulingLines(graphics);
        graphics = std::move(ruling.others);
        tableBlocks = pagesteps::FindTables(ruling.lines, writer);
        pagesteps::PutTextInTables(tableBlocks, text);
    }
    // 7.2 Text blocks, each turned line one run.
    const std::vector<std::unique_ptr<TextCollect>> turnedLines = pagesteps::JoinTurnedLines(text, params);
    pagesteps::TextBlockBuilder builder(writer, height, params);
    for (TextCollect* t : text) {
        if (stopped())
            return loaded;
        builder.Add(t);
    }
    std::vector<std::unique_ptr<TextBlock>> textBlocks = builder.Take();
    // 7.3 Words (or one run per block on recognised pages).
    const bool recognised = parser->GetRecognitionSwitch();
    for (const auto& b : textBlocks) {
        if (stopped())
            return loaded;
        if (recognised)
            b->CombineElements();
        else
            b->parserLatinWords(params);
    }
    // 7.4 Pictures whose file could be made.
    for (auto& b : regions) {
        if (!ignoreImages && b->getImage(parser))
            blocks.push_back(std::move(b));
    }
    regions.clear();
    // 7.5 Text blocks.
    for (auto& b : textBlocks)
        blocks.push_back(std::move(b));
    // 7.6 Tables that hold text, moved up by what the text reached beyond the
    // top edge.
    if (!ignoreTables) {
        for (auto& t : tableBlocks) {
            if (t->IsEmpty())
                continue;
            t->setPosition(t->getX(), t->getY() + objects.overflowAbove);
            blocks.push_back(std::move(t));
        }
    }
    // 7.7 Columns, merged blocks, row bands and reading order.
    if (stopped())
        return loaded;
    if (!keepObjectOrder && !recognised) {
        const pagesteps::Columns columns = pagesteps::SplitColumns(blocks, width, height, params);
        colCount = columns.count;
        pagesteps::MergeTextBlocks(blocks, params, [&] { return stopped(); });
        if (stopped())
            return loaded;
        pagesteps::SplitRowBands(blocks, columns, params);
        // A block that spans columns is read in the first of them.
        for (const auto& b : blocks) {
            if (b->getColumn() < 0)
                b->setColumn(-b->getColumn());
        }
        pagesteps::SplitAtGutters(blocks, params);
        Block::SortReadingOrder(blocks);
    }
    // 7.8 Graphic blocks after the sorted blocks.
    if (drawGraphics) {
        for (GraphicsCollect* g : graphics) {
            auto gb = std::make_unique<GraphicBlock>(g, writer);
            gb->SetPageWidth(width);
            gb->SetPageHeight(height);
            blocks.push_back(std::move(gb));
        }
    }
    // 7.9 Links.
    pagesteps::LinkWords(blocks, links, params);
    return loaded;
}

void Page::AddBlock(std::unique_ptr<Block> block)
{
    blocks.push_back(std::move(block));
}

// Rendering a page through an outside program is not available on this
// platform; the page parse renders pages through the parser instead.
bool Page::PaerseAlltoImage(std::wstring&, std::wstring&, int)
{
    return false;
}

void Page::makePagePicture(Parser* parser, int page)
{
    auto picture = std::make_unique<ImageBlock>(writer);
    picture->setPosition(0, 0);
    picture->setWidth(width);
    picture->setHeight(height);
    picture->SetPageHeight(height);
    const std::wstring n = picture->getNumberName();
    const std::wstring jpegPath = GlobalEnum::tmppath + L"ImageFiles/" + n + L".jpg";
    picture->setImagePath(L"image/" + n + L".jpg");

    wchar_t parsed[1024] = {};
    bool rendered = false;
    if (parser->GetParsedFilePath(parsed, 1024))
        rendered = Parser::ConvertPDFPageToJpeg(parsed, jpegPath, page + 1, 96,
                                                parser->GetPassword(),
                                                parser->GetCancelCallback(),
                                                parser->GetCallbackContext());
    // A page whose picture could not be rendered gets no block that would
    // point the output at a missing file.
    if (!rendered)
        return;
    blocks.push_back(std::move(picture));
}
