// Fuzz target: the Exif orientation of arbitrary bytes taken as a JPEG file.
// Every input must give an orientation and a turn without reading outside the buffer.
#include "engine/layout/exiforientation.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const int orientation = JpegExifOrientation(bytes);
    const int turn = JpegExifTurn(bytes);
    if (orientation < 1 || orientation > 8 || turn % 90 != 0 || turn < 0 || turn > 270)
        __builtin_trap();
    return 0;
}
