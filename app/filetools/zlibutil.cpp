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

DeflateWriter::DeflateWriter(int fd, int level)
    : DeflateWriter(fd >= 0 ? Sink([fd](const char* data, std::size_t size) { return WriteAll(fd, data, size); })
                            : Sink(),
                    level)
{
}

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

} // namespace filetools
