// JPEG files through libjpeg(-turbo), and the one way the parser writes a
// file: complete before it gets its final name (an unnamed file linked in,
// or a temporary name beside the target renamed into place), so that a
// failed write never leaves a partial file under the final name.
#include "internal.h"
#include "parser/write_failures.h"
#include "base/atomicfile.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

extern "C" {
#include <jpeglib.h>
#include <jerror.h>
}

namespace parser_detail {
namespace {

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

extern "C" void OnJpegError(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

extern "C" void OnJpegMessage(j_common_ptr, int) {}

// Hands grey samples (one channel) to the encoder of a colour JPEG as its
// planes, without the conversion from RGB: brightness the grey values, both
// colour planes their middle value, which is what the encoder makes of an
// RGB pixel whose three values are equal. The encoder's own steps are done
// as it would do them: the brightness plane is widened to whole blocks by
// repeating each row's last value, and the last rows of the picture are
// repeated to fill the last row of blocks. Plain frame (see EncodeToMemory);
// the rows come from the encoder's pool.
void WriteGreyPlanes(jpeg_compress_struct* cinfo, const unsigned char* samples, int w, int h,
                     std::ptrdiff_t stride)
{
    const int rowsPerCall = cinfo->max_v_samp_factor * DCTSIZE;
    JSAMPARRAY planes[MAX_COMPONENTS];
    for (int c = 0; c < cinfo->num_components; ++c) {
        const jpeg_component_info& comp = cinfo->comp_info[c];
        const JDIMENSION width = comp.width_in_blocks * DCTSIZE;
        const int rows = comp.v_samp_factor * DCTSIZE;
        planes[c] = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                width, static_cast<JDIMENSION>(rows));
        if (c > 0)
            for (int r = 0; r < rows; ++r)
                std::memset(planes[c][r], 128, width);
    }
    const JDIMENSION lumaWidth = cinfo->comp_info[0].width_in_blocks * DCTSIZE;
    const int lumaRows = cinfo->comp_info[0].v_samp_factor * DCTSIZE;
    while (cinfo->next_scanline < cinfo->image_height) {
        const int top = static_cast<int>(cinfo->next_scanline);
        for (int r = 0; r < lumaRows; ++r) {
            const unsigned char* src = samples + stride * std::min(top + r, h - 1);
            JSAMPROW dst = planes[0][r];
            std::memcpy(dst, src, static_cast<std::size_t>(w));
            std::memset(dst + w, src[w - 1], lumaWidth - static_cast<JDIMENSION>(w));
        }
        jpeg_write_raw_data(cinfo, planes, static_cast<JDIMENSION>(rowsPerCall));
    }
}

} // namespace

struct JpegBufferAccess {
    // libjpeg's destination over a JpegBuffer: it starts at the buffer's
    // beginning and grows the buffer as the encoder fills it.
    struct Destination {
        jpeg_destination_mgr pub;
        JpegBuffer* buffer;
    };

    // The first size of a buffer: a page at 96 dpi takes 40-200 KB.
    static constexpr std::size_t kFirstSize = std::size_t{64} << 10;

    static void Init(j_compress_ptr cinfo)
    {
        auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
        JpegBuffer& b = *dest->buffer;
        if (!b.data_) {
            b.data_ = static_cast<unsigned char*>(std::malloc(kFirstSize));
            if (!b.data_)
                ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
            b.capacity_ = kFirstSize;
        }
        b.used_ = 0;
        dest->pub.next_output_byte = b.data_;
        dest->pub.free_in_buffer = b.capacity_;
    }

    static boolean Grow(j_compress_ptr cinfo)
    {
        auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
        JpegBuffer& b = *dest->buffer;
        // Called when the buffer is full.
        void* grown = std::realloc(b.data_, b.capacity_ * 2);
        if (!grown)
            ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
        b.data_ = static_cast<unsigned char*>(grown);
        dest->pub.next_output_byte = b.data_ + b.capacity_;
        dest->pub.free_in_buffer = b.capacity_;
        b.capacity_ *= 2;
        return TRUE;
    }

    static void Term(j_compress_ptr cinfo)
    {
        auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
        JpegBuffer& b = *dest->buffer;
        b.used_ = b.capacity_ - dest->pub.free_in_buffer;
    }

    // Makes the destination of cinfo `dest`, over `buffer`.
    static void Use(j_compress_ptr cinfo, Destination& dest, JpegBuffer& buffer)
    {
        dest.pub.init_destination = &Init;
        dest.pub.empty_output_buffer = &Grow;
        dest.pub.term_destination = &Term;
        dest.buffer = &buffer;
        cinfo->dest = &dest.pub;
    }

    static const unsigned char* Data(const JpegBuffer& b) { return b.data_; }
    static std::size_t Used(const JpegBuffer& b) { return b.used_; }
};

namespace {

// Plain C-style frame: libjpeg's errors arrive by longjmp, so nothing here
// has a destructor. Returns 1 on success; the encoded bytes are in `out`.
// With greyAsColour, grey samples (n 1) make a colour JPEG: the same file
// as their RGB pixels would.
int EncodeToMemory(JpegBuffer& out, const unsigned char* samples, int w, int h, int n,
                   std::ptrdiff_t stride, int quality, int dpi, bool greyAsColour = false)
{
    const bool planes = greyAsColour && n == 1;
    jpeg_compress_struct cinfo;
    JpegError err;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = OnJpegError;
    err.mgr.emit_message = OnJpegMessage;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return 0;
    }
    jpeg_create_compress(&cinfo);
    JpegBufferAccess::Destination dest;
    JpegBufferAccess::Use(&cinfo, dest, out);
    cinfo.image_width = static_cast<JDIMENSION>(w);
    cinfo.image_height = static_cast<JDIMENSION>(h);
    cinfo.input_components = planes ? 3 : n;
    cinfo.in_color_space = n == 1 && !planes ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (dpi > 0 && dpi < 65536) {
        cinfo.density_unit = 1;
        cinfo.X_density = static_cast<UINT16>(dpi);
        cinfo.Y_density = static_cast<UINT16>(dpi);
    }
    if (planes) {
        cinfo.raw_data_in = TRUE;
        jpeg_start_compress(&cinfo, TRUE);
        WriteGreyPlanes(&cinfo, samples, w, h, stride);
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        return 1;
    }
    jpeg_start_compress(&cinfo, TRUE);
    JSAMPROW rows[16];
    while (cinfo.next_scanline < cinfo.image_height) {
        JDIMENSION count = 0;
        for (; count < 16 && cinfo.next_scanline + count < cinfo.image_height; ++count)
            rows[count] = const_cast<JSAMPROW>(samples + stride * (cinfo.next_scanline + count));
        jpeg_write_scanlines(&cinfo, rows, count);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return 1;
}

// Writes `data` into an unnamed file (O_TMPFILE) in the folder of `path`
// and links it in under that name, or under a temporary name renamed over
// a file already there. False, leaving nothing, when the file system has no
// unnamed files, /proc is missing or a step fails: the caller then writes
// the file the ordinary way.
bool WriteUnnamedThenLink(const std::string& path, const unsigned char* data, std::size_t size)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0             ? std::string("/")
                                                        : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, data, size);
    if (ok) {
        // An unnamed file is named through its descriptor's link in /proc
        // (linkat with AT_EMPTY_PATH would need a privilege).
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        ok = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
        if (!ok && errno == EEXIST) {
            // Replacing a file: linked in beside it, then renamed over it.
            for (int attempt = 0; !ok && attempt < 100; ++attempt) {
                const std::string temp = TemporaryNameBeside(path);
                if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) != 0) {
                    if (errno == EEXIST)
                        continue;
                    break;
                }
                ok = std::rename(temp.c_str(), path.c_str()) == 0;
                if (!ok) {
                    ::unlink(temp.c_str());
                    break;
                }
            }
        }
    }
    ::close(fd);
    return ok;
}

} // namespace

bool WriteJpeg(JpegBuffer& buffer, const std::string& path, const unsigned char* samples, int w,
               int h, int n, std::ptrdiff_t stride, int quality, int dpi, bool greyAsColour)
{
    if (path.empty() || !samples || w <= 0 || h <= 0 || (n != 1 && n != 3) ||
        w > JPEG_MAX_DIMENSION || h > JPEG_MAX_DIMENSION)
        return false;
    return EncodeToMemory(buffer, samples, w, h, n, stride, quality, dpi, greyAsColour) &&
           WriteFileBytes(path, JpegBufferAccess::Data(buffer), JpegBufferAccess::Used(buffer));
}

bool WriteJpeg(const std::string& path, const unsigned char* samples, int w, int h, int n,
               std::ptrdiff_t stride, int quality, int dpi, bool greyAsColour)
{
    JpegBuffer buffer;
    return WriteJpeg(buffer, path, samples, w, h, n, stride, quality, dpi, greyAsColour);
}

bool WriteFileBytes(const std::string& path, const unsigned char* data, std::size_t size)
{
    if (path.empty() || path.back() == '/' || (!data && size > 0))
        return false;
    // First as an unnamed file in the target's folder, given its name once
    // it is complete. Making a named file holds the folder's lock while the
    // file system finds a free inode, which on a busy ext4 takes long
    // enough that threads writing pictures into one folder queue up behind
    // each other; an unnamed file is made without that lock, and naming it
    // takes the lock only briefly.
    if (WriteUnnamedThenLink(path, data, size))
        return true;
    // A file that cannot be written is noted, so that the job fails the
    // item that lost it.
    int error = 0;
    const bool ok = WriteAtomically(path, [&](int fd) { return WriteAll(fd, data, size); }, 0666, error);
    if (!ok && error >= 0)
        write_failures::Note(path, error);
    return ok;
}

namespace {

// The samples of a pixmap that a JPEG can hold (grey or RGB, no alpha).
struct JpegSamples {
    const unsigned char* samples = nullptr;
    int w = 0, h = 0, n = 0;
    std::ptrdiff_t stride = 0;
};

bool PixmapSamples(fz_context* ctx, fz_pixmap* pix, JpegSamples& out)
{
    if (!pix)
        return false;
    out.n = fz_pixmap_components(ctx, pix);
    if (fz_pixmap_alpha(ctx, pix) || (out.n != 1 && out.n != 3))
        return false;
    out.samples = fz_pixmap_samples(ctx, pix);
    out.w = fz_pixmap_width(ctx, pix);
    out.h = fz_pixmap_height(ctx, pix);
    out.stride = fz_pixmap_stride(ctx, pix);
    return true;
}

} // namespace

bool WritePixmapJpeg(fz_context* ctx, fz_pixmap* pix, const std::string& path, int quality, int dpi,
                     bool greyAsColour, JpegBuffer* buffer)
{
    JpegSamples s;
    JpegBuffer own;
    return PixmapSamples(ctx, pix, s) && WriteJpeg(buffer ? *buffer : own, path, s.samples, s.w, s.h,
                                                   s.n, s.stride, quality, dpi, greyAsColour);
}

bool EncodePixmapJpeg(fz_context* ctx, fz_pixmap* pix, int quality, int dpi, JpegBuffer& buffer,
                      std::string& out, bool greyAsColour)
{
    out.clear();
    JpegSamples s;
    if (!PixmapSamples(ctx, pix, s) || s.w <= 0 || s.h <= 0 || s.w > JPEG_MAX_DIMENSION ||
        s.h > JPEG_MAX_DIMENSION)
        return false;
    if (EncodeToMemory(buffer, s.samples, s.w, s.h, s.n, s.stride, quality, dpi, greyAsColour))
        out.assign(reinterpret_cast<const char*>(JpegBufferAccess::Data(buffer)),
                   JpegBufferAccess::Used(buffer));
    return !out.empty();
}

} // namespace parser_detail
