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

// A skipped source is named in the library's log (standard error).
void Report(const std::wstring& path, const char* what)
{
    PdfError::LogMessage(eLogSeverity_Warning, "Source skipped: %s: %s\n",
                         utf8::FromWide(path).c_str(), what);
}

// An image XObject of 8-bit RGB samples, Flate-compressed.
void SetRgbSamples(PdfImage& image, int width, int height, const std::string& rgb)
{
    image.SetImageColorSpace(ePdfColorSpace_DeviceRGB);
    PdfMemoryInputStream in(rgb.data(), static_cast<pdf_long>(rgb.size()));
    image.SetImageData(static_cast<unsigned>(width), static_cast<unsigned>(height), 8, &in,
                       TVecFilters{ePdfFilter_FlateDecode});
}

} // namespace

SourceType ClassifySource(const std::wstring& path)
{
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
    Entry& entry = entries_[path];
    if (!entry.opened) {
        entry.opened = true;
        entry.source.type = ClassifySource(path);
        if (entry.source.type == SOURCE_PDF)
            OpenPdf(path, entry, password);
        else if (entry.source.type == SOURCE_IMAGE)
            OpenImage(path, entry);
    }
    return entry.source;
}

void MergeSourceCache::OpenPdf(const std::wstring& path, Entry& entry, const char* password)
{
    auto pdf = std::make_unique<PdfSource>();
    try {
        pdf->Load(path, password, cancel_);
    } catch (const PdfError& e) {
        Report(path, e.GetError() == ePdfError_InvalidPassword ? "wrong or missing password"
                                                               : PdfError::ErrorName(e.GetError()));
        return;
    }
    entry.source.pdf = pdf.get();
    entry.source.loaded = true;
    entry.pdf = std::move(pdf);
}

void MergeSourceCache::OpenImage(const std::wstring& path, Entry& entry)
{
    std::string bytes;
    if (!ReadWholeFile(path, bytes) || bytes.size() < 8) {
        Report(path, "cannot read the picture");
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
            entry.source.turn = JpegExifTurn(bytes);
        } else if (bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
            images.push_back(std::make_unique<PdfImage>(&output_));
            images.back()->LoadFromPngData(data, size);
        } else if (bytes.compare(0, 4, "II*\0", 4) == 0 || bytes.compare(0, 4, "MM\0*", 4) == 0) {
            // Decoded here: PoDoFo's own TIFF reader leaks on damaged files.
            // Every image of the file is a page.
            std::vector<RgbPicture> pages;
            if (!DecodeTiff(bytes, pages)) {
                Report(path, "damaged or unsupported TIFF picture");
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
                Report(path, "damaged or unsupported BMP picture");
                return;
            }
            std::string rgb(static_cast<std::size_t>(bmp.width) * static_cast<std::size_t>(bmp.height) * 3, '\0');
            std::size_t at = 0;
            for (int y = 0; y < bmp.height; ++y) {
                for (int x = 0; x < bmp.width; ++x, at += 3)
                    ImagePixelColour(bmp, x, y, reinterpret_cast<std::uint8_t*>(&rgb[at]));
            }
            images.push_back(std::make_unique<PdfImage>(&output_));
            SetRgbSamples(*images.back(), bmp.width, bmp.height, rgb);
        } else {
            Report(path, "not a JPEG, PNG, TIFF or BMP picture");
            return;
        }
    } catch (const PdfError& e) {
        Report(path, PdfError::ErrorName(e.GetError()));
        discard();
        return;
    }
    for (const auto& image : images)
        entry.source.images.push_back(image.get());
    entry.source.loaded = true;
    entry.images = std::move(images);
}

} // namespace filetools
