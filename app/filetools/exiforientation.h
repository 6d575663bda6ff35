// The orientation a camera records in a JPEG file's Exif data, read from the
// file's bytes with every offset checked against them.
#pragma once

#include <string_view>

namespace filetools {

// The clockwise turn (0, 90, 180 or 270) that shows the JPEG picture upright,
// from the Orientation entry of its first Exif block; 0 without one or for a
// damaged block. Mirrored orientations give the turn of their unmirrored
// counterpart.
int JpegExifTurn(std::string_view jpeg);

} // namespace filetools
