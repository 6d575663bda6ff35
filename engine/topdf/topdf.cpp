/*
 * Implements the to-PDF entry points on top of OPdfDocument. Each path builds a document, gives it
 * an output path, the current cancel check and a page setup, feeds it pictures or content events,
 * and ends with writeFile. The cancel check travels through a thread-local pointer to the
 * innermost ToPdfCancelScope's function, and each document takes its own copy when it is made. The
 * picture path splits this over calls: initpdf hands out a heap document as an opaque handle,
 * jpgtopdf or PlacePictureFile place pictures on it, and endpdf writes and deletes it.
 */
#include "engine/topdf/topdf.h"

#include "engine/layout/utf8.h"
#include "engine/topdf/officexml.h"
#include "engine/topdf/tiffdecode.h"
#include "engine/topdf/topdfroute.h"
#include "engine/topdf/typesetter.h"
#include "engine/writers/zip/zippackage.h"
#include "wordlib/iscrivlet.h"

#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The cancel check of the innermost ToPdfCancelScope of this thread.
thread_local const std::function<bool()>* t_cancel = nullptr;

// Gives a copy, or an empty function outside any scope, so a document keeps its check after the
// scope that supplied it ends.
std::function<bool()> CurrentCancel()
{
    return t_cancel ? *t_cancel : std::function<bool()>();
}

} // namespace

// Each scope keeps the pointer it displaced and its destructor puts it back, so scopes on one
// thread must end in reverse order of their making. Copying is deleted because t_cancel points
// into cancelled_ itself.
ToPdfCancelScope::ToPdfCancelScope(std::function<bool()> cancelled)
    : cancelled_(std::move(cancelled)), previous_(t_cancel)
{
    t_cancel = &cancelled_;
}

ToPdfCancelScope::~ToPdfCancelScope()
{
    t_cancel = previous_;
}

void initpdf(const wchar_t* outPdf, void** handle, double widthInch, double heightInch, int marginX,
             int marginY, int kind)
{
    if (!handle)
        return;
    *handle = nullptr;
    // The nothrow form turns a failed allocation into a null handle instead of an exception
    // through the caller.
    auto* doc = new (std::nothrow) OPdfDocument;
    if (!doc)
        return;
    doc->setOutputPath(utf8::FromWide(outPdf ? outPdf : L""));
    doc->setCancel(CurrentCancel());
    doc->setupPage(kind, widthInch, heightInch, marginX, marginY, 20);
    *handle = doc;
}

bool jpgtopdf(const void* imageBytes, unsigned size, void* handle)
{
    if (!handle)
        return false;
    auto* doc = static_cast<OPdfDocument*>(handle);
    const bool placed = doc->placeImage(0, 0, static_cast<const std::uint8_t*>(imageBytes), size);
    // The line ends even when nothing was placed, so the next picture always starts on a fresh
    // line below.
    doc->page().endLine();
    return placed;
}

namespace {

// Names of picture files by their extension, in lower case: a file so
// named that places nothing is a picture left out, not a stray file.
bool NamedAsPicture(const std::string& name)
{
    static const char* const kExtensions[] = {
        "jpg", "jpeg", "jpe", "jfif", "png", "gif", "bmp", "dib", "tif", "tiff", "webp", "heic", "heif",
        "avif", "jxl", "jp2", "j2k", "svg", "ico", "psd", "tga", "pcx", "pbm", "pgm", "ppm", "pnm", "xcf",
    };
    // A dot at position 0 is no extension: ".png" alone is not a picture name. Only ASCII letters
    // are lowered, so "Scan.JPG" gives "jpg" and matches.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return false;
    std::string ext = name.substr(dot + 1);
    for (char& c : ext)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    for (const char* known : kExtensions) {
        if (ext == known)
            return true;
    }
    return false;
}

const char kNotPlaceable[] = "not a kind of picture that can be placed (JPEG, PNG, GIF, BMP or TIFF)";

// Why the bytes of one picture of the four sniffed kinds placed nothing.
std::string RefusalOf(const std::uint8_t* bytes, std::size_t size)
{
    int width = 0, height = 0;
    // An unknown kind is refused first; a known kind within the size limit that still failed must
    // be damaged or an unreadable variant.
    if (sniffImageType(size, bytes, width, height) == IMAGE_UNKNOWN)
        return kNotPlaceable;
    if (!ImageSizeAllowed(width, height))
        return "too large to be placed (more than 65535 pixels a side or 64 million pixels)";
    return "damaged, or a variant of its kind that cannot be read";
}

// Every image of a TIFF file, each a picture of its own.
int PlaceTiff(OPdfDocument& doc, std::string_view bytes, std::string& leftOut)
{
    std::vector<RgbPicture> pages;
    int images = 0;
    if (!DecodeTiff(bytes, pages, &images)) {
        leftOut = "damaged TIFF picture, or a variant that cannot be read";
        return 0;
    }
    int placed = 0;
    for (RgbPicture& page : pages) {
        DecodedImage image;
        image.type = IMAGE_TIFF;
        image.width = page.width;
        image.height = page.height;
        image.components = 3;
        image.samples.assign(page.rgb.begin(), page.rgb.end());
        // Frees the decoded string once copied, so at most one image is held twice at a time
        // rather than every page's samples.
        page.rgb = std::string();
        // The first image that cannot be placed ends the loop; later images are not tried.
        if (!doc.placeDecoded(std::move(image), 0, 0))
            break;
        doc.page().endLine();
        ++placed;
    }
    // For example 5 images with 3 placed gives "only 3 of its 5 images could be read". Decoding
    // succeeded, so none placed means the first was refused for its size.
    if (placed < images) {
        leftOut = placed == 0 ? std::string("too large to be placed")
                              : "only " + std::to_string(placed) + " of its " + std::to_string(images) +
                                    " images could be read";
    }
    return placed;
}

} // namespace

int PlacePictureFile(void* handle, const std::string& name, const void* bytes, std::size_t size,
                     std::string& leftOut)
{
    leftOut.clear();
    if (!handle)
        return 0;
    auto* doc = static_cast<OPdfDocument*>(handle);
    // Null bytes become an empty view, which IsTiff does not take as TIFF.
    const std::string_view view(static_cast<const char*>(bytes), bytes ? size : 0);
    if (IsTiff(view))
        return PlaceTiff(*doc, view, leftOut);
    // TIFF is tested first because jpgtopdf takes no TIFF. The size test keeps the cast to
    // jpgtopdf's unsigned from cutting a larger buffer short.
    if (size <= 0xFFFFFFFFu && jpgtopdf(bytes, static_cast<unsigned>(size), handle))
        return 1;
    int width = 0, height = 0;
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    // With nothing placed, the reason is chosen in this order: a recognised picture kind, then a
    // picture name. Anything else leaves leftOut empty, meaning the file is no picture.
    if (sniffImageType(size, data, width, height) != IMAGE_UNKNOWN)
        leftOut = RefusalOf(data, size);
    else if (NamedAsPicture(name))
        leftOut = size == 0 ? "empty file" : kNotPlaceable;
    return 0;
}

unsigned endpdf(void* handle)
{
    if (!handle)
        return 0;
    // The handle made by initpdf ends here.
    const std::unique_ptr<OPdfDocument> doc(static_cast<OPdfDocument*>(handle));
    return doc->writeFile();
}

namespace {

bool KnownKind(int kind)
{
    return kind == KIND_TEXT || kind == KIND_WORKBOOK || kind == KIND_PRESENTATION;
}

} // namespace

unsigned word03topdf(const wchar_t* src, const wchar_t* dst, const wchar_t* /*ignored*/)
{
    if (!src || !dst)
        return 0;
    // The lambda captures nothing so that it can convert to a plain callback; the event count
    // reaches it through the user pointer instead.
    struct Counted {
        OPdfDocument doc;
        std::size_t events = 0;
    } counted;
    counted.doc.setOutputPath(utf8::FromWide(dst));
    counted.doc.setCancel(CurrentCancel());
    counted.doc.setupPage(KIND_TEXT, 8.5, 11, 86, 72, 20);
    IScrivlet::readword03(
        src, dst,
        [](void* user, const void* data, int len, unsigned code, std::uintptr_t arg) {
            auto* c = static_cast<Counted*>(user);
            ++c->events;
            docReaderCallback(&c->doc, data, len, code, arg);
        },
        &counted);
    // A file that gave nothing at all is no Word document: no PDF of an
    // empty page stands for it.
    if (counted.events == 0)
        return 0;
    return counted.doc.writeFile();
}

unsigned office07topdf(char* pkgPath, const wchar_t* outPdf, char* workDir, int kind)
{
    if (!pkgPath || !outPdf || !workDir || !*workDir || !KnownKind(kind))
        return 0;
    // The unzip appends a "/" to the folder in place: it works on a copy
    // with room for it.
    const std::string folder(workDir);
    std::vector<char> buffer(folder.begin(), folder.end());
    // The copy gets two NUL bytes: room for the appended "/" and a terminator after it. For
    // example "/tmp/w" (6 characters) becomes 8 bytes.
    buffer.resize(folder.size() + 2, '\0');
    if (!unzipPackage(buffer.data(), pkgPath))
        return 0;
    // Reads from the buffer as unzip left it, with its added "/".
    OfficeReaderContext context(buffer.data());
    // A package without a document part holds no Word document. (Workbooks
    // and presentations without sheets or slides give no page, so no PDF.)
    std::string probe;
    if (kind == KIND_TEXT && !context.readPart(context.mainPart("word/document.xml"), probe))
        return 0;
    // The probe only tests that the part exists; its memory is released before typesetting starts.
    probe.clear();
    probe.shrink_to_fit();

    OPdfDocument doc;
    doc.setOutputPath(utf8::FromWide(outPdf));
    doc.setCancel(CurrentCancel());
    // Refers to doc by reference; doc is a local that outlives every read in the switch below.
    context.cancelled = [&doc] { return doc.stopped(); };
    // Presentations get landscape 11 x 8.5 inch pages, the others 8.5 x 11. Margins scale with 2 -
    // kind: text 86 and 72 points, workbooks 43 and 36, presentations 0.
    doc.setupPage(kind, kind == KIND_PRESENTATION ? 11 : 8.5, kind == KIND_PRESENTATION ? 8.5 : 11,
                  43 * (2 - kind), 36 * (2 - kind), kind == KIND_TEXT ? 12 : 20);
    context.callback = docReaderCallback;
    context.user = &doc;
    switch (kind) {
    case KIND_TEXT: readDocxToPdf(context); break;
    case KIND_WORKBOOK: readXlsxToPdf(context); break;
    case KIND_PRESENTATION: readPptxToPdf(context); break;
    default: break;
    }
    // Runs even when the reader gave nothing; a document without a page writes no file and gives
    // 0.
    return doc.writeFile();
}

void excel03topdf(const wchar_t* src, const wchar_t* /*ignored*/, const wchar_t* third)
{
    // The paths of the pictures written are not passed back; only the files remain.
    if (src && third)
        SaveStoredPictures(true, src, third);
}

void ppt03topdf(const wchar_t* src, const wchar_t* /*ignored*/, const wchar_t* third)
{
    if (src && third)
        SaveStoredPictures(false, src, third);
}
