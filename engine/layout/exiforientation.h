// The orientation a camera records in a JPEG file's Exif data, read from the
// file's bytes with every offset checked against them. Both the merge tool
// and the to-PDF writer show photos upright with it.
#pragma once

#include <string_view>

// The Orientation entry (1 to 8) of the JPEG picture's first Exif block: how
// the stored rows and columns must be turned and mirrored to show it as the
// camera saw it. 1 (stored upright) without one, for a value outside 1 to 8
// or for a damaged block.
int JpegExifOrientation(std::string_view jpeg);

// The clockwise turn (0, 90, 180 or 270) that shows the JPEG picture upright,
// from its Exif orientation. Mirrored orientations give the turn of their
// unmirrored counterpart.
int JpegExifTurn(std::string_view jpeg);
