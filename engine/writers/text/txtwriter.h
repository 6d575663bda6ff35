// Plain-text output: the text of every text block and table cell, with line
// breaks where the layout starts a new paragraph or block, and a numbered
// separator line after every page. Line ends are "\r\n".
#pragma once

#include "engine/layout/iwriter.h"
#include "engine/layout/preparedpages.h"

#include <memory>
#include <string>

#include <sys/types.h>

class TxtWriter : public IWriter {
public:
    TxtWriter() = default;
    ~TxtWriter() override;
    TxtWriter(const TxtWriter&) = delete;
    TxtWriter& operator=(const TxtWriter&) = delete;

    // Every page of the book, each followed by "\r\n========N========\r\n\r\n"
    // with N its position in the book from 1.
    void write(Book* book) override;
    // Every block in reading order, each followed by "\r\n". The text goes
    // to the std::string that ctx points to, or to the writer's own text
    // when ctx is null (as for every other write call).
    void writePage(void* ctx, Page* page) override;
    // Makes the page's text on the thread that analysed it while write walks
    // the book; write then appends it as it is.
    void preparePage(Page* page, std::size_t index) override;
    // Plain text shows no links.
    bool usesLinks() const override { return false; }
    // Writes the collected text to dir + name + ".txt" (or "(N).txt" when
    // that exists). Returns the path, empty when the file could not be
    // written (no partial file is left then).
    std::wstring save(const std::wstring& dir, const std::wstring& name) override;
    // The block's runs, each followed by a space; "\r\n" before a run that
    // starts a new paragraph.
    void writeText(void* ctx, TextBlock* block) override;
    void writeTable(void* ctx, TableBlock* block) override;
    void writeGraphic(void*, GraphicBlock*) override {}
    void writeImage(void*, ImageBlock*) override {}
    void writeTableR(void* ctx, TableBlock::TableR* row) override;
    void writeTableCol(void* ctx, TableBlock::TableCol* cell) override;
    void copyfiles(const std::string&) override {}

    // The bytes collected and not yet set aside (see write).
    const std::string& text() const { return buffer; }

private:
    // Moves the collected bytes to the end of the set-aside file; false
    // when they could not be written there.
    bool setAside();

    // Appends a run's text without control characters to `text`.
    static void appendRunText(std::string& text, const std::string& s);
    // Where a write call with `ctx` puts its text (see writePage).
    std::string& out(void* ctx);

    std::string buffer;
    // While write walks the book: the text made by preparePage, per page
    // index, until the walk takes it.
    PreparedPages<std::string> prepared;
    // A long document's text waits in an unnamed file in the work folder
    // rather than in memory: -1 while nothing is set aside.
    int spill = -1;
    // The bytes of `spill` that hold set-aside text: a set-aside that fails
    // part way leaves its partial bytes beyond them, and the text in memory.
    off_t spilled = 0;
    bool spillFailed = false;
};
