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
    textObjects = std::move(objects.text);
    graphics = std::move(objects.graphics);
    pictureObjects = std::move(objects.pictures);
    std::vector<LinkCollect*> links = std::move(objects.links);
    overflowLeft = objects.overflowLeft;
    overflowAbove = objects.overflowAbove;
    overflowBelow = objects.overflowBelow;

    // A request to stop ends the analysis between its steps and inside the
    // long ones; the page keeps what it has, and the job ends. A page of a
    // hundred thousand words takes seconds, so asking every quarter of a
    // second is enough, and a short page is not asked at all. The questions
    // come once a word: the clock is read once in 32 of them.
    CancelProbe probe(parser->GetCancelCallback(), parser->GetCallbackContext(),
                      std::chrono::milliseconds(250), 32);
    auto stopped = [&probe] { return probe.Stopped(); };

    // 4. Picture regions, which take their places among the text blocks (a
    // page is one picture only with pageAsImage). With tables, drawings that
    // are not ruling lines are pictures too.
    if (!ignoreImages) {
        if (!ignoreTables && !drawGraphics)
            placePictureRegions();
        else
            creatImages(ignoreTables);
    }

    // 5. Keep the regions on the page.
    for (const auto& b : imageBlocks) {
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
        pagesteps::PutTextInTables(tableBlocks, textObjects);
    }
    // 7.2 Text blocks.
    pagesteps::TextBlockBuilder builder(writer, height);
    for (TextCollect* t : textObjects) {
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
            b->parserLatinWords();
    }
    // 7.4 Pictures whose file could be made.
    for (auto& b : imageBlocks) {
        if (!ignoreImages && b->getImage(parser))
            blocks.push_back(std::move(b));
    }
    imageBlocks.clear();
    // 7.5 Text blocks.
    for (auto& b : textBlocks)
        blocks.push_back(std::move(b));
    // 7.6 Tables that hold text, moved up by what the text reached beyond the
    // top edge.
    if (!ignoreTables) {
        for (auto& t : tableBlocks) {
            if (t->IsEmpty())
                continue;
            t->setPosition(t->getX(), t->getY() + overflowAbove);
            blocks.push_back(std::move(t));
        }
    }
    // 7.7 Columns, merged blocks, row bands and reading order.
    if (stopped())
        return loaded;
    if (!keepObjectOrder && !recognised) {
        SplitCol();
        combineTextBlock([&] { return stopped(); });
        if (stopped())
            return loaded;
        SplitRow();
        for (const auto& b : blocks) {
            if (b->getColumn() < 0)
                b->setColumn(-b->getColumn());
        }
        SplitAtGutters();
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
    ResolveLinks(links);
    return loaded;
}

void Page::combineTextBlock(const std::function<bool()>& stopped)
{
    // The text blocks among `blocks`, cast once (null for other kinds), kept
    // in step with `blocks`.
    std::vector<TextBlock*> text(blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i)
        text[i] = dynamic_cast<TextBlock*>(blocks[i].get());
    // Blocks that took others are sorted once, after the last merge: the
    // merge test looks at rectangles only, never at the order of the runs.
    std::vector<char> grown(blocks.size(), 0);
    bool merged = true;
    while (merged) {
        merged = false;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            TextBlock* a = text[i];
            if (!a)
                continue;
            if (stopped && stopped())
                return;
            std::size_t j = i + 1;
            while (j < blocks.size()) {
                TextBlock* b = text[j];
                if (b && a->isContain(b) && a->Absorb(b)) {
                    blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(j));
                    text.erase(text.begin() + static_cast<std::ptrdiff_t>(j));
                    grown.erase(grown.begin() + static_cast<std::ptrdiff_t>(j));
                    grown[i] = 1;
                    merged = true;
                    continue;   // the next block now stands at j
                }
                ++j;
            }
        }
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (grown[i])
            text[i]->SortElements();
    }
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
