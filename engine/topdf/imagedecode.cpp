// Recognising pictures by their headers, reading JPEG frame headers, and
// handing the other types to their decoders.
#include "engine/topdf/imagedecode.h"

#include "base/byteorder.h"
#include "engine/layout/exiforientation.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// A size read from a header as an int; values that do not fit give 0.
int SideFrom(std::int64_t v)
{
    // Zero, negative and over-int values all become 0, so for example a BMP width of -5 reads as
    // 0.
    return v > 0 && v <= 0x7FFFFFFF ? static_cast<int>(v) : 0;
}

// Reads the signature, then walks chunks to find IHDR. IEND, or running out of bytes first, gives
// IMAGE_UNKNOWN.
ImageType SniffPng(std::size_t size, const std::uint8_t* b, int& width, int& height)
{
    static const std::uint8_t kSignature[8] = {137, 'P', 'N', 'G', 13, 10, 26, 10};
    if (size < 8 || std::memcmp(b, kSignature, 8) != 0)
        return IMAGE_UNKNOWN;
    std::uint64_t pos = 8;
    // Eight bytes are needed for the length and type. pos is 64-bit, so a huge length does not
    // wrap.
    while (pos + 8 <= size) {
        const std::uint32_t len = byteorder::LoadBe32(b + pos);
        const std::uint8_t* type = b + pos + 4;
        if (std::memcmp(type, "IEND", 4) == 0)
            return IMAGE_UNKNOWN;
        if (std::memcmp(type, "IHDR", 4) == 0) {
            // IHDR's width and height are at bytes 8 to 15 of the chunk.
            if (pos + 16 > size)
                return IMAGE_UNKNOWN;
            width = SideFrom(byteorder::LoadBe32(b + pos + 8));
            height = SideFrom(byteorder::LoadBe32(b + pos + 12));
            return IMAGE_PNG;
        }
        // Skips the length, type, data and CRC of the chunk: len + 12 bytes.
        pos += std::uint64_t(len) + 12;
    }
    return IMAGE_UNKNOWN;
}

// The info-header size at offset 14 picks the layout. A 12-byte header has unsigned 16-bit sizes
// at 18 and 20, and others have signed 32-bit sizes at 18 and 22.
ImageType SniffBmp(std::size_t size, const std::uint8_t* b, int& width, int& height)
{
    if (size < 26 || b[0] != 'B' || b[1] != 'M')
        return IMAGE_UNKNOWN;
    const std::uint32_t headerSize = byteorder::LoadLe32(b + 14);
    if (headerSize == 12) {   // the old OS/2 header: 16-bit sizes
        width = static_cast<int>(byteorder::LoadLe16(b + 18));
        height = static_cast<int>(byteorder::LoadLe16(b + 20));
    } else {
        const auto w = static_cast<std::int32_t>(byteorder::LoadLe32(b + 18));
        const auto h = static_cast<std::int32_t>(byteorder::LoadLe32(b + 22));
        width = SideFrom(w);
        // The absolute value is taken in 64 bits, so a height of INT32_MIN does not overflow.
        height = SideFrom(std::llabs(static_cast<long long>(h)));   // negative: top row first
    }
    return IMAGE_BMP;
}

} // namespace

bool ImageSizeAllowed(std::int64_t width, std::int64_t height)
{
    // Both sides are checked against kMaxImageSide before their product is computed, thanks to
    // short-circuit order.
    return width >= 1 && height >= 1 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= kMaxImagePixels;
}

// Walks the segments after SOI until the first baseline, extended or progressive frame header. It
// fails on end of image, a scan, another frame type, or bytes that run out.
bool ReadJpegFrame(const std::uint8_t* b, std::size_t size, JpegFrame& frame)
{
    frame = JpegFrame{};
    if (size < 4 || b[0] != 0xFF || b[1] != 0xD8 || b[2] != 0xFF)
        return false;
    std::uint64_t pos = 2;
    // Four bytes are needed for the marker and its length.
    while (pos + 4 <= size) {
        if (b[pos] != 0xFF)
            return false;
        const std::uint8_t marker = b[pos + 1];
        if (marker == 0xFF) {   // fill byte before a marker
            ++pos;
            continue;
        }
        // SOI, TEM and RST0 to RST7 stand alone and carry no length.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2;   // markers without a segment
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA)   // image end or scan before any frame
            return false;
        // The length counts its own two bytes, so any value below 2 is corrupt.
        const unsigned len = byteorder::LoadBe16(b + pos + 2);
        if (len < 2)
            return false;
        // An APP14 segment starting with "Adobe" marks Adobe-written data.
        if (marker == 0xEE && len >= 12 && pos + 9 <= size && std::memcmp(b + pos + 4, "Adobe", 5) == 0)
            frame.adobe = true;
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            if (len < 8 || pos + 10 > size)
                return false;
            // After the length come the precision at +4, then the height, width and component
            // count.
            frame.height = static_cast<int>(byteorder::LoadBe16(b + pos + 5));
            frame.width = static_cast<int>(byteorder::LoadBe16(b + pos + 7));
            frame.components = b[pos + 9];
            return frame.width > 0 && frame.height > 0 &&
                   (frame.components == 1 || frame.components == 3 || frame.components == 4);
        }
        // C4, C8 and CC are table markers, not frames, so they are skipped like other segments.
        if (marker >= 0xC3 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return false;   // lossless, hierarchical or arithmetic-coded frames
        // Moves past the marker's two bytes plus the segment length.
        pos += 2 + std::uint64_t(len);
    }
    return false;
}

ImageType sniffImageType(std::size_t size, const std::uint8_t* b, int& width, int& height)
{
    width = 0;
    height = 0;
    if (!b)
        return IMAGE_UNKNOWN;
    ImageType type = IMAGE_UNKNOWN;
    // "GIF8?a" covers 87a and 89a. The logical screen size is little-endian at offsets 6 and 8.
    if (size >= 10 && b[0] == 'G' && b[1] == 'I' && b[2] == 'F' && b[5] == 'a') {
        width = static_cast<int>(byteorder::LoadLe16(b + 6));
        height = static_cast<int>(byteorder::LoadLe16(b + 8));
        type = IMAGE_GIF;
    } else if (size >= 2 && b[0] == 'B' && b[1] == 'M') {
        type = SniffBmp(size, b, width, height);
    } else if (size >= 4 && b[0] == 137 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G') {
        type = SniffPng(size, b, width, height);
    } else if (size >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) {
        JpegFrame frame;
        if (ReadJpegFrame(b, size, frame)) {
            width = frame.width;
            height = frame.height;
            type = IMAGE_JPEG;
        }
    }
    // Sizes from a header that failed are cleared, so a caller never sees them.
    if (type == IMAGE_UNKNOWN) {
        width = 0;
        height = 0;
    }
    return type;
}

bool decodeImagePixels(ImageType type, const std::uint8_t* bytes, std::size_t size,
                       DecodedImage& out)
{
    out = DecodedImage{};
    if (!bytes)
        return false;
    bool ok = false;
    switch (type) {
    case IMAGE_GIF:
        ok = DecodeGif(bytes, size, out);
        break;
    case IMAGE_PNG:
        ok = DecodePng(bytes, size, out);
        break;
    case IMAGE_BMP:
        ok = DecodeBmp(bytes, size, out);
        break;
    // JPEG data is not decoded: samples hold the whole file as it is, with the header's size,
    // component count and EXIF orientation.
    case IMAGE_JPEG: {
        JpegFrame frame;
        if (ReadJpegFrame(bytes, size, frame)) {
            out.width = frame.width;
            out.height = frame.height;
            out.components = frame.components;
            // Four components with an Adobe marker are recorded as inverted CMYK.
            out.invertedCmyk = frame.components == 4 && frame.adobe;
            out.orientation = JpegExifOrientation(std::string_view(reinterpret_cast<const char*>(bytes), size));
            out.samples.assign(bytes, bytes + size);
            ok = true;
        }
        break;
    }
    default:
        break;
    }
    if (!ok) {
        // Any failure leaves out empty, with no partial decode.
        out = DecodedImage{};
        return false;
    }
    out.type = type;
    return true;
}

void ImagePixelColour(const DecodedImage& image, int x, int y, std::uint8_t rgb[3])
{
    if (image.type == IMAGE_JPEG || image.width < 1 || image.height < 1 || image.components < 1) {
        // JPEG pixels are never decoded here: a neutral blue-grey stands in.
        rgb[0] = 76;
        rgb[1] = 93;
        rgb[2] = 109;
        return;
    }
    // Coordinates outside the image are clamped to the nearest edge pixel.
    x = std::clamp(x, 0, image.width - 1);
    y = std::clamp(y, 0, image.height - 1);
    // Samples are row-major and tightly packed; with width 10 and 3 components, pixel (4, 2)
    // starts at (2 × 10 + 4) × 3 = 72.
    const std::size_t at = (std::size_t(y) * std::size_t(image.width) + std::size_t(x)) *
                           std::size_t(image.components);
    // Samples too short for the pixel give white.
    if (at + std::size_t(image.components) > image.samples.size()) {
        rgb[0] = rgb[1] = rgb[2] = 255;
        return;
    }
    const std::uint8_t* p = image.samples.data() + at;
    if (image.indexed()) {
        // Palette entries are 3 bytes each, and an index past the palette gives black.
        const std::size_t entry = std::size_t(p[0]) * 3;
        for (int c = 0; c < 3; ++c)
            rgb[c] = entry + 2 < image.palette.size() ? image.palette[entry + std::size_t(c)] : 0;
    } else if (image.components < 3) {
        // One or two components: the first component is repeated as grey.
        rgb[0] = rgb[1] = rgb[2] = p[0];
    } else {
        rgb[0] = p[0];
        rgb[1] = p[1];
        rgb[2] = p[2];
    }
}
