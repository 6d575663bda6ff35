/*
 * Opens merge sources for MergerTool and turns failures into SourceProblem values.
 * MergeSourceCache::Get classifies a path by its extension and opens it once: a PDF through
 * PdfSource, a picture, by its leading bytes, into one or more PdfImage objects created in the
 * output document. The cache owns what it opened, because entries keep the unique_ptrs, and hands
 * out a Source with raw pointers to them, so those pointers live as long as the cache. A failure
 * is logged and recorded on the entry, which is then not marked loaded. ProblemOf, ErrorWords and
 * ProblemDetail build the messages.
 */
#include "app/filetools/mergesources.h"

#include "app/filetools/pdflib.h"
#include "engine/layout/exiforientation.h"
#include "engine/layout/fileutil.h"
#include "engine/topdf/imagedecode.h"
#include "engine/topdf/tiffdecode.h"
#include "engine/layout/utf8.h"

#include <cwctype>

using namespace PoDoFo;

namespace filetools {

namespace {

// Only the characters of s are lowered, so the suffix must be given in lower case: "A.PDF" matches
// L".pdf", but not L".PDF".
bool EndsWithNoCase(const std::wstring& s, const wchar_t* suffix)
{
    const std::wstring end(suffix);
    if (s.size() < end.size())
        return false;
    for (std::size_t i = 0; i < end.size(); ++i)
        if (std::towlower(static_cast<wint_t>(s[s.size() - end.size() + i])) !=
            static_cast<wint_t>(end[i]))
            return false;
    return true;
}

// A skipped source is named in the library's log (standard error) and its
// entry keeps why.
void Report(MergeSourceCache::Source& source, SourceProblem problem)
{
    PdfError::LogMessage(eLogSeverity_Warning, "Source skipped: %s\n", problem.detail.c_str());
    source.problem = std::move(problem);
}

void Report(MergeSourceCache::Source& source, const std::wstring& path, SourceFault fault, const char* what)
{
    Report(source, SourceProblem{fault, ProblemDetail(path, what)});
}

// An image XObject of 8-bit RGB samples, Flate-compressed.
void SetRgbSamples(PdfImage& image, int width, int height, const std::string& rgb)
{
    image.SetImageColorSpace(ePdfColorSpace_DeviceRGB);
    // The samples are width × height × 3 bytes, one byte per component, in the rows the caller
    // laid out; FlateDecode is the filter listed for the stored stream.
    PdfMemoryInputStream in(rgb.data(), static_cast<pdf_long>(rgb.size()));
    image.SetImageData(static_cast<unsigned>(width), static_cast<unsigned>(height), 8, &in,
                       TVecFilters{ePdfFilter_FlateDecode});
}

} // namespace

std::string ProblemDetail(const std::wstring& path, const std::string& what)
{
    // A path x.pdf and "it needs a password" give "x.pdf: it needs a password", with the path
    // converted to UTF-8.
    return utf8::FromWide(path) + ": " + what;
}

SourceProblem ProblemOf(const std::wstring& path, const PdfError& error, const char* password)
{
    switch (error.GetError()) {
    case ePdfError_InvalidPassword:
        // An invalid password means a wrong password when one was given, else that a password is
        // needed; an empty string counts as none.
        if (password && *password)
            return {SourceFault::WrongPassword, ProblemDetail(path, "the password does not open it")};
        return {SourceFault::NeedsPassword, ProblemDetail(path, "it needs a password")};
    case ePdfError_FileNotFound:
        return {SourceFault::Unreadable, ProblemDetail(path, "the file cannot be read")};
    default:
        break;
    }
    // Every other library error counts as damage, with the library's own words appended.
    return {SourceFault::Damaged, ProblemDetail(path, "damaged, it cannot be read" + ErrorWords(error))};
}

SourceProblem LoadPdfSource(PdfSource& source, const std::wstring& path, const char* password)
{
    try {
        source.Load(path, password);
        // A file that loads but has no page is reported like a damaged one. Success gives a
        // default SourceProblem.
        if (source.Pages().empty())
            return {SourceFault::Damaged, ProblemDetail(path, kNoPage)};
    } catch (const PdfError& e) {
        return ProblemOf(path, e, password);
    }
    return {};
}

std::string ErrorWords(const PdfError& error)
{
    // The library's words for the error, and what its last step added.
    std::string words;
    if (const char* text = PdfError::ErrorMessage(error.GetError()); text && *text)
        words += std::string(" (") + text + ")";
    // The callstack is read from its end. Only the first entry with text left after trimming
    // trailing newlines and spaces is used, so a message M and information "x\n" give " (M): x".
    for (auto it = error.GetCallstack().rbegin(); it != error.GetCallstack().rend(); ++it) {
        std::string info = it->GetInformation();
        while (!info.empty() && (info.back() == '\n' || info.back() == ' '))
            info.pop_back();
        if (!info.empty()) {
            words += ": " + info;
            break;
        }
    }
    return words;
}

SourceType ClassifySource(const std::wstring& path)
{
    // The type here comes only from the extension; OpenImage then checks the content.
    if (EndsWithNoCase(path, L".pdf"))
        return SOURCE_PDF;
    for (const wchar_t* ext : {L".jpg", L".jpeg", L".png", L".tif", L".tiff", L".bmp"})
        if (EndsWithNoCase(path, ext))
            return SOURCE_IMAGE;
    return SOURCE_NONE;
}

MergeSourceCache::MergeSourceCache(PdfMemDocument& output, std::function<bool()> cancel)
    : output_(output), cancel_(std::move(cancel))
{
}

MergeSourceCache::~MergeSourceCache() = default;

const MergeSourceCache::Source& MergeSourceCache::Get(const std::wstring& path,
                                                      const char* password)
{
    // operator[] creates the entry the first time a path is seen. opened marks it as tried, so a
    // failing path is not retried, and later calls get the same result whatever password they
    // pass.
    Entry& entry = entries_[path];
    if (!entry.opened) {
        entry.opened = true;
        entry.source.type = ClassifySource(path);
        if (entry.source.type == SOURCE_PDF)
            OpenPdf(path, entry, password);
        else if (entry.source.type == SOURCE_IMAGE)
            OpenImage(path, entry);
        else
            Report(entry.source, path, SourceFault::Unsupported, "neither a PDF file nor a picture the merge takes");
    }
    return entry.source;
}

void MergeSourceCache::OpenPdf(const std::wstring& path, Entry& entry, const char* password)
{
    auto pdf = std::make_unique<PdfSource>();
    try {
        // The cache's cancel function is passed to the load.
        pdf->Load(path, password, cancel_);
    } catch (const PdfError& e) {
        Report(entry.source, ProblemOf(path, e, password));
        return;
    }
    // Ownership moves into the entry only after a load that did not throw; Source keeps a raw
    // pointer to it.
    entry.source.pdf = pdf.get();
    entry.source.loaded = true;
    entry.pdf = std::move(pdf);
}

void MergeSourceCache::OpenImage(const std::wstring& path, Entry& entry)
{
    std::string bytes;
    // At least 8 bytes are required, so the signature checks below, up to the 8-byte PNG one,
    // never read past the data.
    if (!ReadWholeFile(path, bytes) || bytes.size() < 8) {
        Report(entry.source, path, SourceFault::Unreadable, "the picture cannot be read");
        return;
    }
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto size = static_cast<pdf_long>(bytes.size());
    std::vector<std::unique_ptr<PdfImage>> images;
    // A picture that cannot be read leaves no object behind.
    auto discard = [&] {
        for (const auto& image : images)
            delete output_.GetObjects().RemoveObject(image->GetObject()->Reference());
    };
    try {
        // The content decides the decoder, whatever the extension says.
        if (data[0] == 0xFF && data[1] == 0xD8) {
            images.push_back(std::make_unique<PdfImage>(&output_));
            images.back()->LoadFromJpegData(data, size);
            // Only a JPEG sets turn, from its EXIF orientation.
            entry.source.turn = JpegExifTurn(bytes);
        } else if (bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
            images.push_back(std::make_unique<PdfImage>(&output_));
            images.back()->LoadFromPngData(data, size);
        } else if (bytes.compare(0, 4, "II*\0", 4) == 0 || bytes.compare(0, 4, "MM\0*", 4) == 0) {
            // Decoded here: PoDoFo's own TIFF reader leaks on damaged files.
            // Every image of the file is a page.
            std::vector<RgbPicture> pages;
            if (!DecodeTiff(bytes, pages)) {
                // images is still empty when TIFF or BMP decoding fails, so there is nothing to
                // discard on these returns.
                Report(entry.source, path, SourceFault::Damaged, "damaged or unsupported TIFF picture");
                return;
            }
            for (const RgbPicture& page : pages) {
                images.push_back(std::make_unique<PdfImage>(&output_));
                SetRgbSamples(*images.back(), page.width, page.height, page.rgb);
            }
        } else if (bytes.compare(0, 2, "BM") == 0) {
            // A BMP picture becomes RGB samples, a palette or grey resolved.
            DecodedImage bmp;
            if (!DecodeBmp(data, bytes.size(), bmp)) {
                Report(entry.source, path, SourceFault::Damaged, "damaged or unsupported BMP picture");
                return;
            }
            // The buffer holds three bytes per pixel, row by row from y 0: a 2 × 2 picture takes
            // 12 bytes, and pixel (1, 0) starts at byte 3.
            std::string rgb(static_cast<std::size_t>(bmp.width) * static_cast<std::size_t>(bmp.height) * 3, '\0');
            std::size_t at = 0;
            for (int y = 0; y < bmp.height; ++y) {
                for (int x = 0; x < bmp.width; ++x, at += 3)
                    ImagePixelColour(bmp, x, y, reinterpret_cast<std::uint8_t*>(&rgb[at]));
            }
            images.push_back(std::make_unique<PdfImage>(&output_));
            SetRgbSamples(*images.back(), bmp.width, bmp.height, rgb);
        } else {
            Report(entry.source, path, SourceFault::Unsupported, "not a JPEG, PNG, TIFF or BMP picture");
            return;
        }
    } catch (const PdfError& e) {
        // Only PdfError is caught. Any images made before the throw are removed from the output
        // again.
        Report(entry.source, ProblemOf(path, e, nullptr));
        discard();
        return;
    }
    // Raw pointers go to the Source, and the owning unique_ptrs go to the entry.
    for (const auto& image : images)
        entry.source.images.push_back(image.get());
    entry.source.loaded = true;
    entry.images = std::move(images);
}

} // namespace filetools
