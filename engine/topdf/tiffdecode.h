// Decoding of TIFF pictures, for the PDF files made of pictures and for
// merging: every image of the file (a scan of several pages holds one per
// page) as 8-bit RGB samples, whatever the file's bits per sample,
// transparent parts laid onto white. libtiff reads the bytes from memory
// with its messages kept out of the output and its allocations bounded; a
// picture larger than the limit or damaged is refused whole.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Files whose images together have more pixels than this are read only up to
// the image that would pass it.
constexpr long long kMaxTiffPixels = 64LL << 20;

// One image: RGB rows, top row first, unpadded.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::string rgb;
};

// Whether the bytes begin as a TIFF file (classic or BigTIFF, either byte
// order).
bool IsTiff(std::string_view bytes);

// The file's images in order, up to the first that libtiff cannot read whole
// or that would pass the pixel limit. False (and `pages` empty) when not even
// the first can be read. `images`, when given, receives how many images the
// file holds (0 when it cannot be opened), so that a caller can say which
// were left out.
bool DecodeTiff(std::string_view bytes, std::vector<RgbPicture>& pages, int* images = nullptr);
