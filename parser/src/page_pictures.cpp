// Pictures of pages: a whole page drawn at a resolution (ConvertPDFPageToJpeg,
// RenderPageJpeg) with a rendering state kept for each thread, and the
// region of a loaded page that a set of its objects covers (DrawObjects).
#include "parser_impl.h"
#include "page_limits.h"
#include "parser/page_failures.h"
#include "utf8.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include <sys/stat.h>

namespace parser_detail {
namespace {

// Whether every pixel of a picture drawn over white is white: the colour
// samples, whatever alpha the picture carries.
bool AllWhite(const fz_pixmap* pix)
{
    const int colours = pix->n - pix->alpha;
    const unsigned char* row = pix->samples;
    for (int y = 0; y < pix->h; ++y, row += pix->stride) {
        const unsigned char* p = row;
        for (int x = 0; x < pix->w; ++x, p += pix->n)
            for (int k = 0; k < colours; ++k)
                if (p[k] != 255)
                    return false;
    }
    return true;
}

} // namespace

// ---- the per-thread renderer of ConvertPDFPageToJpeg ------------------------
// Rendering page after page of one file is the common case; the open
// document is kept for the calling thread until another file (or the same
// file changed on disk, or another password) is asked for.
namespace {

// What the fonts that a drawing thread keeps from page to page may take;
// past it, only the fonts of the page being drawn are kept.
constexpr std::size_t kHeldDrawingFonts = std::size_t{4} << 20;

// What the objects parsed for the pages a drawing thread draws may grow by
// before they are let go. A thread draws runs of neighbouring pages, which
// reuse few objects of pages farther back: four threads drawing the Debian
// reference held 3 MB less at their peak with 1 MB than with 2 MB, for 3%
// more instructions (objects parsed again); with 0.5 MB, 12% more.
constexpr std::size_t kKeptDrawingObjectBytes = std::size_t{1} << 20;

// A page held open while it lives (null: none).
struct OpenPage {
    fz_context* ctx;
    fz_page* page;
    OpenPage(fz_context* c, fz_page* p) : ctx(c), page(p) {}
    ~OpenPage() { fz_drop_page(ctx, page); }
    OpenPage(const OpenPage&) = delete;
    OpenPage& operator=(const OpenPage&) = delete;
};

struct RenderCache {
    fz_context* ctx = nullptr;
    fz_document* doc = nullptr;
    FileIdentity file;
    int pageCount = 0;
    // The fonts of the page last drawn: a font used page after page is
    // not read again for each, while those of a document with many fonts
    // are not all kept.
    HeldFonts fonts;
    // The pixels of the pages this thread draws, one after the other.
    PixelStore pixels{PixelStore::kPageSize};
    // The JPEG files of the pages, one after the other.
    JpegBuffer jpeg;
    // Whether the document has the page map of the load that counted its
    // pages: the objects parsed for the pages drawn can then be let go.
    bool clearObjects = false;
    // What MuPDF came to hold on this thread since they were last let go.
    KeptObjects kept;
    // Whether the page last drawn had colour: the next is drawn in RGB
    // first, else in grey first (see PageGrey). Pages of a document mostly
    // have colour or not alike, so that a page is seldom drawn twice.
    bool colourBefore = false;

    RenderCache() = default;
    RenderCache(const RenderCache&) = delete;
    RenderCache& operator=(const RenderCache&) = delete;
    ~RenderCache() { Reset(); }

    void Reset()
    {
        if (ctx) {
            fonts.Drop(ctx);
            if (doc && clearObjects)
                SafeDropPageTree(ctx, doc);   // the map adopted
            if (doc)
                fz_drop_document(ctx, doc);
            DropContext(ctx);
        }
        ctx = nullptr;
        doc = nullptr;
        file.Clear();
        clearObjects = false;
        kept.bytes = 0;
        colourBefore = false;
    }

    // Called after each page with what MuPDF came to hold on this thread
    // while it was drawn: the objects of the file parsed for the pages
    // drawn (their resources, and the whole object streams they are in)
    // stay parsed while they grow by less than kKeptDrawingObjectBytes, so
    // that memory follows the pages, not the threads.
    void KeepOrClearObjects(std::ptrdiff_t grown)
    {
        if (!clearObjects)
            return;
        kept.Add(ctx, doc, grown, static_cast<std::ptrdiff_t>(kKeptDrawingObjectBytes));
    }

    bool Matches(const std::string& p, const std::string& pw, const struct stat& st) const
    {
        return doc && file.Same(p, pw, st);
    }
};

thread_local std::unique_ptr<RenderCache> t_renderCache;

} // namespace

} // namespace parser_detail

using namespace parser_detail;

void Parser::ReleaseRenderState()
{
    t_renderCache.reset();
}

void Parser::PrepareThread()
{
    // Its first use makes the rendering state's place for the thread.
    static_cast<void>(t_renderCache.get());
}

namespace {

// Draws page `page` (from 1) of the PDF whole at `dpi` with the calling
// thread's rendering state, and hands the picture to `take`, which encodes
// it into the thread's JPEG buffer; its result, false when the page cannot
// be drawn. A page without colour comes as a grey picture (one channel)
// that stands for the RGB picture of its values.
bool RenderWholePage(const std::wstring& pdfPath, int page, int dpi, const char* password,
                     ParserCancelFn cancel, void* cancelCtx,
                     const std::function<bool(fz_context*, fz_pixmap*, JpegBuffer&)>& take)
{
    if (page < 1 || dpi <= 0 || dpi > 2400)
        return false;
    const std::string file = ToUtf8(pdfPath);
    const std::string pw = password ? password : "";
    struct stat st;
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    try {
        CheckPdfFile(file);
    } catch (const ParserError&) {
        return false;
    }

    std::unique_ptr<RenderCache>& cache = t_renderCache;
    if (!cache || !cache->Matches(file, pw, st)) {
        if (!cache)
            cache = std::make_unique<RenderCache>();
        cache->Reset();
        cache->ctx = NewContext(true);
        if (!cache->ctx)
            return false;
        std::string err;
        cache->doc = OpenPdf(cache->ctx, file.c_str(), err);
        if (!cache->doc) {
            cache->Reset();
            return false;
        }
        int needs = 0;
        char msg[512] = {0};
        const int pages = PreparePlain(cache->ctx, cache->doc, pw.c_str(), 0, &needs, msg, sizeof msg);
        if (pages <= 0) {
            cache->Reset();
            return false;
        }
        SafeMakeFormAppearances(cache->ctx, cache->doc);
        // The page map made when the file was loaded for its page count,
        // if it is unchanged: pages are found through it, without a walk
        // of the page tree each.
        if (const std::shared_ptr<const PageTreeMap> walked = WalkedBefore(file, pw, st))
            cache->clearObjects = SafeAdoptPageTree(cache->ctx, cache->doc, *walked);
        // Each page is loaded with its links, which a drawing never shows.
        SafeForgetLinkTargets(cache->ctx, cache->doc);
        cache->pageCount = pages;
        cache->file.Set(file, pw, st);
    }
    if (page > cache->pageCount)
        return false;
    // A page past a limit of its work is noted with the limit.
    StopWatch::ClearLimit();
    struct NoteLimit {
        const std::string& file;
        int page;
        ~NoteLimit()
        {
            try {
                if (const char* reason = StopWatch::LimitReason())
                    page_failures::Note(file, page, reason);
            } catch (...) {
                // Out of memory: the page fails without its reason.
            }
        }
    } noteLimit{file, page};
    const std::ptrdiff_t heldBefore = HeldOnThisThread();
    CancelProbe probe(cancel, cancelCtx);
    fz_pixmap* pix = nullptr;
    {
        // The page stays open from its bounds to its drawing: MuPDF finds
        // an open page again without loading it, and every load reads the
        // page's links and their targets, which a drawing does not use.
        const OpenPage open(cache->ctx, SafeLoadPage(cache->ctx, cache->doc, page - 1));
        // The picture's pixels are held from the budget of every thread
        // until it is written.
        fz_rect bounds;
        if (!open.page || !SafeBoundPage(cache->ctx, open.page, &bounds))
            return false;
        const double zoom = dpi / 72.0;
        const PixelReservation pixels(double(bounds.x1 - bounds.x0) *
                                      double(bounds.y1 - bounds.y0) * zoom * zoom);
        // The fonts of the pages drawn before are kept while they are few:
        // a font left out of one page is often used again on the next.
        PageFonts found;
        if (cache->fonts.Bytes() < kHeldDrawingFonts)
            cache->fonts.Hold(cache->ctx, cache->doc, page - 1, found);
        else
            cache->fonts.HoldOnly(cache->ctx, cache->doc, page - 1, found);
        // The page is drawn from a store that holds its fonts and nothing
        // else. A picture decoded for an earlier page stays in the store at
        // the resolution and over the area that page drew it, and MuPDF
        // draws a later page's smaller copy from it rather than decoding it
        // afresh: the later page came out a little different, depending on
        // the pages this thread happened to draw before it. The glyphs of
        // Type 3 fonts (not held, so read again) are such pictures too.
        cache->fonts.EmptyStore(cache->ctx);
        PageGrey grey;
        const auto draw = [&](bool tryGrey) {
            grey.tryGrey = tryGrey;
            return RenderPage(cache->ctx, cache->doc, page - 1, static_cast<float>(dpi) / 72.0f,
                              false, cancel ? &probe : nullptr, &cache->pixels, &grey);
        };
        pix = draw(!cache->colourBefore);
        if (!pix && grey.tryGrey && grey.colour && !probe.Stopped() && !StopWatch::LimitReason())
            pix = draw(false);
        cache->colourBefore = grey.colour;
    }
    if (!pix) {
        // A drawing stopped inside MuPDF may have left a read of the file
        // half done: the next page opens the document afresh.
        if (probe.Stopped())
            cache->Reset();
        return false;
    }
    bool ok = false;
    try {
        ok = take(cache->ctx, pix, cache->jpeg);
    } catch (...) {
        fz_drop_pixmap(cache->ctx, pix);
        throw;
    }
    fz_drop_pixmap(cache->ctx, pix);
    cache->KeepOrClearObjects(HeldOnThisThread() - heldBefore);
    return ok;
}

} // namespace

bool Parser::ConvertPDFPageToJpeg(const std::wstring& pdfPath, const std::wstring& jpegPath,
                                  int page, int dpi, const char* password, ParserCancelFn cancel,
                                  void* cancelCtx)
{
    if (jpegPath.empty())
        return false;
    const std::string target = ToUtf8(jpegPath);
    return RenderWholePage(pdfPath, page, dpi, password, cancel, cancelCtx,
                           [&](fz_context* ctx, fz_pixmap* pix, JpegBuffer& buffer) {
                               return WritePixmapJpeg(ctx, pix, target, 75, dpi, true, &buffer);
                           });
}

bool Parser::RenderPageJpeg(const std::wstring& pdfPath, int page, int dpi, const char* password,
                            PageJpeg& out, ParserCancelFn cancel, void* cancelCtx)
{
    out = PageJpeg();
    const bool ok = RenderWholePage(pdfPath, page, dpi, password, cancel, cancelCtx,
                                    [&](fz_context* ctx, fz_pixmap* pix, JpegBuffer& buffer) {
                                        out.width = fz_pixmap_width(ctx, pix);
                                        out.height = fz_pixmap_height(ctx, pix);
                                        return EncodePixmapJpeg(ctx, pix, 75, dpi, buffer, out.bytes,
                                                                true);
                                    });
    if (!ok)
        out = PageJpeg();
    return ok;
}

bool Parser::DrawObjects(const std::vector<CollectBase*>& objects, const std::wstring& jpegPath,
                         ImageCollect& region)
{
    ParserImpl& d = *impl_;
    if (!d.doc || jpegPath.empty())
        return false;
    int page = -1;
    Selection sel;
    Box area;
    double zoom = 2.0; // 144 dpi
    for (CollectBase* o : objects) {
        if (!o)
            continue;
        const DrawRef* ref = ObjectAccess::Draw(*o);
        if (!ref || ref->docId != d.docId)
            continue;
        if (page < 0)
            page = ref->page;
        if (ref->page != page)
            continue;
        for (int s : ref->seqs)
            sel.whole.insert(s);
        for (const TextPiece& p : ref->pieces)
            sel.text[p.seq].push_back(p);
        area.Unite(ref->box);
        if (ref->pixelWidth > 0 && ref->box.x1 > ref->box.x0) {
            const double native = ref->pixelWidth / (ref->box.x1 - ref->box.x0);
            zoom = std::max(zoom, std::min(native, 4.0));
        }
    }
    if (page < 0 || area.Empty())
        return false;
    fz_rect b;
    if (!d.Bounds(page, b))
        return false;
    const Box pageBox{0.0, 0.0, b.x1 - b.x0, b.y1 - b.y0};
    area = area.Intersect(pageBox);
    if (area.Empty())
        return false;
    // A region's picture is at most kMaxRegionPixels: a larger one is drawn
    // at a lower resolution, so that readers open it and its time follows
    // the page's.
    const double pixels = (area.x1 - area.x0) * (area.y1 - area.y0) * zoom * zoom;
    // (The picture's edges are rounded to whole pixels: a thousandth less
    // keeps the rounded size within the most.)
    if (pixels > kMaxRegionPixels)
        zoom *= std::sqrt(kMaxRegionPixels / pixels) * 0.999;

    if (d.regionsStopped && page == d.recordedPage)
        return false;
    const auto started = StopWatch::ThreadTime();
    CancelProbe probe(cancel_, callbackCtx_);
    fz_display_list* recorded = nullptr;
    {
        // Recording the page runs all of it.
        StopWatch::ClearLimit();
        const StopWatch watch(&probe, nullptr);
        recorded = d.Recording(page);
    }
    // A drawing past a limit of the page's work (see page_limits.h) leaves
    // the region without a picture; a page whose recording passed one is
    // not run a second time.
    fz_pixmap* pix = nullptr;
    if (!StopWatch::LimitReason())
        pix = RenderSelection(d.ctx, d.doc, page, sel, area, static_cast<float>(zoom), recorded,
                              &probe, &d.pixels);
    if (page == d.recordedPage) {
        d.regionTime += StopWatch::ThreadTime() - started;
        if (d.regionTime > kMaxPageTime) {
            d.regionsStopped = true;
            StopWatch::NoteLimit(kTooLong);
            if (pix) {
                fz_drop_pixmap(d.ctx, pix);
                pix = nullptr;
            }
        }
    }
    if (const char* reason = StopWatch::LimitReason())
        page_failures::Note(ToUtf8(d.path), page + 1, reason);
    // The pictures decoded for drawing count towards emptying the store
    // before the next page, once for the page however many regions it has.
    if (page == d.currentPage) {
        CountPictureBytes(d.ctx, d.pagePictureBytes);
        d.pagePictureBytes = 0;
    }
    if (!pix)
        return false;
    // Objects whose drawing leaves nothing visible (a page-sized white
    // rectangle) make no picture.
    if (AllWhite(pix)) {
        fz_drop_pixmap(d.ctx, pix);
        return false;
    }
    bool ok = false;
    try {
        ok = WritePixmapJpeg(d.ctx, pix, ToUtf8(jpegPath), 90,
                             static_cast<int>(std::lround(zoom * 72.0)));
    } catch (...) {
        fz_drop_pixmap(d.ctx, pix);
        throw;
    }
    fz_drop_pixmap(d.ctx, pix);
    if (!ok)
        return false;
    const double w = area.x1 - area.x0, h = area.y1 - area.y0;
    ObjectAccess::SetImageResult(region, jpegPath, static_cast<int>(std::lround(w)),
                                 static_cast<int>(std::lround(h)));
    ObjectAccess::SetMatrix(region, ParserMatrix{w, 0.0, 0.0, h, area.x0, area.y0});
    return true;
}
