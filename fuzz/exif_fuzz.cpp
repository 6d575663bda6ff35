// Fuzz target: the Exif orientation of arbitrary bytes taken as a JPEG file.
// Every input must give a turn without reading outside the buffer.
#include "app/filetools/exiforientation.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int turn = filetools::JpegExifTurn(std::string_view(reinterpret_cast<const char*>(data), size));
    if (turn % 90 != 0 || turn < 0 || turn > 270)
        __builtin_trap();
    return 0;
}
