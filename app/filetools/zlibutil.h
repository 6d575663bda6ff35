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

// One zlib stream handed to a sink as it is made: memory stays at zlib's
// state and one buffer whatever the length. Any failure (zlib, the sink)
// makes every later call false.
class DeflateWriter {
public:
    // Takes the stream's bytes in order; false stops the stream.
    using Sink = std::function<bool(const char* data, std::size_t size)>;

    // `level` is zlib's 0 to 9.
    DeflateWriter(Sink sink, int level);
    ~DeflateWriter();
    DeflateWriter(const DeflateWriter&) = delete;
    DeflateWriter& operator=(const DeflateWriter&) = delete;

    bool Write(std::string_view data);
    // Writes `data` into the stream as it is, in stored blocks that go
    // around zlib, then goes on at the stream's level: for data that is
    // compressed already, which zlib would spend its time on for nothing.
    // Consecutive calls make one run of whole blocks, the same bytes however
    // the data is split between them.
    bool WriteStored(std::string_view data);
    // Ends the stream and writes what is left. No more writes after it.
    bool Finish();

private:
    bool Pump(int flush);
    bool PutStoredBlock(std::string_view block);
    // Writes the last, partial block of a run of stored data.
    bool EndStored();

    struct State;
    std::unique_ptr<State> state_;
    Sink sink_;
    int level_;
    unsigned long adler_ = 1; // zlib's check value of the bytes written
    bool ok_ = false;
};

// A zlib stream made of pieces compressed apart, on any thread, and joined
// in order into one stream: each piece is raw deflate data that starts
// afresh (no reference to an earlier piece) and ends on a whole byte with
// no final block, so pieces follow each other as they are.
struct DeflatedPiece {
    std::string bytes;
    unsigned long adler = 1; // zlib's check value of the uncompressed bytes
    std::size_t length = 0;  // uncompressed bytes
};

// Compresses `in` at zlib's `level` (0 to 9) into a piece. False when zlib
// fails.
bool DeflatePiece(std::string_view in, int level, DeflatedPiece& out);

// Writes a zlib stream of pieces to a file descriptor: its header first,
// then each piece as it is added, then on Finish the final block and the
// check value of the whole. Any failure makes every later call false.
class DeflatedPieceWriter {
public:
    explicit DeflatedPieceWriter(int fd);
    bool Add(const DeflatedPiece& piece);
    bool Finish();

private:
    int fd_;
    unsigned long adler_ = 1;
    bool ok_ = false;
};

} // namespace filetools
