#include "engine/writers/html/htmlwriter.h"

#include "engine/layout/block.h"
#include "engine/layout/book.h"
#include "engine/layout/imageblock.h"
#include "engine/layout/page.h"
#include "engine/layout/strutil.h"
#include "engine/layout/tableblock.h"
#include "engine/layout/textblock.h"
#include "engine/writers/content/chapter.h"
#include "engine/writers/html/htmlbook.h"
#include "engine/writers/html/htmlcontent.h"

#include <cmath>

namespace {

// The block operations write into the page's section; any other context (or
// none) makes them do nothing.
HtmlSection* SectionOf(void* ctx)
{
    return ctx ? dynamic_cast<HtmlSection*>(static_cast<ObjectInfo*>(ctx)) : nullptr;
}

// |trunc(v)|, and 1 when that is less than 1 (also for a size that is not a
// number).
double WholeSize(double v)
{
    const double w = std::fabs(std::trunc(v));
    return w >= 1 ? w : 1;
}

} // namespace

HtmlWriter::HtmlWriter(double s) : scale(s)
{
}

std::unique_ptr<HtmlSection> HtmlWriter::makeSection(Page* page)
{
    auto section = std::make_unique<HtmlSection>(scale);
    section->SetHeight(page->GetHeight());
    section->SetWidth(page->GetWidth());
    page->write(static_cast<ObjectInfo*>(section.get()));
    return section;
}

void HtmlWriter::preparePage(Page* page, std::size_t index)
{
    // Only pages the walk will take, once the frame is made: a worker never
    // waits for it, and the walk stages every page not staged here.
    if (!page || !prepared.Wanted(index) || !book->frameReady())
        return;
    const std::unique_ptr<HtmlSection> section = makeSection(page);
    // The walk names the chapter of page `index` by its number from 1.
    const std::string name = int2str(static_cast<int>(index) + 1);
    if (std::unique_ptr<HtmlBook::StagedPage> staged = book->stageAhead(name, section.get()))
        prepared.Put(index, std::move(staged));
}

void HtmlWriter::write(Book* source)
{
    startBook(std::make_unique<HtmlBook>(scale));
    if (!source)
        return;
    book->prepareFrame();
    // From here the pages analysed for the walk are staged on the thread
    // that analysed them where they can be: the walk takes such a page as
    // it is, and makes and stages only the others.
    const auto walk = prepared.Begin(static_cast<std::size_t>(source->CountPages()));
    std::unique_ptr<HtmlBook::StagedPage> ahead;   // the page the walk is at, if staged
    book->addPageChapters(source->CountPages(), [&](int i) {
        Page* page = source->GetPage(i);
        ahead = page ? prepared.Take(static_cast<std::size_t>(i)) : nullptr;
        return page;
    }, [&](Page* page) {
        return ahead ? nullptr : static_cast<Section*>(makeSection(page).release());
    }, [&](Chapter* chapter) {
        if (ahead)
            book->keepStaged(chapter, std::move(ahead));
        else
            book->stageChapter(chapter);
    });
}

void HtmlWriter::writeText(void* ctx, TextBlock* block)
{
    HtmlSection* section = SectionOf(ctx);
    if (!section || !block)
        return;
    block->returnTheFirst();
    for (Text* t = block->getCurrentElement(); t; block->setNext(), t = block->getCurrentElement()) {
        auto* line = new HtmlLineInfo(scale);
        // The top-left corner of the run's box, measured down from the top
        // edge of the page it lies on: above its origin by its height,
        // along the box's upward side (c, d) when the run is turned.
        // (A record made without a matrix stands upright.)
        const bool upright = t->matrix[1] == 0.0 && !(t->matrix[0] < 0.0);
        const double upX = upright ? 0.0 : t->matrix[2];
        const double upY = upright ? 1.0 : t->matrix[3];
        line->setX(t->x + upX * t->height);
        line->setY(t->pageHeight - t->y - upY * t->height);
        if (!upright)
            line->setRotation(-std::atan2(t->matrix[1], t->matrix[0]) * 180.0 / 3.141592653589793);
        section->appendObject(line);

        auto* run = new HtmlWordsInfo(scale);
        run->setContent(t->text);
        WordsInfo::WordStyle style;
        style.color = double2rgbstring(t->color);
        style.fontName = t->fontName;
        style.fontSize = t->fontSize;
        style.bold = t->bold;
        style.italic = t->italic;
        style.underline = false;   // underline and strike-out are not carried
        run->setStyle(style);
        line->appendContent(run);
    }
}

void HtmlWriter::writeTable(void* ctx, TableBlock* block)
{
    if (!SectionOf(ctx) || !block)
        return;
    for (TableBlock::TableR* row : block->getRows()) {
        if (row)
            row->Write(ctx);
    }
}

void HtmlWriter::writeTableR(void* ctx, TableBlock::TableR* row)
{
    if (!SectionOf(ctx) || !row)
        return;
    for (TableBlock::TableCol* cell : row->getCols()) {
        if (cell)
            cell->Write(ctx);
    }
}

void HtmlWriter::writeTableCol(void* ctx, TableBlock::TableCol* cell)
{
    if (!SectionOf(ctx) || !cell || !cell->getBlock())
        return;
    cell->getBlock()->Write(ctx);
}

void HtmlWriter::writeImage(void* ctx, ImageBlock* block)
{
    HtmlSection* section = SectionOf(ctx);
    if (!section || !block)
        return;
    auto* image = new HtmlImageInfo(scale);
    image->setPath(block->getImagePath());
    image->SetPosition(block->getX(),
                       section->GetHeight() - block->getY() - block->getHeight());
    image->setHeight(WholeSize(block->getHeight()));
    image->setWidth(WholeSize(block->getWidth()));
    section->appendObject(image);
}
