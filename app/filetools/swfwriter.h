// Writing SWF: little-endian fields, bit-packed records, tag headers, and
// the few tags that show a picture per frame (a JPEG bitmap, a rectangle
// filled with it, placing and removing it, the frame's end). Shared by the
// rewriter of whole files (swffile.cpp) and the page converter pdf2swf,
// which streams its tags into a compressed file page by page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace swf {

// Tag codes used here.
enum TagCode : std::uint16_t {
    kTagEnd = 0,
    kTagShowFrame = 1,
    kTagDefineShape = 2,
    kTagSetBackgroundColor = 9,
    kTagDefineBitsJpeg2 = 21,
    kTagPlaceObject2 = 26,
    kTagRemoveObject2 = 28,
    kTagFileAttributes = 69,
    kTagSymbolClass = 76,
    kTagDefineBinaryData = 87,
};

// The largest coordinate in twips that a RECT holds (31 signed bits, the
// most its 5-bit bit count gives): the format's limit on a stage's side.
inline constexpr std::int32_t kMaxTwips = (1 << 30) - 1;

// Appends `v` as `bytes` little-endian bytes.
void WriteLE(std::string& out, std::uint32_t v, int bytes);

// Appends bits most significant first into whole bytes.
class BitWriter {
public:
    explicit BitWriter(std::string& out) : out_(out) {}
    void Bits(std::uint32_t v, int n);
    // A negative value as its n-bit two's complement.
    void Signed(std::int32_t v, int n) { Bits(static_cast<std::uint32_t>(v), n); }
    // The next bits start a new byte.
    void Align() { fill_ = 0; }

private:
    std::string& out_;
    int fill_ = 0;
};

// Bytes of a RECT record whose values take `nbits` bits each.
int RectLength(int nbits);
// The fewest bits that hold `v` as a signed value.
int SignedBits(std::int32_t v);

// Appends a RECT with the fewest bits for its values (at least `minBits`).
void WriteRect(BitWriter& bits, std::int32_t xmin, std::int32_t xmax, std::int32_t ymin,
               std::int32_t ymax, int minBits = 0);

// Tags that players expect with the six-byte header whatever their length.
bool AlwaysLongHeader(std::uint16_t code);
// Bytes of a tag with this code and payload length, header included.
std::uint64_t TagSize(std::uint16_t code, std::size_t payloadLength);
// Appends the tag's header (short, or long for 63 bytes and more and for
// the codes above) and its payload. The payload is at most 4 GB - 1.
void AppendTag(std::string& out, std::uint16_t code, std::string_view payload);
// Appends only the header of such a tag, for a payload written after it.
void AppendTagHeader(std::string& out, std::uint16_t code, std::size_t payloadLength);

// The payloads of the tags that show one picture per frame. Sizes are in
// twips (20 to a pixel).
// FileAttributes of an ActionScript 3 movie, so that a player that loads
// the file gets a timeline it can move through.
std::string FileAttributesPayload();
std::string BackgroundColorPayload(std::uint8_t r, std::uint8_t g, std::uint8_t b);
// A bitmap of JPEG data.
std::string DefineBitsJpeg2Payload(std::uint16_t bitmapId, std::string_view jpeg);
// A rectangle at (x, y) of width x height twips filled with the bitmap
// `bitmapId` of pixelWidth x pixelHeight pixels, stretched to fill it. Any
// size up to kMaxTwips is written as the format allows: a side longer than
// one edge record holds becomes several edges.
std::string BitmapRectanglePayload(std::uint16_t shapeId, std::uint16_t bitmapId, std::int32_t x,
                                   std::int32_t y, std::int32_t width, std::int32_t height,
                                   int pixelWidth, int pixelHeight);
// Places the character `id` at `depth`, untransformed.
std::string PlaceObject2Payload(std::uint16_t depth, std::uint16_t id);
std::string RemoveObject2Payload(std::uint16_t depth);

} // namespace swf
