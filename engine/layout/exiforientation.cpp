/*
 * Finds a JPEG's Exif Orientation by walking its marker segments from the start-of-image marker to
 * the first APP1 segment that opens with "Exif" and two zero bytes. Inside that segment it reads
 * the TIFF structure: the byte order mark, the magic 42, the first IFD's entry count, then 12-byte
 * entries until tag 0x0112. Every read goes through Reader, which refuses any offset past its
 * bytes, so a damaged file ends in the default 1. JpegExifTurn maps the result to a clockwise
 * turn.
 */
#include "engine/layout/exiforientation.h"

#include "base/byteorder.h"

#include <cstdint>

namespace {

constexpr unsigned kOrientationTag = 0x0112;
constexpr unsigned kShortType = 3;

// Reads unsigned big- or little-endian numbers inside one range of bytes;
// a read past its end gives false.
struct Reader {
    std::string_view bytes;
    bool bigEndian = true;

    bool Number(std::size_t at, int size, std::uint32_t& out) const
    {
        return byteorder::Read(bytes, at, size, bigEndian ? byteorder::Endian::Big : byteorder::Endian::Little, out);
    }
};

// The Orientation value of an Exif TIFF structure, 0 without one.
unsigned OrientationOf(std::string_view tiff)
{
    Reader r{tiff};
    if (tiff.substr(0, 2) == "II")
        r.bigEndian = false;
    else if (tiff.substr(0, 2) != "MM")
        return 0;
    std::uint32_t magic = 0, ifd = 0, count = 0;
    // The IFD offset counts from the "II"/"MM" mark, so it indexes tiff directly; an offset of 8
    // puts the count at bytes 8 and 9 and the first entry at 10.
    if (!r.Number(2, 2, magic) || magic != 42 || !r.Number(4, 4, ifd) || !r.Number(ifd, 2, count))
        return 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = ifd + 2 + static_cast<std::size_t>(i) * 12;
        std::uint32_t tag = 0, type = 0, value = 0;
        if (!r.Number(entry, 2, tag) || !r.Number(entry + 2, 2, type))
            return 0;
        if (tag == kOrientationTag)
            return type == kShortType && r.Number(entry + 8, 2, value) ? value : 0;
    }
    return 0;
}

} // namespace

int JpegExifOrientation(std::string_view jpeg)
{
    if (jpeg.size() < 4 || static_cast<unsigned char>(jpeg[0]) != 0xFF ||
        static_cast<unsigned char>(jpeg[1]) != 0xD8)
        return 1;
    const Reader r{jpeg};
    std::size_t at = 2;
    // Marker segments up to the start of the scan; Exif lives in APP1.
    for (;;) {
        std::uint32_t marker = 0, length = 0;
        if (!r.Number(at, 2, marker) || (marker >> 8) != 0xFF || marker == 0xFFD9 || marker == 0xFFDA ||
            !r.Number(at + 2, 2, length) || length < 2)
            return 1;
        const std::string_view body = jpeg.substr(at + 4, length - 2);
        if (marker == 0xFFE1 && body.substr(0, 6) == std::string_view("Exif\0\0", 6)) {
            const unsigned orientation = OrientationOf(body.substr(6));
            return orientation >= 1 && orientation <= 8 ? static_cast<int>(orientation) : 1;
        }
        // The length counts its own two bytes but not the marker's, so a length of 16 moves at on
        // by 18 bytes to the next marker.
        at += 2 + length;
    }
}

int JpegExifTurn(std::string_view jpeg)
{
    switch (JpegExifOrientation(jpeg)) {
    case 3:
    case 4:
        return 180;
    case 5:
    case 6:
        return 90;
    case 7:
    case 8:
        return 270;
    default:
        return 0;
    }
}
