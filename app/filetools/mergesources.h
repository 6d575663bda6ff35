// The sources of one merge: PDF files and pictures, opened once each and kept
// by path for the whole merge. A PDF is parsed with its password and its
// page tree read; the sheet layout copies from it what the placed pages
// use. A picture becomes an image XObject of the output document.
#pragma once

#include "app/filetools/pdfsource.h"
#include "app/filetools/sourcefault.h"

#include <podofo/podofo.h>

#include <functional>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace filetools {

enum SourceType : int {
    SOURCE_NONE = 0,  // skipped
    SOURCE_IMAGE = 1,
    SOURCE_PDF = 2,
};

// The type a path's extension gives, without regard to case: ".pdf" a PDF;
// ".jpg", ".jpeg", ".png", ".tif", ".tiff" and ".bmp" a picture; anything
// else none.
SourceType ClassifySource(const std::wstring& path);

// What a PDF library error met while reading `path` (with `password`, null
// or empty: none) says about it: the kind of fault and "PATH: what".
SourceProblem ProblemOf(const std::wstring& path, const PoDoFo::PdfError& error, const char* password);

// The library's words for `error`: " (its message): what the failing step
// added", as far as the error has them.
std::string ErrorWords(const PoDoFo::PdfError& error);

// What is said of a PDF source whose page tree holds no page.
inline constexpr char kNoPage[] = "no page of it can be read";

// Loads the PDF file `path` into `source` (with `password`, null or empty:
// none) and says what that found: fault None when it opened with a page at
// least, else why not.
SourceProblem LoadPdfSource(PdfSource& source, const std::wstring& path, const char* password);

// "PATH: what", the detail of a SourceProblem.
std::string ProblemDetail(const std::wstring& path, const std::string& what);

class MergeSourceCache {
public:
    // `cancel` is asked while a PDF's page tree is read.
    MergeSourceCache(PoDoFo::PdfMemDocument& output, std::function<bool()> cancel);
    ~MergeSourceCache();
    MergeSourceCache(const MergeSourceCache&) = delete;
    MergeSourceCache& operator=(const MergeSourceCache&) = delete;

    // One opened source. `loaded` is false for a source that could not be
    // read (missing, damaged, wrong password, unknown type); `problem` then
    // says why (the log has it too).
    struct Source {
        SourceType type = SOURCE_NONE;
        bool loaded = false;
        SourceProblem problem;
        PdfSource* pdf = nullptr;          // a PDF
        std::vector<PoDoFo::PdfImage*> images; // a picture: its pages
        int turn = 0; // the clockwise turn that shows the picture upright
    };

    // The source at `path`, opened with `password` (null: none) on first
    // use and kept for later uses.
    const Source& Get(const std::wstring& path, const char* password);

private:
    struct Entry {
        Source source;
        bool opened = false;
        std::unique_ptr<PdfSource> pdf;
        std::vector<std::unique_ptr<PoDoFo::PdfImage>> images;
    };
    void OpenPdf(const std::wstring& path, Entry& entry, const char* password);
    void OpenImage(const std::wstring& path, Entry& entry);

    PoDoFo::PdfMemDocument& output_;
    std::function<bool()> cancel_;
    std::map<std::wstring, Entry> entries_;
};

} // namespace filetools
