// The writer of output type 2, HTML. Every page of the book becomes one HTML
// page on which each text element and each picture is an absolutely
// positioned element, all positions and sizes multiplied by the writer's
// scale. The pages are gathered in an HtmlBook (one chapter with one
// HtmlSection per page), which saves them as a folder with a page viewer.
// Each page's file is made and staged on the thread that analysed the page
// where it can be (preparePage); the walk over the pages stages the others.
#pragma once

#include "engine/layout/preparedpages.h"
#include "engine/writers/content/chapterbookwriter.h"
#include "engine/writers/html/htmlbook.h"

#include <memory>
#include <string>

class HtmlSection;

class HtmlWriter : public ChapterBookWriter<HtmlBook> {
public:
    explicit HtmlWriter(double scale = 1.5);

    // Makes the HTML book: one chapter named "1", "2", ... per page, each
    // holding one section of the page's size that the page's blocks fill,
    // staged as the walk reaches it (HtmlBook::stageChapter).
    void write(Book* book) override;
    // While write walks the book: stages the page's file on the thread that
    // analysed it (HtmlBook::stageAhead), which the walk then takes as the
    // chapter's staged page instead of making the chapter's content.
    void preparePage(Page* page, std::size_t index) override;
    // The pages' words are written without their links.
    bool usesLinks() const override { return false; }
    // One positioned line holding one styled run per text element.
    void writeText(void* ctx, TextBlock* block) override;
    // The cells' blocks are written into the page as positioned text.
    void writeTable(void* ctx, TableBlock* block) override;
    // Vector graphics are not written.
    void writeGraphic(void*, GraphicBlock*) override {}
    // One positioned picture.
    void writeImage(void* ctx, ImageBlock* block) override;
    void writeTableR(void* ctx, TableBlock::TableR* row) override;
    void writeTableCol(void* ctx, TableBlock::TableCol* cell) override;
    void copyfiles(const std::string&) override {}

    double getScale() const { return scale; }

private:
    // The page's section: its size, filled by the page's blocks.
    std::unique_ptr<HtmlSection> makeSection(Page* page);

    double scale;
    // While write walks the book: the pages staged by preparePage, per page
    // index, until the walk takes them.
    PreparedPages<HtmlBook::StagedPage> prepared;
};
