// Reading a PDF file's bytes from start to end, as a reader rebuilds a
// damaged cross-reference table: where each object's "N G obj" header
// stands, where the trailers stand, and where a stream whose /Length is
// wrong really ends.
#pragma once

#include <cstddef>
#include <map>
#include <string_view>
#include <vector>

namespace filetools {

struct ObjectHeader {
    unsigned generation = 0;
    std::size_t offset = 0; // of the object number's first digit
};

// Every "N G obj" header of `bytes` that stands on its own (whitespace or a
// delimiter before it and after "obj"), by object number; where a number has
// several, the last one in the file, which a later revision wrote.
std::map<unsigned, ObjectHeader> ScanObjectHeaders(std::string_view bytes);

// The offsets just after each "trailer" keyword of `bytes`, in file order.
std::vector<std::size_t> ScanTrailers(std::string_view bytes);

// The length of the stream data that starts at `start` and claims `declared`
// bytes (negative: no usable /Length): `declared` when "endstream" follows
// those bytes (after white space), else the bytes up to the first
// "endstream" after `start` without the end of line before it, else 0 (the
// data cannot be told from what follows).
std::size_t RecoverStreamLength(std::string_view bytes, std::size_t start, long long declared);

} // namespace filetools
