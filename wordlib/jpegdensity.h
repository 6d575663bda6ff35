// The resolution a JPEG picture declares in its JFIF header. Readers that
// size a picture by its pixels and its resolution (LibreOffice does, for a
// picture in a text box, and takes 96 dpi when the file declares none) show
// it at the size of its place only when the resolution says so.
#pragma once

#include <cstdint>
#include <vector>

namespace scrivlet {

// Sets the JFIF resolution of the JPEG picture in `jpeg` so that its pixels
// cover `widthTwips` x `heightTwips`: in dots per inch or per centimetre,
// whichever whole numbers come nearer. Rewrites the picture's JFIF header,
// or adds one after the start marker when it has none. False, with the
// bytes unchanged, when they hold no JPEG frame header, when a size is not
// positive, or when a JFIF header would change the picture's colours (RGB
// samples marked by an Adobe header or by their component ids).
bool SetJpegDensity(std::vector<std::uint8_t>& jpeg, double widthTwips, double heightTwips);

} // namespace scrivlet
