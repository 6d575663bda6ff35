/*
 * Sets the JFIF pixel density of a JPEG held in memory. Walk scans the marker segments up to the
 * first scan and records the JFIF unit byte's offset, any Adobe transform, and the frame's size,
 * component count and first three component ids; ReadAsYCbCr uses these to decide whether adding a
 * JFIF header keeps the colours. DensityIn rounds the pixels per inch and per centimetre, and
 * SetJpegDensity keeps the nearer one, then overwrites five bytes in place or inserts an 18-byte
 * APP0 segment after the start marker.
 */
#include "wordlib/jpegdensity.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace scrivlet {

namespace {

constexpr double kTwipsPerInch = 1440.0;
constexpr double kTwipsPerCm = 1440.0 / 2.54;
constexpr std::uint8_t kUnitPerInch = 1;
constexpr std::uint8_t kUnitPerCm = 2;

// What the marker walk finds before the first scan.
struct JpegLayout {
    // The body starts 4 bytes after the marker, and 7 more skip the 5-byte identifier and the
    // 2-byte version. A real offset is at least 13, so 0 can mean none.
    std::size_t jfifDensity = 0;   // offset of the JFIF unit byte; 0 without one
    bool adobe = false;
    int adobeTransform = -1;
    int components = 0;
    std::uint32_t width = 0, height = 0;
    std::uint8_t ids[3] = {};
};

std::uint16_t Big16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

bool IsFrameHeader(std::uint8_t m)
{
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

// Walks the segments from the start marker to the first scan, every length
// checked against the bytes there are. False without a frame header.
bool Walk(const std::vector<std::uint8_t>& d, JpegLayout& out)
{
    const std::size_t n = d.size();
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8)
        return false;
    std::size_t i = 2;
    while (i + 1 < n) {
        if (d[i] != 0xFF)
            return false;
        const std::uint8_t m = d[i + 1];
        // A run of 0xFF fill bytes may pad a marker; stepping one byte keeps d[i] at 0xFF.
        if (m == 0xFF) {   // fill byte
            ++i;
            continue;
        }
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {   // no length
            i += 2;
            continue;
        }
        if (m == 0xDA || m == 0xD9)
            break;
        if (i + 4 > n)
            return false;
        const std::size_t len = Big16(&d[i + 2]);
        // The length counts its own two bytes, so a value below 2 is malformed, and the segment
        // must end within the buffer.
        if (len < 2 || i + 2 + len > n)
            return false;
        const std::uint8_t* body = &d[i + 4];
        const std::size_t bodyLen = len - 2;
        // Only the first JFIF segment counts. Its 14 bytes cover the identifier, version, unit,
        // two 2-byte densities and two thumbnail sizes.
        if (m == 0xE0 && bodyLen >= 14 && std::memcmp(body, "JFIF\0", 5) == 0 && !out.jfifDensity)
            out.jfifDensity = i + 4 + 7;
        else if (m == 0xEE && bodyLen >= 12 && std::memcmp(body, "Adobe", 5) == 0) {
            out.adobe = true;
            out.adobeTransform = body[11];
        } else if (IsFrameHeader(m) && bodyLen >= 6 && !out.components) {
            out.height = Big16(body + 1);
            out.width = Big16(body + 3);
            out.components = body[5];
            for (int c = 0; c < 3 && c < out.components && 6 + 3 * c < static_cast<int>(bodyLen); ++c)
                out.ids[c] = body[6 + 3 * c];
        }
        i += 2 + len;
    }
    return out.components > 0 && out.width > 0 && out.height > 0;
}

// A JFIF header would make libjpeg read three channels as YCbCr: it may
// only be added where they are read so already.
bool ReadAsYCbCr(const JpegLayout& j)
{
    if (j.components != 3)
        return true;
    if (j.adobe)
        return j.adobeTransform != 0;
    return !(j.ids[0] == 'R' && j.ids[1] == 'G' && j.ids[2] == 'B');
}

struct Density {
    std::uint8_t unit = kUnitPerInch;
    std::uint16_t x = 1, y = 1;
    double error = 0;   // the larger relative error of the two sides
};

Density DensityIn(std::uint8_t unit, double twipsPerUnit, std::uint32_t w, std::uint32_t h, double widthTwips,
                  double heightTwips)
{
    Density d;
    d.unit = unit;
    // For 600 pixels over 2880 twips: per inch 600*1440/2880 = 300 exactly, per cm 600*566.93/2880
    // = 118.11, rounded to 118 with error 0.0009, so inches win.
    const double exact[2] = {w * twipsPerUnit / widthTwips, h * twipsPerUnit / heightTwips};
    std::uint16_t whole[2];
    d.error = 0;
    for (int k = 0; k < 2; ++k) {
        const double r = std::clamp(std::round(exact[k]), 1.0, 65535.0);
        whole[k] = static_cast<std::uint16_t>(r);
        d.error = std::max(d.error, std::fabs(r - exact[k]) / exact[k]);
    }
    d.x = whole[0];
    d.y = whole[1];
    return d;
}

} // namespace

bool SetJpegDensity(std::vector<std::uint8_t>& jpeg, double widthTwips, double heightTwips)
{
    // The negated comparisons also reject NaN.
    if (!(widthTwips > 0) || !(heightTwips > 0) || !std::isfinite(widthTwips) || !std::isfinite(heightTwips))
        return false;
    JpegLayout j;
    if (!Walk(jpeg, j))
        return false;
    if (!j.jfifDensity && !ReadAsYCbCr(j))
        return false;
    const Density inch = DensityIn(kUnitPerInch, kTwipsPerInch, j.width, j.height, widthTwips, heightTwips);
    const Density cm = DensityIn(kUnitPerCm, kTwipsPerCm, j.width, j.height, widthTwips, heightTwips);
    // On a tie, inches are kept.
    const Density& d = cm.error < inch.error ? cm : inch;
    const std::uint8_t fields[5] = {d.unit, static_cast<std::uint8_t>(d.x >> 8), static_cast<std::uint8_t>(d.x),
                                    static_cast<std::uint8_t>(d.y >> 8), static_cast<std::uint8_t>(d.y)};
    if (j.jfifDensity) {
        std::memcpy(&jpeg[j.jfifDensity], fields, sizeof fields);
        return true;
    }
    // JFIF 1.01, the resolution, no thumbnail.
    std::vector<std::uint8_t> header = {0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01};
    header.insert(header.end(), fields, fields + sizeof fields);
    header.push_back(0);
    header.push_back(0);
    // The segment goes right after the two-byte start marker, with its length 0x10 counting the 16
    // bytes after the marker.
    jpeg.insert(jpeg.begin() + 2, header.begin(), header.end());
    return true;
}

} // namespace scrivlet
