// Character recognition: the engine behind OcrEngine lives in a module of
// its own (ocr_module.cpp), loaded the first time a job asks for
// recognition, so that Tesseract and the libraries it needs are mapped only
// by processes that recognise text. Parser::OcrPrecessor draws the pages
// asked for in grey and keeps the words the engine finds on each.
#include "ocr.h"
#include "parser_impl.h"

#include <cstdlib>
#include <dlfcn.h>
#include <mutex>
#include <sys/stat.h>

namespace parser_detail {
namespace {

// Tesseract is built with OpenMP, whose worker threads would compete with
// the conversion jobs: a process that starts OpenMP later (a recognition
// tool run by a job or a test) is limited to one thread.
__attribute__((constructor)) void LimitOpenMpAtLoad() { ::setenv("OMP_THREAD_LIMIT", "1", 1); }

bool HasEngData(const std::string& dir)
{
    if (dir.empty())
        return false;
    struct stat st;
    const std::string file = dir + "/eng.traineddata";
    return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

struct Loaded {
    const OcrModule* module = nullptr;
    std::string error;
};

// Loads the module once for the process: from the folder of this library,
// else by name through the loader's search path. It stays loaded (its
// engines may live in any parser until the end).
const Loaded& LoadModule()
{
    static Loaded loaded;
    static std::once_flag once;
    std::call_once(once, [] {
        void* handle = nullptr;
        Dl_info self{};
        if (::dladdr(reinterpret_cast<void*>(&HasEngData), &self) && self.dli_fname) {
            std::string dir = self.dli_fname;
            const std::size_t slash = dir.rfind('/');
            dir = slash == std::string::npos ? std::string() : dir.substr(0, slash + 1);
            if (!dir.empty())
                handle = ::dlopen((dir + kOcrModuleFile).c_str(), RTLD_NOW | RTLD_GLOBAL);
        }
        if (!handle)
            handle = ::dlopen(kOcrModuleFile, RTLD_NOW | RTLD_GLOBAL);
        if (!handle) {
            const char* why = ::dlerror();
            loaded.error = std::string("character recognition is not available: ") +
                           (why ? why : kOcrModuleFile);
            return;
        }
        using Entry = const OcrModule* (*)();
        auto entry = reinterpret_cast<Entry>(::dlsym(handle, "ParserOcrModule"));
        const OcrModule* module = entry ? entry() : nullptr;
        if (!module || module->version != kOcrModuleVersion) {
            loaded.error = std::string("character recognition is not available: ") + kOcrModuleFile +
                           " does not match this program";
            return;
        }
        loaded.module = module;
    });
    return loaded;
}

} // namespace

OcrEngine::OcrEngine() = default;

OcrEngine::~OcrEngine()
{
    if (module_ && engine_)
        module_->destroy(engine_);
}

std::string OcrEngine::DataPath()
{
    if (const char* env = std::getenv("TESSDATA_PREFIX"); env && *env) {
        std::string p = env;
        while (p.size() > 1 && p.back() == '/')
            p.pop_back();
        if (HasEngData(p))
            return p;
        if (HasEngData(p + "/tessdata"))
            return p + "/tessdata";
    }
    for (const char* dir : {"/usr/share/tesseract-ocr/5/tessdata", "/usr/share/tesseract-ocr/4.00/tessdata",
                            "/usr/share/tessdata", "/usr/local/share/tessdata"})
        if (HasEngData(dir))
            return dir;
    return std::string();
}

bool OcrEngine::Init(std::string& error)
{
    if (ready_)
        return true;
    if (!module_) {
        const Loaded& loaded = LoadModule();
        if (!loaded.module) {
            error = loaded.error;
            return false;
        }
        module_ = loaded.module;
    }
    if (!engine_) {
        engine_ = module_->create();
        if (!engine_) {
            error = "character recognition could not start";
            return false;
        }
    }
    const std::string path = DataPath();
    if (path.empty()) {
        error = "no English language data (eng.traineddata) for character recognition";
        return false;
    }
    ready_ = module_->init(engine_, path, error);
    return ready_;
}

bool OcrEngine::Recognise(const unsigned char* gray, int width, int height, int stride, int dpi,
                          std::vector<OcrWordPx>& words, CancelProbe* cancel)
{
    if (!ready_)
        return false;
    return module_->recognise(engine_, gray, width, height, stride, dpi, words, cancel);
}

} // namespace parser_detail

using namespace parser_detail;

bool Parser::OcrPrecessor(const std::function<void(int done, int total)>& pageDone)
{
    ParserImpl& d = *impl_;
    if (!d.doc)
        return false;
    if (!d.ocr)
        d.ocr = std::make_unique<OcrEngine>();
    std::string err;
    if (!d.ocr->Init(err))
        return false;
    const int dpi = recognitionOption_ == 1 ? 300 : 200;
    const int total = static_cast<int>(recognitionPages_.size());
    int done = 0;
    bool all = true;
    for (int page : recognitionPages_) {
        if (pageDone && done > 0)
            pageDone(done, total);
        ++done;
        if (cancel_ && cancel_(callbackCtx_))
            return false;
        if (page < 0 || page >= d.pageCount) {
            all = false;
            continue;
        }
        if (d.ocrWords.count(page) && d.ocrDpi[page] >= dpi)
            continue;
        // The drawing and the recognition of the page ask the cancel
        // callback as they go: a page at 300 dpi takes seconds.
        CancelProbe probe(cancel_, callbackCtx_);
        CancelProbe* asked = cancel_ ? &probe : nullptr;
        fz_pixmap* pix = RenderPage(d.ctx, d.doc, page, static_cast<float>(dpi) / 72.0f, true,
                                    asked);
        if (!pix) {
            all = false;
            continue;
        }
        std::vector<OcrWordPx> words;
        bool ok = false;
        try {
            ok = d.ocr->Recognise(fz_pixmap_samples(d.ctx, pix), fz_pixmap_width(d.ctx, pix),
                                  fz_pixmap_height(d.ctx, pix),
                                  static_cast<int>(fz_pixmap_stride(d.ctx, pix)), dpi, words,
                                  asked);
        } catch (...) {
            fz_drop_pixmap(d.ctx, pix);
            throw;
        }
        fz_drop_pixmap(d.ctx, pix);
        if (!ok) {
            all = false;
            continue;
        }
        d.ocrWords[page] = std::move(words);
        d.ocrDpi[page] = dpi;
        if (page == d.currentPage) {
            // The page on show now reports its recognised words.
            d.ClearObjects();
            d.currentPage = -1;
        }
    }
    if (pageDone && total > 0)
        pageDone(total, total);
    return all;
}
