// Fuzz target: the JFIF resolution set in arbitrary bytes taken as a JPEG
// file. Every input must be left unchanged or grow by at most one JFIF
// header, without reading outside the buffer.
#include "wordlib/jpegdensity.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> bytes(data, data + size);
    const bool set = scrivlet::SetJpegDensity(bytes, 1440.0, 720.0);
    if (bytes.size() != size && (!set || bytes.size() != size + 18))
        __builtin_trap();
    return 0;
}
