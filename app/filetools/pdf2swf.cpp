// The PDF to SWF page converter that the desktop program runs for SWF
// output:
//
//   pdf2swf IN.pdf -o OUT.swf [-P PASSWORD] [-O LEVEL] [-T VERSION] [-f]
//
// Writes a compressed SWF ("CWS") with one frame per page. The stage is the
// first page's size (points as pixels, 20 twips each); each page is drawn
// by the parser library at 2 pixels a point, stored as a JPEG bitmap and
// shown by a rectangle filled with it, as large as the stage allows with
// the page's proportions, centred, over white. -T asks for a file version
// (9 at least, which is also the default); -O and -f and any other flag are
// accepted and have no effect (the first word that is no flag or value of
// -o, -P, -T or -O is the input; later ones are taken as values of flags).
//
// The pages are drawn, and their tags made into pieces of the zlib stream,
// by a thread per core a little ahead of the one that writes them in order:
// memory follows a few pages a thread, not the document. The file is made
// under a temporary name beside OUT.swf and renamed only when complete.
//
// Exit status: 0 written; 1 bad arguments; 2 the PDF cannot be read (damaged,
// wrong or missing password, too many pages, a first page larger than a
// stage holds); 3 the output cannot be written;
// 255 stopped by SIGTERM or SIGINT. On failure nothing is left under either
// name and standard error holds one line saying why.
#include "app/filetools/swfwriter.h"
#include "app/filetools/zlibutil.h"
#include "engine/layout/fileutil.h"
#include "engine/layout/utf8.h"
#include "parser/page_failures.h"
#include "parser/parser.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kDpi = 144;               // 2 pixels a point: sharp at 200% zoom
constexpr int kDefaultVersion = 9;      // the first with ActionScript 3
constexpr int kHighestVersion = 50;
constexpr std::uint8_t kFrameRate = 12; // whole frames a second
// The pages' tags go into the zlib stream stored, not compressed: they are
// JPEG data almost whole. zlib's fastest level took a fifth off text pages
// (111 KB a page of a LaTeX manual against 140 stored) but cost an eighth of
// the converter's processor time.
constexpr int kDeflateLevel = 0;
constexpr std::uint16_t kPageDepth = 1;
// Two characters a page (bitmap and shape), ids from 1 to 65535.
constexpr int kMaxPages = 32767;
// Pages that are drawn but not yet written, per drawing thread.
constexpr int kPagesAheadPerThread = 2;
// Drawing threads at most, whatever the cores: each holds its own copy of
// the document's fonts and pictures.
constexpr int kMaxDrawThreads = 16;
// Blocks up to this size come from the heaps (the C library's largest),
// and a heap keeps up to this much free memory.
constexpr int kKeptBlockSize = 32 << 20;
constexpr int kKeptHeap = 256 << 20;
// A run of this many pages that cannot be drawn means the page tree claims
// pages the file does not hold: the file is damaged.
constexpr int kMaxMissingRun = 16;

enum Exit { kOk = 0, kUsage = 1, kUnreadable = 2, kUnwritable = 3, kStopped = 255 };

std::atomic<bool> g_stop{false};

extern "C" void OnStopSignal(int)
{
    g_stop = true;
}

bool Stopped(void*)
{
    return g_stop.load();
}

struct Options {
    std::string input;
    std::string output;
    std::string password;
    int version = kDefaultVersion;
};

int Fail(int code, const std::string& message)
{
    std::fprintf(stderr, "pdf2swf: %s\n", message.c_str());
    return code;
}

bool ParseArgs(int argc, char** argv, Options& o, std::string& error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool takesValue = a == "-o" || a == "-P" || a == "-T" || a == "-O";
        if (takesValue && i + 1 >= argc) {
            error = a + " needs a value";
            return false;
        }
        if (a == "-o") {
            o.output = argv[++i];
        } else if (a == "-P") {
            o.password = argv[++i];
        } else if (a == "-T") {
            const int v = std::atoi(argv[++i]);
            o.version = std::clamp(v, kDefaultVersion, kHighestVersion);
        } else if (takesValue) {
            ++i;
        } else if (a.size() > 1 && a[0] == '-') {
            // A flag this converter has no use for.
        } else if (o.input.empty()) {
            o.input = a;
        }
        // A later word is the value of a flag this converter does not know.
    }
    if (o.input.empty() || o.output.empty()) {
        error = "usage: pdf2swf IN.pdf -o OUT.swf [-P PASSWORD] [-T VERSION]";
        return false;
    }
    return true;
}

// The part of the stage that a page of pixelWidth x pixelHeight fills:
// the whole stage when its proportions are the first page's (within 1%),
// else as much as they allow, centred.
void FitPage(std::int32_t stageW, std::int32_t stageH, int pixelWidth, int pixelHeight, std::int32_t& x,
             std::int32_t& y, std::int32_t& w, std::int32_t& h)
{
    x = 0;
    y = 0;
    w = stageW;
    h = stageH;
    const double page = double(pixelWidth) / std::max(1, pixelHeight);
    const double stage = double(stageW) / std::max<std::int32_t>(1, stageH);
    if (std::abs(page / stage - 1.0) <= 0.01)
        return;
    if (page > stage) {
        h = static_cast<std::int32_t>(stageW / page);
        y = (stageH - h) / 2;
    } else {
        w = static_cast<std::int32_t>(stageH * page);
        x = (stageW - w) / 2;
    }
}

// The tags of page `page` (from 0): the previous page taken off, the
// picture (when it was drawn) defined and placed, the frame shown.
std::string PageTags(int page, const PageJpeg* jpeg, std::int32_t stageW, std::int32_t stageH)
{
    std::string tags;
    tags.reserve((jpeg ? jpeg->bytes.size() : 0) + 128);
    if (page > 0)
        swf::AppendTag(tags, swf::kTagRemoveObject2, swf::RemoveObject2Payload(kPageDepth));
    if (jpeg) {
        const auto bitmapId = static_cast<std::uint16_t>(2 * page + 1);
        const auto shapeId = static_cast<std::uint16_t>(2 * page + 2);
        std::int32_t x, y, w, h;
        FitPage(stageW, stageH, jpeg->width, jpeg->height, x, y, w, h);
        swf::AppendTag(tags, swf::kTagDefineBitsJpeg2, swf::DefineBitsJpeg2Payload(bitmapId, jpeg->bytes));
        swf::AppendTag(tags, swf::kTagDefineShape,
                       swf::BitmapRectanglePayload(shapeId, bitmapId, x, y, w, h, jpeg->width, jpeg->height));
        swf::AppendTag(tags, swf::kTagPlaceObject2, swf::PlaceObject2Payload(kPageDepth, shapeId));
    }
    swf::AppendTag(tags, swf::kTagShowFrame, {});
    return tags;
}

// Draws the pages and makes their tags into zlib pieces on a thread per
// core (the writer draws them itself when none can be started), at most a
// few pages ahead of the writer, which takes them in order.
class PageDrawer {
public:
    PageDrawer(const Options& o, int pages, std::int32_t stageW, std::int32_t stageH)
        : options_(o), pages_(pages), stageW_(stageW), stageH_(stageH)
    {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const int threads = std::clamp(static_cast<int>(cores), 1, std::min(kMaxDrawThreads, pages));
        ahead_ = kPagesAheadPerThread * threads;
        for (int t = 0; t < threads; ++t) {
            try {
                threads_.emplace_back([this] { Run(); });
            } catch (const std::system_error&) {
                break; // those running do the work; with none, Take draws
            }
        }
    }
    ~PageDrawer()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closing_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }
    PageDrawer(const PageDrawer&) = delete;
    PageDrawer& operator=(const PageDrawer&) = delete;

    // The zlib piece of page `page` (from 0) once it is drawn; false when
    // it could not be drawn or made into a piece.
    bool Take(int page, filetools::DeflatedPiece& out)
    {
        if (threads_.empty())
            return Draw(page, out);
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&] { return drawn_.count(page) != 0; });
        auto it = drawn_.find(page);
        const bool ok = it->second.ok;
        out = std::move(it->second.piece);
        drawn_.erase(it);
        taken_ = page + 1;
        lock.unlock();
        wake_.notify_all();
        return ok;
    }

private:
    struct Drawn {
        filetools::DeflatedPiece piece;
        bool ok = false;
    };

    void Run()
    {
        Parser::PrepareThread();
        for (;;) {
            int page;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return closing_ || next_ >= pages_ || next_ < taken_ + ahead_; });
                if (closing_ || next_ >= pages_)
                    break;
                page = next_++;
            }
            Drawn d;
            d.ok = Draw(page, d.piece);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                drawn_[page] = std::move(d);
            }
            done_.notify_all();
        }
        Parser::ReleaseRenderState();
    }

    bool Draw(int page, filetools::DeflatedPiece& out) const
    {
        PageJpeg jpeg;
        return !g_stop.load() &&
               Parser::RenderPageJpeg(pdf_, page + 1, kDpi, options_.password.c_str(), jpeg, &Stopped, nullptr) &&
               filetools::DeflatePiece(PageTags(page, &jpeg, stageW_, stageH_), kDeflateLevel, out);
    }

    const Options& options_;
    const std::wstring pdf_ = utf8::ToWide(options_.input);
    const int pages_;
    const std::int32_t stageW_, stageH_;
    int ahead_ = 1;
    int next_ = 0;  // the next page to draw
    int taken_ = 0; // pages the writer has taken
    bool closing_ = false;
    std::map<int, Drawn> drawn_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::vector<std::thread> threads_;
};

// What went wrong while the file was written.
enum class WriteFailure { None, Unreadable, Unwritable, Stopped };

// Writes the whole SWF into `fd`: the 8-byte head, then everything else as
// one zlib stream of pieces, a page a piece; the file length, which the
// head holds uncompressed, is filled in at the end.
WriteFailure WriteSwf(int fd, const Options& o, int pages, double firstWidth, double firstHeight,
                      std::string& why)
{
    const auto stageW = static_cast<std::int32_t>(firstWidth * 20 + 0.5);
    const auto stageH = static_cast<std::int32_t>(firstHeight * 20 + 0.5);

    std::string head = "CWS";
    head.push_back(static_cast<char>(o.version));
    swf::WriteLE(head, 0, 4); // the length, filled in at the end
    if (!WriteAll(fd, head.data(), head.size())) {
        why = "cannot write the output: " + std::string(std::strerror(errno));
        return WriteFailure::Unwritable;
    }
    filetools::DeflatedPieceWriter z(fd);
    std::uint64_t length = head.size();
    auto put = [&](const filetools::DeflatedPiece& piece) {
        length += piece.length;
        return z.Add(piece);
    };
    // Pieces the writer makes itself: the start, blank pages, the end.
    auto putRaw = [&](const std::string& bytes) {
        filetools::DeflatedPiece piece;
        return filetools::DeflatePiece(bytes, kDeflateLevel, piece) && put(piece);
    };

    std::string start;
    swf::BitWriter bits(start);
    swf::WriteRect(bits, 0, stageW, 0, stageH);
    start.push_back(0);
    start.push_back(static_cast<char>(kFrameRate));
    swf::WriteLE(start, static_cast<std::uint32_t>(pages), 2);
    swf::AppendTag(start, swf::kTagFileAttributes, swf::FileAttributesPayload());
    swf::AppendTag(start, swf::kTagSetBackgroundColor, swf::BackgroundColorPayload(255, 255, 255));
    bool ok = putRaw(start);

    // The pages that fail by themselves are noted from here on, with the
    // limit of a page's work they passed.
    const unsigned long failuresBefore = page_failures::Count();
    PageDrawer drawer(o, pages, stageW, stageH);
    int missingRun = 0;
    for (int p = 0; ok && p < pages; ++p) {
        filetools::DeflatedPiece piece;
        const bool drawn = drawer.Take(p, piece);
        if (g_stop.load())
            return WriteFailure::Stopped;
        if (drawn) {
            missingRun = 0;
            ok = put(piece);
        } else if (++missingRun >= kMaxMissingRun || pages == 1) {
            why = "damaged PDF: page " + std::to_string(p + 1) + " cannot be drawn";
            return WriteFailure::Unreadable;
        } else {
            // One page that cannot be drawn stays blank rather than lose
            // the rest of the document.
            std::string limit;
            for (const page_failures::Failure& f : page_failures::Since(failuresBefore)) {
                if (f.page == p + 1)
                    limit = ": " + f.reason;
            }
            std::fprintf(stderr, "pdf2swf: page %d cannot be drawn and is left blank%s\n", p + 1, limit.c_str());
            ok = putRaw(PageTags(p, nullptr, stageW, stageH));
        }
        if (length > 0xFFFFFFFFu) {
            why = "the SWF would pass 4 GB";
            return WriteFailure::Unwritable;
        }
    }
    std::string end;
    swf::AppendTag(end, swf::kTagEnd, {});
    ok = ok && putRaw(end) && z.Finish() && length <= 0xFFFFFFFFu;
    if (ok) {
        std::string field;
        swf::WriteLE(field, static_cast<std::uint32_t>(length), 4);
        ok = ::pwrite(fd, field.data(), field.size(), 4) == static_cast<ssize_t>(field.size());
    }
    if (!ok) {
        why = "cannot write the output: " + std::string(std::strerror(errno ? errno : EIO));
        return WriteFailure::Unwritable;
    }
    return WriteFailure::None;
}

// Keeps the large blocks that every page takes anew (the pictures of
// transparency groups, the page's tags) in the threads' heaps, where the
// next page finds them, instead of mapping them afresh each time: on a
// virtual machine every 4 KB first touched costs several microseconds.
void KeepLargeBlocks()
{
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    mallopt(M_MMAP_THRESHOLD, kKeptBlockSize);
    mallopt(M_TRIM_THRESHOLD, kKeptHeap);
#endif
}

} // namespace

int main(int argc, char** argv)
{
    KeepLargeBlocks();
    Options o;
    std::string error;
    if (!ParseArgs(argc, argv, o, error))
        return Fail(kUsage, error);

    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);

    int pages = 0;
    double width = 0, height = 0;
    {
        Parser parser;
        try {
            parser.Load(utf8::ToWide(o.input), false, o.password.c_str());
        } catch (const ParserError& e) {
            return Fail(kUnreadable, e.what());
        }
        pages = parser.GetPageCount();
        if (!parser.GetPageWidth(width, 0) || !parser.GetPageHeight(height, 0) || width < 1 ||
            height < 1)
            return Fail(kUnreadable, "damaged PDF: the first page has no size: " + o.input);
    }
    if (width * 20 > swf::kMaxTwips || height * 20 > swf::kMaxTwips)
        return Fail(kUnreadable, "the first page is larger than an SWF stage holds (" +
                                     std::to_string(swf::kMaxTwips / 20) + " points a side)");
    if (pages > kMaxPages)
        return Fail(kUnreadable, "the PDF has " + std::to_string(pages) + " pages, more than an SWF holds (" +
                                     std::to_string(kMaxPages) + ")");

    WriteFailure failure = WriteFailure::None;
    std::string why;
    const bool written = WriteThroughTemporary(o.output, [&](int fd) {
        failure = WriteSwf(fd, o, pages, width, height, why);
        return failure == WriteFailure::None && !g_stop.load();
    });
    if (g_stop.load())
        return Fail(kStopped, "stopped");
    if (failure == WriteFailure::Unreadable)
        return Fail(kUnreadable, why);
    if (!written)
        return Fail(kUnwritable, why.empty() ? "cannot write " + o.output + ": " + std::strerror(errno) : why);
    return kOk;
}
