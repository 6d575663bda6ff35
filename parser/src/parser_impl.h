// The parser's state for its loaded document (ParserImpl), and what the
// files that load, draw and recognise pages share with it: a file's
// identity on disk, the page map of the last walk, the fonts held from page
// to page and the parsed objects kept between pages.
#pragma once

#include "internal.h"
#include "mupdf_safe.h"
#include "page_tree.h"
#include "ocr.h"
#include "text_show.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <unordered_set>
#include <vector>

#include <sys/stat.h>

namespace parser_detail {

// Plain frame: the password check and the page count. Returns the page
// count, -1 for a wrong or missing password, -3 for a page tree that counts
// fewer than no pages, -2 for any other failure.
int PreparePlain(fz_context* ctx, fz_document* doc, const char* password, int checkOnly,
                 int* needsPassword, char* err, std::size_t errSize);

// Looks at the start of the file: it must exist, be a regular file (a FIFO
// or a device would block or never end) and not be empty. Opened without
// blocking, so that a FIFO without a writer is refused too. Returns whether
// the PDF header lies within its first kilobyte: a file without one (junk
// before the header, or the header lost) is still handed to MuPDF, whose
// repair finds the objects of many such files, and is refused as no PDF
// only when that finds nothing (NotAPdf).
bool CheckPdfFile(const std::string& path);

// A file opened with a password, as it was on disk: the same path,
// password, device, inode, size and modification time mean the same file.
struct FileIdentity {
    std::string path;
    std::string password;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    struct timespec mtime {};

    void Set(const std::string& p, const std::string& pw, const struct stat& st)
    {
        path = p;
        password = pw;
        dev = st.st_dev;
        ino = st.st_ino;
        size = st.st_size;
        mtime = st.st_mtim;
    }
    bool Same(const std::string& p, const std::string& pw, const struct stat& st) const
    {
        return p == path && pw == password && st.st_dev == dev && st.st_ino == ino &&
               st.st_size == size && st.st_mtim.tv_sec == mtime.tv_sec &&
               st.st_mtim.tv_nsec == mtime.tv_nsec;
    }
    void Clear()
    {
        path.clear();
        password.clear();
    }
};

// The page map kept from the last walk for this file as it is now; null
// when none is.
std::shared_ptr<const PageTreeMap> WalkedBefore(const std::string& path,
                                                const std::string& password, const struct stat& st);

// The fonts of the pages a context has read or drawn so far. Held, a font
// stays in the store whatever pictures come after it, and goes back into it
// when the store is emptied: read again, it would be a new font to the page
// walk, which would work its metrics out again and keep it as well, and a
// drawing would read a large embedded font anew for every page.
class HeldFonts {
public:
    HeldFonts() = default;
    HeldFonts(const HeldFonts&) = delete;
    HeldFonts& operator=(const HeldFonts&) = delete;

    // Loads and holds the fonts of `page`; `found` tells its pictures' sizes.
    void Hold(fz_context* ctx, fz_document* doc, int page, PageFonts& found)
    {
        SafeLoadPageFonts(ctx, doc, page, &found);
        refs_.reserve(refs_.size() + static_cast<std::size_t>(found.count));
        descs_.reserve(descs_.size() + static_cast<std::size_t>(found.count));
        for (int i = 0; i < found.count; ++i) {
            if (nums_.insert(pdf_to_num(ctx, found.ref[i])).second) {
                refs_.push_back(found.ref[i]);
                descs_.push_back(found.desc[i]);
                bytes_ += found.desc[i]->size;
            } else {
                pdf_drop_font(ctx, found.desc[i]);
                pdf_drop_obj(ctx, found.ref[i]);
            }
        }
    }

    // Holds the fonts of `page` alone: those of earlier pages that it does
    // not use are let go.
    void HoldOnly(fz_context* ctx, fz_document* doc, int page, PageFonts& found)
    {
        std::vector<pdf_obj*> refs;
        std::vector<pdf_font_desc*> descs;
        refs.swap(refs_);
        descs.swap(descs_);
        Drop(ctx);
        // Held until the page's fonts are, those it uses again are found in
        // the store.
        Hold(ctx, doc, page, found);
        for (pdf_font_desc* f : descs)
            pdf_drop_font(ctx, f);
        for (pdf_obj* r : refs)
            pdf_drop_obj(ctx, r);
    }

    // Empties the store of `ctx` but for the fonts held.
    void EmptyStore(fz_context* ctx) const
    {
        SafeEmptyStoreKeepingFonts(ctx, refs_.data(), descs_.data(), static_cast<int>(refs_.size()));
    }

    // What the fonts held take in the store.
    std::size_t Bytes() const { return bytes_; }

    void Drop(fz_context* ctx)
    {
        for (pdf_font_desc* f : descs_)
            pdf_drop_font(ctx, f);
        for (pdf_obj* r : refs_)
            pdf_drop_obj(ctx, r);
        descs_.clear();
        refs_.clear();
        nums_.clear();
        bytes_ = 0;
    }

private:
    std::vector<pdf_obj*> refs_;
    std::vector<pdf_font_desc*> descs_;
    std::unordered_set<int> nums_; // their object numbers
    std::size_t bytes_ = 0;
};

// What MuPDF may come to hold for the objects of the files that the
// parsers of the process keep parsed from page to page, together (see
// KeepOrClearObjects). A page of a real manual (fonts, resources, the
// object streams its objects are in) adds about 1 MB at first, less and
// less after. The XeTeX-made Debian reference (261 pages) reuses about
// 5 MB of them: within 2 MB its object streams were inflated and parsed
// again and again, a quarter of the text path's processor time. Two
// parsers (a worker beside the job's) each read every other page and so
// need the same: with 4 MB each, each parsed its object streams again more
// often than one parser alone did (callgrind: 1.6 and 1.3 times the
// instructions one parser spends on them). Where the writer does not use
// links the name tree of link targets is no longer parsed (see
// Parser::ForgetLinkTargets), and 5 MB each serve nearly as well as 6 MB
// (2% more instructions on two threads) for 1 to 2 MB less peak memory.
constexpr std::size_t kKeptObjectBytes = std::size_t{10} << 20;
// Parsers that read pages on threads of their own share kKeptObjectBytes,
// so that memory does not grow with the threads; each keeps at least this.
constexpr std::size_t kMinKeptObjectBytes = std::size_t{2} << 20;

// The parsers that keep a file's objects parsed from page to page.
extern std::atomic<int> g_keepingParsers;

// What one of them may keep now.
std::ptrdiff_t KeptObjectShare();

// What MuPDF came to hold for the parsed objects of a document since they
// were last let go. Add is called after each page with what MuPDF came to
// hold while it was read or drawn; once the sum passes `limit`, the parsed
// objects are let go and the count starts again.
struct KeptObjects {
    std::ptrdiff_t bytes = 0;

    void Add(fz_context* ctx, fz_document* doc, std::ptrdiff_t grown, std::ptrdiff_t limit)
    {
        bytes = std::max<std::ptrdiff_t>(bytes + grown, 0);
        if (bytes <= limit)
            return;
        SafeClearParsedObjects(ctx, doc);
        bytes = 0;
    }
};

struct ParserImpl {
    fz_context* ctx = nullptr;
    fz_document* doc = nullptr;
    std::uint64_t docId = 0;
    bool pageTree = false;       // the page map of doc is made
    bool clearObjects = false;   // parsed objects are let go between pages
    bool keeping = false;        // counted in g_keepingParsers
    bool recordPages = false;    // pages are recorded as they are collected
    bool drawWords = true;       // words keep their drawing records
    bool wordsOnly = false;      // only the words are used (SetWordsOnly)
    bool noLinkTargets = false;  // doc forgot its named link targets
    // The page map of doc, for parsers that open the same file (LoadAlike);
    // set by Load and read-only until the next.
    std::shared_ptr<const PageTreeMap> treeMap;
    std::wstring path;
    int pageCount = 0;
    int currentPage = -1;
    std::vector<std::unique_ptr<CollectBase>> objects;
    std::size_t nextObject = 0;
    std::wstring imageDir;
    std::string imageStem;
    int imageCounter = 0;
    std::map<int, fz_rect> bounds;
    std::map<int, std::vector<OcrWordPx>> ocrWords; // page -> words
    std::map<int, int> ocrDpi;                      // page -> dpi of the words
    std::unique_ptr<OcrEngine> ocr;

    ParserImpl();

    ~ParserImpl()
    {
        Close();
        ocr.reset();
        DropContext(ctx);
    }

    // Word objects of the pages read before, kept for reuse: a text page
    // makes thousands of them, and taking them back saves most of the work
    // of the memory allocator.
    std::vector<std::unique_ptr<TextCollect>> spareText;
    static constexpr std::size_t kMaxSpareText = 20000;

    void ClearObjects()
    {
        for (auto& o : objects) {
            if (spareText.size() >= kMaxSpareText)
                break;
            if (o && typeid(*o) == typeid(TextCollect))
                spareText.emplace_back(static_cast<TextCollect*>(o.release()));
        }
        objects.clear();
        nextObject = 0;
    }

    // What MuPDF came to hold while the pages read since the parsed objects
    // were last let go were read (see KeepOrClearObjects).
    KeptObjects kept;

    // Called after each page with what MuPDF came to hold while it was
    // read. The objects of the file that pages share (fonts, resources,
    // the objects of an object stream, which are all parsed when one of
    // them is read, after inflating the whole stream) stay parsed from page
    // to page, until what was added since they were last let go passes
    // the parser's share of kKeptObjectBytes: memory follows the pages read
    // without each page inflating and parsing them again.
    void KeepOrClearObjects(std::ptrdiff_t grown)
    {
        kept.Add(ctx, doc, grown, KeptObjectShare());
    }

    // The fonts of the loaded document, worked out once for all its pages.
    std::unique_ptr<FontTable> fonts;
    // The text showing of pages read for their words only (SetWordsOnly).
    std::unique_ptr<TextShow> textShow;

    // The fonts of the pages read so far (see HeldFonts).
    HeldFonts heldFonts;
    // What the pictures of the current page take decoded, until a drawing
    // of the page counts them.
    std::size_t pagePictureBytes = 0;

    // The page last recorded, while its objects were collected (with
    // recordPages) or when its objects were first drawn: a page usually has
    // several regions to draw, and each draws from the recording.
    fz_display_list* recorded = nullptr;
    int recordedPage = -1;
    // The processor time the regions of the recorded page took to draw,
    // bounded as the page's reading is (page_limits.h): a page of 20,000
    // small annotations made as many regions, each drawn from the whole
    // recording (4 minutes). Past the bound the page fails, and its other
    // regions are not drawn.
    std::chrono::nanoseconds regionTime{0};
    bool regionsStopped = false;
    // The pixels of the regions DrawObjects draws, one after the other.
    PixelStore pixels;

    void DropRecording()
    {
        fz_drop_display_list(ctx, recorded);
        recorded = nullptr;
        recordedPage = -1;
        regionTime = std::chrono::nanoseconds{0};
        regionsStopped = false;
    }

    // The recording of the page (made when another page was recorded last);
    // null when the page cannot be recorded.
    fz_display_list* Recording(int page)
    {
        if (recordedPage != page) {
            DropRecording();
            recorded = RecordPage(ctx, doc, page);
            if (recorded)
                recordedPage = page;
        }
        return recorded;
    }

    void Close()
    {
        DropRecording();
        ClearObjects();
        spareText.clear();
        fonts.reset();
        heldFonts.Drop(ctx);
        pagePictureBytes = 0;
        currentPage = -1;
        bounds.clear();
        ocrWords.clear();
        ocrDpi.clear();
        if (doc) {
            if (pageTree)
                SafeDropPageTree(ctx, doc);
            pageTree = false;
            clearObjects = false;
            if (keeping)
                --g_keepingParsers;
            keeping = false;
            kept.bytes = 0;
            treeMap.reset();
            fz_drop_document(ctx, doc);
            doc = nullptr;
        }
        pageCount = 0;
        docId = 0;
        path.clear();
    }

    bool Bounds(int page, fz_rect& out)
    {
        if (!doc || page < 0 || page >= pageCount)
            return false;
        auto it = bounds.find(page);
        if (it != bounds.end()) {
            out = it->second;
            return true;
        }
        if (!PageBounds(ctx, doc, page, out))
            return false;
        bounds[page] = out;
        return true;
    }

    // The folder pictures are written to, with a slash at its end: the one
    // set, else the work folder, else the system's temporary folder.
    std::string ImageDirUtf8() const;
};

} // namespace parser_detail
