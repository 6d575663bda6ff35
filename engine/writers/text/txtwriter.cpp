#include "engine/writers/text/txtwriter.h"

#include "engine/layout/book.h"
#include "engine/layout/fileutil.h"
#include "engine/layout/globalenum.h"
#include "engine/layout/linejoin.h"
#include "engine/layout/page.h"
#include "engine/layout/strutil.h"
#include "engine/layout/textblock.h"
#include "engine/layout/utf8.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace {

constexpr const char* kLineEnd = "\r\n";
// Collected text beyond this is set aside after the page. The buffer is
// made room for once, this much and a page more, so that it is not grown
// (and briefly held twice) as the text comes in. Every byte of it is
// touched before the first set-aside, and it is held the whole job: a
// quarter of a megabyte more took as much memory as a page model on every
// analysing thread, and saved nothing but a few writes.
constexpr std::size_t kSetAsideAt = 64 << 10;
constexpr std::size_t kPageRoom = 64 << 10;
// Room made at once for the text of a page made ahead of the walk: that of
// most pages, without growing it step by step.
constexpr std::size_t kPreparedRoom = 8 << 10;

// An unnamed file in the job's work folder (the system's temporary folder
// when there is none): made and unlinked at once, it disappears with its
// descriptor whatever happens to the job.
int UnnamedFile()
{
    std::string folder = utf8::FromWide(GlobalEnum::tmppath);
    if (folder.empty())
        folder = "/tmp/";
    if (folder.back() != '/')
        folder += '/';
    std::string name = folder + ".text-XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        ::unlink(name.c_str());
    return fd;
}

} // namespace

TxtWriter::~TxtWriter()
{
    if (spill >= 0)
        ::close(spill);
}

bool TxtWriter::setAside()
{
    if (spillFailed)
        return false;
    if (spill < 0)
        spill = UnnamedFile();
    if (spill < 0 || !WriteAll(spill, buffer.data(), buffer.size())) {
        spillFailed = true;   // the text stays in memory
        return false;
    }
    spilled += static_cast<off_t>(buffer.size());
    buffer.clear();
    return true;
}

std::string& TxtWriter::out(void* ctx)
{
    return ctx ? *static_cast<std::string*>(ctx) : buffer;
}

void TxtWriter::preparePage(Page* page, std::size_t index)
{
    // Only pages the walk will take: a book analysed before write runs
    // (not streaming) has its pages written by the walk itself.
    if (!page || !prepared.Wanted(index))
        return;
    auto text = std::make_unique<std::string>();
    text->reserve(kPreparedRoom);
    page->write(text.get());
    prepared.Put(index, std::move(text));
}

void TxtWriter::write(Book* book)
{
    const int count = book->CountPages();
    buffer.reserve(kSetAsideAt + kPageRoom);
    // From here the pages analysed for the walk have their text made on the
    // thread that analysed them (preparePage): the walk only appends it, and
    // reads nothing of a page another thread made.
    const auto walk = prepared.Begin(static_cast<std::size_t>(count));
    for (int n = 1; n <= count; ++n) {
        Page* page = book->GetPage(n - 1);
        if (!page)
            break;   // cancelled
        if (std::unique_ptr<std::string> text = prepared.Take(static_cast<std::size_t>(n - 1)))
            buffer += *text;
        else
            page->write(nullptr);
        buffer += kLineEnd;
        buffer += "========";
        buffer += int2str(n);
        buffer += "========";
        buffer += "\r\n\r\n";
        if (buffer.size() >= kSetAsideAt)
            setAside();
    }
}

void TxtWriter::writePage(void* ctx, Page* page)
{
    std::string& text = out(ctx);
    const PageWordsScope words(*page);
    for (Block* b : page->GetBlock()) {
        b->Write(ctx);
        text += kLineEnd;
    }
}

void TxtWriter::appendRunText(std::string& text, const std::string& s)
{
    // Runs of bytes that are not control characters go in whole.
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto u = static_cast<unsigned char>(s[i]);
        if (u < 0x20 && u != '\t' && u != '\n' && u != '\r') {
            text.append(s, start, i - start);
            start = i + 1;
        }
    }
    text.append(s, start, std::string::npos);
}

void TxtWriter::writeText(void* ctx, TextBlock* block)
{
    std::string& text = out(ctx);
    const double blockX = block->getX();
    const double blockRight = blockX + block->getWidth();
    const Text* prev = nullptr;
    double lineY = 0;
    double prevRight = 0;
    double prevHeight = 0;
    block->returnTheFirst();
    while (Text* t = block->getCurrentElement()) {
        if (!prev) {
            lineY = t->y;
        } else {
            const double d = t->y - lineY;
            if (!(d > -1 && d < 1) && !GoesOnLine(*prev, *t)) {
                const bool indented = t->x - blockX > t->height;
                const bool leadingSpaces = t->text.size() >= 4 && t->text.compare(0, 3, "   ") == 0;
                const bool shortLine = blockRight > prevRight + 5.0 * prevHeight;
                if (indented || leadingSpaces || shortLine) {
                    text += kLineEnd;
                } else if (const LineJoin join = JoinAtLineEnd(prev->text, t->text, PageWordsScope::Current());
                           join != LineJoin::Space) {
                    // A word broken by a hyphen at the end of the line is
                    // whole again: no space, and no hyphen where it goes on
                    // in lower case.
                    if (!text.empty() && text.back() == ' ')
                        text.pop_back();
                    if (join == LineJoin::DropHyphen)
                        DropLineEndHyphen(text);
                }
                lineY = t->y;
            }
        }
        appendRunText(text, t->text);
        text += ' ';
        prevRight = t->x + t->width;
        prevHeight = t->height;
        prev = t;
        block->setNext();
    }
}

void TxtWriter::writeTable(void* ctx, TableBlock* block)
{
    for (TableBlock::TableR* row : block->getRows())
        row->Write(ctx);
}

void TxtWriter::writeTableR(void* ctx, TableBlock::TableR* row)
{
    for (TableBlock::TableCol* cell : row->getCols())
        cell->Write(ctx);
}

void TxtWriter::writeTableCol(void* ctx, TableBlock::TableCol* cell)
{
    if (TextBlock* b = cell->getBlock())
        b->Write(ctx);
}

std::wstring TxtWriter::save(const std::wstring& dir, const std::wstring& name)
{
    const std::wstring path = ClaimOutputFile(dir + name, L".txt");
    if (path.empty())
        return path;
    const bool written = WriteThroughTemporary(utf8::FromWide(path), [this](int fd) {
        if (spill >= 0) {
            // The set-aside text first, then what followed it.
            char chunk[1 << 16];
            off_t at = 0;
            while (at < spilled) {
                const std::size_t want =
                    static_cast<std::size_t>(std::min<off_t>(spilled - at, off_t(sizeof chunk)));
                const ssize_t n = ::pread(spill, chunk, want, at);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    return false;
                if (!WriteAll(fd, chunk, static_cast<std::size_t>(n)))
                    return false;
                at += n;
            }
        }
        return WriteAll(fd, buffer.data(), buffer.size());
    });
    if (!written) {
        DeleteFile(path);
        return std::wstring();
    }
    return path;
}
