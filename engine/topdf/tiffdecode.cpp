/*
 * Decodes a TIFF held in memory into RGB pages. DecodeTiff opens the bytes with libtiff through
 * callbacks that read from a MemoryFile cursor and silence every error and warning. It then walks
 * the directory chain, calling ReadImage once per page. A pixel budget starting at kMaxTiffPixels
 * shrinks with each page, and decoding stops at the first page that fails or exceeds what remains.
 * IsTiff checks only the four-byte header.
 */
#include "engine/topdf/tiffdecode.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// libtiff reads through these from a buffer in memory.
struct MemoryFile {
    std::string_view data;
    std::uint64_t pos = 0;
};

tmsize_t Read(thandle_t h, void* buf, tmsize_t size)
{
    auto* f = static_cast<MemoryFile*>(h);
    if (size <= 0 || f->pos >= f->data.size())
        return 0;
    // Clamps the request to the bytes left, so a 4096-byte read with 10 bytes remaining copies 10.
    const auto n = std::min<std::uint64_t>(static_cast<std::uint64_t>(size), f->data.size() - f->pos);
    std::memcpy(buf, f->data.data() + f->pos, n);
    f->pos += n;
    return static_cast<tmsize_t>(n);
}

// The file is opened read-only, so writes report zero bytes.
tmsize_t Write(thandle_t, void*, tmsize_t)
{
    return 0;
}

toff_t Seek(thandle_t h, toff_t off, int whence)
{
    auto* f = static_cast<MemoryFile*>(h);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = f->pos;
    else if (whence == SEEK_END)
        base = f->data.size();
    // The position is not bounded here; a seek past the end only makes later reads return 0.
    f->pos = base + off;
    return f->pos;
}

int Close(thandle_t)
{
    return 0;
}

toff_t Size(thandle_t h)
{
    return static_cast<MemoryFile*>(h)->data.size();
}

int Quiet(TIFF*, void*, const char*, const char*, va_list)
{
    return 1; // handled: nothing printed
}

} // namespace

namespace {

// The current image of `tif`; false when it cannot be read whole or has more
// than `budget` pixels.
bool ReadImage(TIFF* tif, long long budget, RgbPicture& out)
{
    std::uint32_t w = 0, h = 0;
    if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) != 1 || TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h) != 1 ||
        w == 0 || h == 0 || static_cast<long long>(w) * h > budget)
        return false;
    // The pixel check above runs before this allocation of one 32-bit word per pixel.
    std::vector<std::uint32_t> raster(static_cast<std::size_t>(w) * h);
    if (TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0) != 1)
        return false;
    // libtiff gives premultiplied alpha: over white, each channel gains the
    // part the alpha leaves uncovered.
    out.rgb.resize(raster.size() * 3);
    for (std::size_t i = 0; i < raster.size(); ++i) {
        const std::uint32_t p = raster[i];
        // For example, R=100 with A=128 leaves 127 uncovered, giving 227; a fully transparent
        // pixel becomes white.
        const unsigned uncovered = 255 - TIFFGetA(p);
        out.rgb[3 * i] = static_cast<char>(std::min(255u, TIFFGetR(p) + uncovered));
        out.rgb[3 * i + 1] = static_cast<char>(std::min(255u, TIFFGetG(p) + uncovered));
        out.rgb[3 * i + 2] = static_cast<char>(std::min(255u, TIFFGetB(p) + uncovered));
    }
    out.width = static_cast<int>(w);
    out.height = static_cast<int>(h);
    return true;
}

} // namespace

bool IsTiff(std::string_view bytes)
{
    if (bytes.size() < 4)
        return false;
    const std::string_view head = bytes.substr(0, 4);
    // These are the little- and big-endian markers for classic TIFF (42) and BigTIFF (43).
    return head == std::string_view("II*\0", 4) || head == std::string_view("MM\0*", 4) ||
           head == std::string_view("II+\0", 4) || head == std::string_view("MM\0+", 4);
}

bool DecodeTiff(std::string_view bytes, std::vector<RgbPicture>& pages, int* images)
{
    pages.clear();
    if (images)
        *images = 0;
    MemoryFile file{bytes};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return false;
    TIFFOpenOptionsSetErrorHandlerExtR(options, Quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, Quiet, nullptr);
    // Allows four bytes per pixel of the budget, which matches the size of the RGBA raster.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxTiffPixels * 4);
    TIFF* tif = TIFFClientOpenExt("picture", "rm", &file, Read, Write, Seek, Close, Size, nullptr,
                                  nullptr, options);
    TIFFOpenOptionsFree(options);
    if (!tif)
        return false;
    if (images)
        *images = static_cast<int>(std::min<tdir_t>(TIFFNumberOfDirectories(tif), 1 << 20));
    // libtiff stops at a directory chain that loops.
    long long budget = kMaxTiffPixels;
    do {
        RgbPicture page;
        if (!ReadImage(tif, budget, page))
            break;
        // For example, a budget of 1000 with a 600-pixel first page leaves 400, so a 500-pixel
        // second page ends the loop.
        budget -= static_cast<long long>(page.width) * page.height;
        pages.push_back(std::move(page));
    } while (TIFFReadDirectory(tif) == 1);
    TIFFClose(tif);
    // Returns true if at least one page was decoded, even when a later page failed.
    return !pages.empty();
}
