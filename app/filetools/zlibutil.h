// Flate (zlib) decoding and encoding of whole buffers, for the page counter's
// streams and compressed SWF bodies, and encoding in pieces straight into a
// file for outputs too long to hold whole. Sizes are bounded by the caller
// so that a small hostile stream cannot make us allocate without limit.
#pragma once

#include <cstddef>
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

// The zlib stream of `in` at the default level; false when zlib fails.
bool Deflate(std::string_view in, std::string& out);

// One zlib stream written to a file descriptor as it is made: memory stays
// at zlib's state and one buffer whatever the length. Any failure (zlib, a
// write) makes every later call false.
class DeflateWriter {
public:
    // `level` is zlib's 0 to 9.
    DeflateWriter(int fd, int level);
    ~DeflateWriter();
    DeflateWriter(const DeflateWriter&) = delete;
    DeflateWriter& operator=(const DeflateWriter&) = delete;

    bool Write(std::string_view data);
    // Ends the stream and writes what is left. No more writes after it.
    bool Finish();

private:
    bool Pump(int flush);

    struct State;
    std::unique_ptr<State> state_;
    int fd_;
    bool ok_ = false;
};

} // namespace filetools
