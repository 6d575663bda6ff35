#include "app/filetools/zlibutil.h"

#include "engine/layout/fileutil.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace filetools {

InflateResult Inflate(std::string_view in, std::string& out, std::size_t maxOut)
{
    InflateResult result;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return result;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    std::size_t inLeft = in.size();
    std::size_t produced = 0;
    char buf[16384];
    for (;;) {
        if (zs.avail_in == 0 && inLeft > 0) {
            const std::size_t n = std::min<std::size_t>(inLeft, UINT_MAX);
            zs.avail_in = static_cast<uInt>(n);
            inLeft -= n;
        }
        const std::size_t room = std::min(sizeof buf, maxOut - produced);
        if (room == 0) {
            result.truncated = true;
            break;
        }
        zs.next_out = reinterpret_cast<Bytef*>(buf);
        zs.avail_out = static_cast<uInt>(room);
        const int rc = inflate(&zs, Z_NO_FLUSH);
        const std::size_t got = room - zs.avail_out;
        out.append(buf, got);
        produced += got;
        if (rc == Z_STREAM_END) {
            result.complete = true;
            break;
        }
        if (rc != Z_OK || (got == 0 && zs.avail_in == 0 && inLeft == 0))
            break;
    }
    inflateEnd(&zs);
    return result;
}

bool Deflate(std::string_view in, std::string& out)
{
    uLongf size = compressBound(static_cast<uLong>(in.size()));
    out.resize(size);
    const int rc = compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                             reinterpret_cast<const Bytef*>(in.data()), static_cast<uLong>(in.size()),
                             Z_BEST_SPEED);
    if (rc != Z_OK) {
        out.clear();
        return false;
    }
    out.resize(size);
    return true;
}

struct DeflateWriter::State {
    z_stream zs{};
    char buf[65536];
};

DeflateWriter::DeflateWriter(Sink sink, int level)
    : state_(std::make_unique<State>()), sink_(std::move(sink)), level_(level)
{
    ok_ = sink_ && deflateInit(&state_->zs, level) == Z_OK;
    if (!ok_)
        state_.reset();
}

DeflateWriter::~DeflateWriter()
{
    if (state_)
        deflateEnd(&state_->zs);
}

bool DeflateWriter::Pump(int flush)
{
    z_stream& zs = state_->zs;
    for (;;) {
        zs.next_out = reinterpret_cast<Bytef*>(state_->buf);
        zs.avail_out = sizeof state_->buf;
        const int rc = deflate(&zs, flush);
        if (rc == Z_STREAM_ERROR)
            return ok_ = false;
        const std::size_t made = sizeof state_->buf - zs.avail_out;
        if (made > 0 && !sink_(state_->buf, made))
            return ok_ = false;
        if (flush == Z_FINISH ? rc == Z_STREAM_END : zs.avail_out != 0)
            return true;
    }
}

bool DeflateWriter::Write(std::string_view data)
{
    while (ok_ && !data.empty()) {
        const std::size_t n = std::min<std::size_t>(data.size(), UINT_MAX);
        state_->zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        state_->zs.avail_in = static_cast<uInt>(n);
        if (!Pump(Z_NO_FLUSH))
            return false;
        data.remove_prefix(n);
    }
    return ok_;
}

bool DeflateWriter::SetLevel(int level)
{
    // What came before is compressed at the old level and handed on first,
    // so that zlib has nothing left to compress when the level changes.
    if (!ok_ || !Pump(Z_BLOCK))
        return false;
    z_stream& zs = state_->zs;
    zs.next_out = reinterpret_cast<Bytef*>(state_->buf);
    zs.avail_out = sizeof state_->buf;
    const int rc = deflateParams(&zs, level, Z_DEFAULT_STRATEGY);
    const std::size_t made = sizeof state_->buf - zs.avail_out;
    if (rc != Z_OK || (made > 0 && !sink_(state_->buf, made)))
        return ok_ = false;
    return true;
}

bool DeflateWriter::WriteStored(std::string_view data)
{
    if (level_ == 0 || data.empty())
        return Write(data);
    return SetLevel(0) && Write(data) && SetLevel(level_);
}

bool DeflateWriter::Finish()
{
    if (!ok_)
        return false;
    state_->zs.avail_in = 0;
    const bool done = Pump(Z_FINISH);
    ok_ = false; // the stream is over
    return done;
}

bool DeflatePiece(std::string_view in, int level, DeflatedPiece& out)
{
    out = DeflatedPiece();
    z_stream zs{};
    // Raw deflate: the pieces share one zlib header and check value.
    if (deflateInit2(&zs, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    bool ok = true;
    out.bytes.reserve(deflateBound(&zs, static_cast<uLong>(std::min<std::size_t>(in.size(), ULONG_MAX))) + 8);
    std::string_view left = in;
    char buf[65536];
    // A sync flush ends the piece on a whole byte without ending the stream.
    for (;;) {
        const std::size_t n = std::min<std::size_t>(left.size(), UINT_MAX);
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(left.data()));
        zs.avail_in = static_cast<uInt>(n);
        left.remove_prefix(n);
        const int flush = left.empty() ? Z_SYNC_FLUSH : Z_NO_FLUSH;
        do {
            zs.next_out = reinterpret_cast<Bytef*>(buf);
            zs.avail_out = sizeof buf;
            if (deflate(&zs, flush) == Z_STREAM_ERROR) {
                ok = false;
                break;
            }
            out.bytes.append(buf, sizeof buf - zs.avail_out);
        } while (zs.avail_out == 0);
        if (!ok || left.empty())
            break;
    }
    deflateEnd(&zs);
    if (!ok) {
        out = DeflatedPiece();
        return false;
    }
    out.length = in.size();
    out.adler = adler32_z(1, reinterpret_cast<const Bytef*>(in.data()), in.size());
    return true;
}

DeflatedPieceWriter::DeflatedPieceWriter(int fd) : fd_(fd)
{
    // CMF: deflate with a 32 KB window; FLG: the fastest level, no
    // dictionary, the check bits that make the pair a multiple of 31.
    static const unsigned char header[2] = {0x78, 0x01};
    ok_ = fd >= 0 && WriteAll(fd, header, sizeof header);
}

bool DeflatedPieceWriter::Add(const DeflatedPiece& piece)
{
    if (!ok_)
        return false;
    adler_ = adler32_combine(adler_, piece.adler, static_cast<z_off_t>(piece.length));
    return ok_ = WriteAll(fd_, piece.bytes.data(), piece.bytes.size());
}

bool DeflatedPieceWriter::Finish()
{
    if (!ok_)
        return false;
    // An empty final block with fixed codes, then the check value, most
    // significant byte first.
    const unsigned char end[6] = {0x03, 0x00, static_cast<unsigned char>(adler_ >> 24),
                                  static_cast<unsigned char>(adler_ >> 16), static_cast<unsigned char>(adler_ >> 8),
                                  static_cast<unsigned char>(adler_)};
    const bool done = WriteAll(fd_, end, sizeof end);
    ok_ = false; // the stream is over
    return done;
}

} // namespace filetools
