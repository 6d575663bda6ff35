// Parser: loading a PDF, its page map and the objects of its pages.
#include "parser_impl.h"
#include "internal.h"
#include "parser/page_failures.h"
#include "parser/parser_memory.h"
#include "file_stream.h"

#include "utf8.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <typeinfo>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

namespace parser_detail {

namespace {

void Quiet(void*, const char*) {}

std::atomic<std::uint64_t> g_docIds{0};
std::atomic<int> g_parserSerial{0};

// The folders given at start-up.
struct StaticFolders {
    std::mutex mutex;
    std::wstring program, tool, work;
};

StaticFolders& Folders()
{
    static StaticFolders f;
    return f;
}

// Plain frame: opens a PDF.
fz_document* OpenPdfPlain(fz_context* ctx, const char* path, char* err, std::size_t errSize)
{
    fz_document* volatile doc = nullptr;
    fz_stream* volatile file = nullptr;
    fz_try(ctx)
    {
        file = OpenFileStream(ctx, path);
        doc = reinterpret_cast<fz_document*>(pdf_open_document_with_stream(ctx, file));
    }
    fz_always(ctx) fz_drop_stream(ctx, file);
    fz_catch(ctx)
    {
        std::snprintf(err, errSize, "%s", fz_caught_message(ctx));
        doc = nullptr;
    }
    return doc;
}

} // namespace

int PreparePlain(fz_context* ctx, fz_document* doc, const char* password, int checkOnly,
                 int* needsPassword, char* err, std::size_t errSize)
{
    volatile int result = -2;
    fz_try(ctx)
    {
        *needsPassword = fz_needs_password(ctx, doc);
        if (*needsPassword && checkOnly) {
            result = 0;
        } else {
            if (*needsPassword &&
                !fz_authenticate_password(ctx, doc, password ? password : "")) {
                result = -1;
            } else {
                int pages = fz_count_pages(ctx, doc);
                // Every page is an object of the file: a page tree that
                // claims more pages than the file has objects lies, and the
                // file cannot hold more pages than that.
                if (pdf_document* pdf = pdf_specifics(ctx, doc)) {
                    const int objects = pdf_xref_len(ctx, pdf);
                    if (pages > objects)
                        pages = objects;
                }
                if (pages < 0) {
                    // A negative count (a /Count of -1) is a damaged page
                    // tree, not a password question.
                    std::snprintf(err, errSize, "it counts %d pages", pages);
                    result = -3;
                } else {
                    result = pages;
                }
            }
        }
    }
    fz_catch(ctx)
    {
        std::snprintf(err, errSize, "%s", fz_caught_message(ctx));
        result = -2;
    }
    return result;
}

bool CheckPdfFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        throw ParserError("cannot open the file: " + path);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw ParserError("not a regular file: " + path);
    }
    char head[1024];
    std::size_t n = 0;
    while (n < sizeof head) {
        const ssize_t got = ::read(fd, head + n, sizeof head - n);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        n += static_cast<std::size_t>(got);
    }
    ::close(fd);
    if (n == 0)
        throw ParserError("the file is empty: " + path);
    bool found = false;
    for (std::size_t i = 0; i + 5 <= n && !found; ++i)
        found = std::memcmp(head + i, "%PDF-", 5) == 0;
    return found;
}

namespace {

[[noreturn]] void NotAPdf(const std::string& path)
{
    throw ParserError("not a PDF file: " + path);
}

// Hands the allocator's free memory back to the system. One call at a
// time: the C library's malloc_trim sets up its arenas on the first call
// if no malloc has (as under a sanitizer, whose allocator takes malloc's
// place), and a second thread calling meanwhile walks a list not yet
// linked.
void ReleaseFreeMemory()
{
#ifdef __GLIBC__
    static std::mutex trimming;
    const std::lock_guard<std::mutex> lock(trimming);
    malloc_trim(0);
#endif
}

// The page map of the file whose page tree was walked last, kept for the
// next load of the same file unchanged: callers read a file's page count
// first and convert it after, and the second load walked the whole tree
// (every page object parsed) again before the first page.
struct LastMap {
    std::mutex mutex;
    FileIdentity file;
    std::shared_ptr<const PageTreeMap> map;
};

LastMap& LastWalked()
{
    static LastMap last;
    return last;
}

} // namespace

std::shared_ptr<const PageTreeMap> WalkedBefore(const std::string& path,
                                                const std::string& password, const struct stat& st)
{
    LastMap& last = LastWalked();
    std::lock_guard<std::mutex> lock(last.mutex);
    return last.map && last.file.Same(path, password, st) ? last.map : nullptr;
}

namespace {

void KeepWalked(const std::string& path, const std::string& password, const struct stat& st,
                std::shared_ptr<const PageTreeMap> map)
{
    LastMap& last = LastWalked();
    std::lock_guard<std::mutex> lock(last.mutex);
    last.file.Set(path, password, st);
    last.map = std::move(map);
}

std::string WithSlash(std::string dir)
{
    if (!dir.empty() && dir.back() != '/')
        dir.push_back('/');
    return dir;
}

} // namespace

fz_context* NewContext(bool drawing)
{
    fz_context* ctx = NewLockableContext(drawing);
    if (!ctx)
        return nullptr;
    fz_set_warning_callback(ctx, Quiet, nullptr);
    fz_set_error_callback(ctx, Quiet, nullptr);
    return ctx;
}

fz_document* OpenPdf(fz_context* ctx, const char* path, std::string& err)
{
    char msg[512] = {0};
    fz_document* doc = nullptr;
    {
        // The document's buffer for long tokens (64 KB) is mostly unused.
        const ZeroPagesBack back;
        doc = OpenPdfPlain(ctx, path, msg, sizeof msg);
    }
    if (!doc)
        err = msg;
    return doc;
}

std::uint64_t NextDocId() { return ++g_docIds; }


// The parsers that keep a file's objects parsed from page to page.
std::atomic<int> g_keepingParsers{0};

// What one of them may keep now.
std::ptrdiff_t KeptObjectShare()
{
    const auto parsers = static_cast<std::size_t>(std::max(g_keepingParsers.load(), 1));
    return static_cast<std::ptrdiff_t>(std::max(kKeptObjectBytes / parsers, kMinKeptObjectBytes));
}

ParserImpl::ParserImpl()
{
    ctx = NewContext();
    if (!ctx)
        throw std::bad_alloc();
    imageStem = "pimg" + std::to_string(++g_parserSerial) + "_";
}

std::string ParserImpl::ImageDirUtf8() const
{
    std::wstring dir = imageDir;
    if (dir.empty())
        dir = Parser::GetWorkDir();
    if (dir.empty()) {
        std::error_code ec;
        return WithSlash(std::filesystem::temp_directory_path(ec).string());
    }
    return WithSlash(ToUtf8(dir));
}

} // namespace parser_detail


using namespace parser_detail;

// ---- Parser ------------------------------------------------------------------

Parser::Parser() : impl_(std::make_unique<ParserImpl>()) {}

Parser::~Parser() = default;

bool Parser::InitParserStaticParam(const std::wstring& programDir, const std::wstring& toolDir,
                                   const std::wstring& workDir)
{
    StaticFolders& f = Folders();
    std::lock_guard<std::mutex> lock(f.mutex);
    f.program = programDir;
    f.tool = toolDir;
    f.work = workDir;
    return true;
}

void Parser::ReleaseAllTextConvertMap()
{
    {
        StaticFolders& f = Folders();
        std::lock_guard<std::mutex> lock(f.mutex);
        f.program.clear();
        f.program.shrink_to_fit();
        f.tool.clear();
        f.tool.shrink_to_fit();
        f.work.clear();
        f.work.shrink_to_fit();
    }
    ReleaseRenderState();
}

std::size_t ParserMemory::HeldOnThisThread()
{
    return static_cast<std::size_t>(std::max<std::ptrdiff_t>(parser_detail::HeldOnThisThread(), 0));
}

void ParserMemory::ReleaseFree()
{
    parser_detail::ReleaseFreeMemory();
}

std::wstring Parser::GetProgramDir()
{
    StaticFolders& f = Folders();
    std::lock_guard<std::mutex> lock(f.mutex);
    return f.program;
}

std::wstring Parser::GetToolDir()
{
    StaticFolders& f = Folders();
    std::lock_guard<std::mutex> lock(f.mutex);
    return f.tool;
}

std::wstring Parser::GetWorkDir()
{
    StaticFolders& f = Folders();
    std::lock_guard<std::mutex> lock(f.mutex);
    return f.work;
}

bool Parser::Load(const std::wstring& path, bool checkOnly, const char* password)
{
    return LoadWith(path, checkOnly, password, nullptr);
}

bool Parser::LoadAlike(const Parser& loaded)
{
    // What `loaded` holds is only read: its owner may use it meanwhile.
    const std::shared_ptr<const PageTreeMap> map = loaded.impl_->treeMap;
    const bool forget = loaded.impl_->noLinkTargets;
    const bool ok = LoadWith(loaded.impl_->path, false, loaded.password_.c_str(), map.get());
    if (ok && forget)
        ForgetLinkTargets();
    return ok;
}

void Parser::ForgetLinkTargets()
{
    ParserImpl& d = *impl_;
    if (!d.doc || d.noLinkTargets)
        return;
    SafeForgetLinkTargets(d.ctx, d.doc);
    d.noLinkTargets = true;
}

bool Parser::LoadWith(const std::wstring& path, bool checkOnly, const char* password,
                      const parser_detail::PageTreeMap* map)
{
    ParserImpl& d = *impl_;
    d.Close();
    d.noLinkTargets = false;
    const std::string file = ToUtf8(path);
    const bool header = CheckPdfFile(file);

    std::string err;
    fz_document* doc = OpenPdf(d.ctx, file.c_str(), err);
    if (!doc) {
        if (!header)
            NotAPdf(file);
        throw ParserError("cannot read the PDF file " + file + (err.empty() ? "" : ": " + err));
    }
    int needs = 0;
    char msg[512] = {0};
    const int pages = PreparePlain(d.ctx, doc, password, checkOnly ? 1 : 0, &needs, msg, sizeof msg);
    // A file without the header that MuPDF's repair made nothing of.
    if (!header && (pages == -2 || (pages == 0 && !needs))) {
        fz_drop_document(d.ctx, doc);
        NotAPdf(file);
    }
    if (checkOnly) {
        fz_drop_document(d.ctx, doc);
        if (pages == -2)
            throw ParserError("cannot read the PDF file " + file + ": " + msg);
        if (pages == -3)
            throw ParserError("the page tree of the PDF file " + file + " is damaged: " + msg);
        if (!needs && pages == 0)
            throw ParserError("the PDF file has no pages: " + file);
        return needs != 0;
    }
    if (pages < 0) {
        fz_drop_document(d.ctx, doc);
        if (pages == -1)
            throw ParserError(password && *password
                                  ? "wrong password for the PDF file " + file
                                  : "the PDF file needs a password: " + file);
        if (pages == -3)
            throw ParserError("the page tree of the PDF file " + file + " is damaged: " + msg);
        throw ParserError("cannot read the PDF file " + file + ": " + msg);
    }
    if (pages == 0) {
        fz_drop_document(d.ctx, doc);
        throw ParserError("the PDF file has no pages (or its page tree is damaged): " + file);
    }
    SafeMakeFormAppearances(d.ctx, doc);
    const std::string pw = password ? password : "";
    struct stat st {};
    const bool known = !map && ::stat(file.c_str(), &st) == 0;
    // The map of an earlier load of the file unchanged serves as well, and
    // parsers that open the file alike take it from this one.
    const std::shared_ptr<const PageTreeMap> before = known ? WalkedBefore(file, pw, st) : nullptr;
    bool pagesParsed = false;
    if (map && SafeAdoptPageTree(d.ctx, doc, *map)) {
        d.pageTree = true;
        d.clearObjects = true;
    } else if (before && SafeAdoptPageTree(d.ctx, doc, *before)) {
        d.pageTree = true;
        d.clearObjects = true;
        d.treeMap = before;
    } else {
        d.pageTree = SafeLoadPageTree(d.ctx, doc, &d.clearObjects, &pagesParsed);
        if (d.pageTree && d.clearObjects) {
            PageTreeMap made = SafeCopyPageTree(d.ctx, doc);
            if (!made.pageObjects.empty())
                d.treeMap = std::make_shared<const PageTreeMap>(std::move(made));
            if (known && d.treeMap)
                KeepWalked(file, pw, st, d.treeMap);
        }
    }
    // Mapping the tree may have parsed every page object: they go at once,
    // not with the first page (parsers opened together would all hold them).
    if (d.clearObjects) {
        SafeClearParsedObjects(d.ctx, doc);
        // Those objects were most of what loading allocated, and their
        // memory lies below what stays: it goes back to the system now
        // rather than staying with the process for the whole job.
        if (pagesParsed)
            ReleaseFreeMemory();
    }
    if (d.clearObjects) {
        d.keeping = true;
        ++g_keepingParsers;
    }
    d.doc = doc;
    d.pageCount = pages;
    d.docId = NextDocId();
    d.path = path;
    password_ = password ? password : "";
    return true;
}

bool Parser::CopyPDF(const std::wstring& path)
{
    FILE* f = std::fopen(ToUtf8(path).c_str(), "rb");
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

void Parser::SetImageDir(const std::wstring& dir)
{
    impl_->imageDir = dir;
    if (!dir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(ToUtf8(dir)), ec);
    }
}

const std::wstring& Parser::GetImageDir() const { return impl_->imageDir; }

void Parser::SetRecordPages(bool on)
{
    impl_->recordPages = on;
}

void Parser::SetDrawWords(bool on)
{
    impl_->drawWords = on;
}

void Parser::SetWordsOnly(bool on)
{
    impl_->wordsOnly = on;
}

void Parser::SetImageStem(const std::string& stem)
{
    impl_->imageStem = stem;
    impl_->imageCounter = 0;
}

int Parser::GetPageCount() const { return impl_->doc ? impl_->pageCount : 0; }

bool Parser::GetParsedFilePath(wchar_t* buf, int size) const
{
    if (!buf || size <= 0)
        return false;
    buf[0] = L'\0';
    const std::wstring& p = impl_->path;
    if (!impl_->doc || p.empty() || p.size() + 1 > static_cast<std::size_t>(size))
        return false;
    std::wmemcpy(buf, p.c_str(), p.size() + 1);
    return true;
}

bool Parser::SetCurrentPage(int page)
{
    ParserImpl& d = *impl_;
    d.ClearObjects();
    d.currentPage = -1;
    if (!d.doc || page < 0 || page >= d.pageCount)
        return false;
    d.currentPage = page;

    auto ocr = d.ocrWords.find(page);
    if (ocr != d.ocrWords.end()) {
        fz_rect b;
        if (!d.Bounds(page, b))
            return false;
        const double zoom = d.ocrDpi[page] / 72.0;
        const double H = b.y1 - b.y0;
        int id = 1;
        for (const OcrWordPx& w : ocr->second) {
            double base = w.baseline >= 0 ? w.baseline : w.bottom;
            double capPx = base - w.lineTop;
            if (!(capPx > 0))
                capPx = w.bottom - w.top;
            double size = std::max(capPx / 0.72 / zoom, 1.0);
            const double x = w.left / zoom;
            const double width = std::max((w.right - w.left) / zoom, 0.0);
            const double baseline = H - base / zoom;
            auto t = std::make_unique<TextCollect>();
            ObjectAccess::Text(*t) = w.text + " ";
            ObjectAccess::FontName(*t) = "Arial";
            ObjectAccess::FontFamily(*t) = "Arial";
            ObjectAccess::FontSize(*t) = size;
            ObjectAccess::Width(*t) = width;
            ObjectAccess::Height(*t) = size;
            t->runWidth = width;
            t->runHeight = size;
            ObjectAccess::SetMatrix(*t, ParserMatrix{1, 0, 0, 1, x, baseline - 0.2 * size});
            ObjectAccess::SetId(*t, id++);
            d.objects.push_back(std::move(t));
        }
        CollectLinks(d.ctx, d.doc, page, id, d.objects);
        return true;
    }

    const std::ptrdiff_t heldBefore = HeldOnThisThread();
    if (TakePictureBudget(d.ctx))
        d.heldFonts.EmptyStore(d.ctx);
    PageFonts found;
    d.heldFonts.Hold(d.ctx, d.doc, page, found);
    // Reading the page loads its pictures' streams into the store, each in
    // a buffer that grows to twice the stream while its end is looked for;
    // they are decoded when written (counted then) or drawn (DrawObjects).
    CountPictureBytes(d.ctx, 2 * found.pictureStreamBytes);
    d.pagePictureBytes = found.pictureBytes;
    CollectOptions opt;
    opt.docId = d.docId;
    opt.page = page;
    opt.imageDir = d.ImageDirUtf8();
    opt.imageStem = d.imageStem;
    opt.imageCounter = &d.imageCounter;
    opt.spareText = &d.spareText;
    opt.wordRecords = d.drawWords;
    opt.wordsOnly = d.wordsOnly;
    if (d.wordsOnly && !d.textShow)
        d.textShow = std::make_unique<TextShow>();
    opt.textShow = d.textShow.get();
    CancelProbe probe(cancel_, callbackCtx_);
    opt.cancel = &probe;
    if (!d.fonts)
        d.fonts = std::make_unique<FontTable>(d.ctx);
    opt.fonts = d.fonts.get();
    fz_display_list* recording = nullptr;
    if (d.recordPages)
        opt.recording = &recording;
    PageObjects out;
    out.objects = std::move(d.objects); // empty; keeps its capacity
    StopWatch::ClearLimit();
    bool ok = CollectPage(d.ctx, d.doc, opt, out);
    // A page past a limit of its work fails whole: what it drew before is
    // an arbitrary part of it.
    if (const char* reason = StopWatch::LimitReason()) {
        page_failures::Note(ToUtf8(d.path), page + 1, reason);
        ok = false;
        out.objects.clear();
        if (recording)
            fz_drop_display_list(d.ctx, recording);
        recording = nullptr;
    }
    if (recording) {
        d.DropRecording();
        d.recorded = recording;
        d.recordedPage = page;
    }
    if (d.clearObjects)
        d.KeepOrClearObjects(HeldOnThisThread() - heldBefore);
    if (out.haveBounds)
        d.bounds[page] = out.bounds;
    d.objects = std::move(out.objects);
    return ok;
}

int Parser::GetCurrentPage() const { return impl_->currentPage; }

CollectBase* Parser::GetNextObj()
{
    ParserImpl& d = *impl_;
    if (d.nextObject >= d.objects.size())
        return nullptr;
    return d.objects[d.nextObject++].get();
}

bool Parser::GetPageWidth(double& out, int page)
{
    out = 0.0;
    fz_rect b;
    if (!impl_->Bounds(page < 0 ? impl_->currentPage : page, b))
        return false;
    out = b.x1 - b.x0;
    return true;
}

bool Parser::GetPageHeight(double& out, int page)
{
    out = 0.0;
    fz_rect b;
    if (!impl_->Bounds(page < 0 ? impl_->currentPage : page, b))
        return false;
    out = b.y1 - b.y0;
    return true;
}
