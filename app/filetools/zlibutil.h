// Flate (zlib) decoding and encoding of whole buffers, for the page counter's
// streams and compressed SWF bodies, and encoding in pieces straight into a
// file for outputs too long to hold whole. Sizes are bounded by the caller
// so that a small hostile stream cannot make us allocate without limit.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace filetools {

struct InflateResult {
    bool complete = false;  // the zlib stream ended properly
    bool truncated = false; // output stopped at the caller's limit
};

// Appends the decoded bytes of the zlib stream `in` to `out`, at most
// `maxOut` bytes. A damaged stream keeps what was decoded before the damage.
InflateResult Inflate(std::string_view in, std::string& out, std::size_t maxOut);

// The zlib stream of `in` at zlib's fastest level. False when zlib fails.
bool Deflate(std::string_view in, std::string& out);

// One zlib stream handed on as it is made, to a file descriptor or to a
// sink: memory stays at zlib's state and one buffer whatever the length.
// Any failure (zlib, a write, the sink) makes every later call false.
class DeflateWriter {
public:
    // Takes the stream's bytes in order; false stops the stream.
    using Sink = std::function<bool(const char* data, std::size_t size)>;

    // `level` is zlib's 0 to 9.
    DeflateWriter(int fd, int level);
    DeflateWriter(Sink sink, int level);
    ~DeflateWriter();
    DeflateWriter(const DeflateWriter&) = delete;
    DeflateWriter& operator=(const DeflateWriter&) = delete;

    bool Write(std::string_view data);
    // Writes `data` into the stream as it is (stored blocks), then goes on
    // at the stream's level: for data that is compressed already, which
    // zlib would spend its time on for nothing.
    bool WriteStored(std::string_view data);
    // Ends the stream and writes what is left. No more writes after it.
    bool Finish();

private:
    bool Pump(int flush);
    bool SetLevel(int level);

    struct State;
    std::unique_ptr<State> state_;
    Sink sink_;
    int level_;
    bool ok_ = false;
};

} // namespace filetools
