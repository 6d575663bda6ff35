#include "app/filetools/zlibutil.h"

#include "engine/layout/fileutil.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <string>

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
    // Data written stored that does not fill a whole stored block yet.
    std::string storedTail;
    bool storing = false;
};

namespace {

// The largest stored block deflate allows.
constexpr std::size_t kMaxStoredBlock = 65535;

// zlib's header for a 32 KB window, with the level band zlib itself would
// write for `level`.
void ZlibHeader(int level, unsigned char out[2])
{
    const unsigned band = level == Z_DEFAULT_COMPRESSION ? 2 : level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    const unsigned head = (0x78u << 8) | (band << 6);
    out[0] = static_cast<unsigned char>(head >> 8);
    out[1] = static_cast<unsigned char>((head | (31 - head % 31)) & 0xFF);
}

} // namespace

DeflateWriter::DeflateWriter(Sink sink, int level)
    : state_(std::make_unique<State>()), sink_(std::move(sink)), level_(level)
{
    // Raw deflate under a header and check value of our own, so that
    // stored blocks can go around zlib (WriteStored).
    ok_ = sink_ && deflateInit2(&state_->zs, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    if (!ok_) {
        state_.reset();
        return;
    }
    unsigned char head[2];
    ZlibHeader(level, head);
    ok_ = sink_(reinterpret_cast<const char*>(head), sizeof head);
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
    if (!EndStored())
        return false;
    adler_ = adler32_z(adler_, reinterpret_cast<const Bytef*>(data.data()), data.size());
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

bool DeflateWriter::PutStoredBlock(std::string_view block)
{
    const auto n = static_cast<unsigned>(block.size());
    // Not the last block, stored; then the length and its complement.
    const unsigned char head[5] = {0, static_cast<unsigned char>(n & 0xFF), static_cast<unsigned char>(n >> 8),
                                   static_cast<unsigned char>(~n & 0xFF), static_cast<unsigned char>((~n >> 8) & 0xFF)};
    return ok_ = sink_(reinterpret_cast<const char*>(head), sizeof head) && sink_(block.data(), block.size());
}

bool DeflateWriter::WriteStored(std::string_view data)
{
    if (!ok_)
        return false;
    if (level_ == 0 || data.empty())
        return Write(data);
    State& st = *state_;
    if (!st.storing) {
        // What zlib holds is handed on, ending on a whole byte, and zlib
        // forgets it: the blocks that follow it are not zlib's, and what it
        // compresses after them must not refer back across them.
        if (!Pump(Z_FULL_FLUSH))
            return false;
        st.storing = true;
    }
    adler_ = adler32_z(adler_, reinterpret_cast<const Bytef*>(data.data()), data.size());
    // Whole blocks, the same however the data is split between calls.
    if (!st.storedTail.empty()) {
        const std::size_t take = std::min(data.size(), kMaxStoredBlock - st.storedTail.size());
        st.storedTail.append(data.substr(0, take));
        data.remove_prefix(take);
        if (st.storedTail.size() < kMaxStoredBlock)
            return true;
        if (!PutStoredBlock(st.storedTail))
            return false;
        st.storedTail.clear();
    }
    for (; data.size() >= kMaxStoredBlock; data.remove_prefix(kMaxStoredBlock)) {
        if (!PutStoredBlock(data.substr(0, kMaxStoredBlock)))
            return false;
    }
    st.storedTail.assign(data);
    return true;
}

bool DeflateWriter::EndStored()
{
    if (!ok_)
        return false;
    State& st = *state_;
    if (!st.storing)
        return true;
    st.storing = false;
    const bool put = st.storedTail.empty() || PutStoredBlock(st.storedTail);
    st.storedTail.clear();
    return put;
}

bool DeflateWriter::Finish()
{
    if (!EndStored())
        return false;
    state_->zs.avail_in = 0;
    bool done = Pump(Z_FINISH);
    if (done) {
        const unsigned char check[4] = {static_cast<unsigned char>(adler_ >> 24), static_cast<unsigned char>(adler_ >> 16),
                                        static_cast<unsigned char>(adler_ >> 8), static_cast<unsigned char>(adler_)};
        done = sink_(reinterpret_cast<const char*>(check), sizeof check);
    }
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
