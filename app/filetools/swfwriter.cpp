#include "app/filetools/swfwriter.h"

#include <algorithm>
#include <cmath>

namespace swf {

namespace {

// Fill style of a bitmap clipped to the shape and smoothed when scaled.
constexpr std::uint8_t kClippedBitmapFill = 0x41;
// FileAttributes flag: the movie's scripts are ActionScript 3.
constexpr std::uint32_t kActionScript3 = 0x08;
// PlaceObject2 flag: the record names a character.
constexpr std::uint8_t kPlaceHasCharacter = 0x02;
// The longest delta of one edge record: 17 signed bits, the most its 4-bit
// bit count (plus 2) gives.
constexpr std::int64_t kMaxEdgeDelta = (1 << 16) - 1;

// A 16.16 fixed-point value, held within what a matrix's field of at most
// 31 bits stores.
std::int32_t Fixed(double v)
{
    return static_cast<std::int32_t>(std::clamp(std::llround(v * 65536.0), -static_cast<long long>(kMaxTwips),
                                                static_cast<long long>(kMaxTwips)));
}

// The straight edge from the pen by (dx, dy), one of them 0. An edge
// record holds its delta in at most 17 bits (its bit count is a 4-bit field
// plus 2), so a longer edge is written as a run of edges in the same
// direction, each within that range.
void StraightEdge(BitWriter& bits, std::int32_t dx, std::int32_t dy)
{
    const bool vertical = dx == 0;
    std::int64_t left = vertical ? dy : dx;
    do {
        const auto delta = static_cast<std::int32_t>(std::clamp<std::int64_t>(left, -kMaxEdgeDelta, kMaxEdgeDelta));
        left -= delta;
        const int n = std::max(2, SignedBits(delta));
        bits.Bits(1, 1); // edge record
        bits.Bits(1, 1); // straight
        bits.Bits(static_cast<std::uint32_t>(n - 2), 4);
        bits.Bits(0, 1); // not a general line: horizontal or vertical
        bits.Bits(vertical ? 1 : 0, 1);
        bits.Signed(delta, n);
    } while (left != 0);
}

} // namespace

void WriteLE(std::string& out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void BitWriter::Bits(std::uint32_t v, int n)
{
    for (int i = n - 1; i >= 0; --i) {
        if (fill_ == 0)
            out_.push_back('\0');
        if ((v >> i) & 1u)
            out_.back() = static_cast<char>(out_.back() | (0x80 >> fill_));
        fill_ = (fill_ + 1) % 8;
    }
}

int RectLength(int nbits)
{
    return (5 + 4 * nbits + 7) / 8;
}

int SignedBits(std::int32_t v)
{
    // Magnitude bits plus the sign bit.
    const std::uint32_t m = v < 0 ? ~static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
    int n = 1;
    while (n < 32 && (m >> (n - 1)) != 0)
        ++n;
    return n;
}

void WriteRect(BitWriter& bits, std::int32_t xmin, std::int32_t xmax, std::int32_t ymin,
               std::int32_t ymax, int minBits)
{
    const int n = std::max({minBits, SignedBits(xmin), SignedBits(xmax), SignedBits(ymin),
                            SignedBits(ymax)});
    bits.Bits(static_cast<std::uint32_t>(n), 5);
    bits.Signed(xmin, n);
    bits.Signed(xmax, n);
    bits.Signed(ymin, n);
    bits.Signed(ymax, n);
    bits.Align();
}

bool AlwaysLongHeader(std::uint16_t code)
{
    switch (code) {
    case 6: case 19: case 20: case 21: case 35: case 36: case 90:
        return true;
    default:
        return false;
    }
}

std::uint64_t TagSize(std::uint16_t code, std::size_t payloadLength)
{
    const bool longHeader = payloadLength >= 63 || AlwaysLongHeader(code);
    return payloadLength + (longHeader ? 6u : 2u);
}

void AppendTagHeader(std::string& out, std::uint16_t code, std::size_t payloadLength)
{
    const auto length = static_cast<std::uint32_t>(payloadLength);
    const bool longHeader = length >= 63 || AlwaysLongHeader(code);
    WriteLE(out, static_cast<std::uint32_t>(code << 6) | (longHeader ? 63u : length), 2);
    if (longHeader)
        WriteLE(out, length, 4);
}

void AppendTag(std::string& out, std::uint16_t code, std::string_view payload)
{
    AppendTagHeader(out, code, payload.size());
    out.append(payload);
}

std::string FileAttributesPayload()
{
    std::string p;
    WriteLE(p, kActionScript3, 4);
    return p;
}

std::string BackgroundColorPayload(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return std::string{static_cast<char>(r), static_cast<char>(g), static_cast<char>(b)};
}

std::string DefineBitsJpeg2Payload(std::uint16_t bitmapId, std::string_view jpeg)
{
    std::string p;
    p.reserve(2 + jpeg.size());
    WriteLE(p, bitmapId, 2);
    p.append(jpeg);
    return p;
}

std::string BitmapRectanglePayload(std::uint16_t shapeId, std::uint16_t bitmapId, std::int32_t x,
                                   std::int32_t y, std::int32_t width, std::int32_t height,
                                   int pixelWidth, int pixelHeight)
{
    std::string p;
    WriteLE(p, shapeId, 2);
    BitWriter bits(p);
    WriteRect(bits, x, x + width, y, y + height);

    // One fill style: the bitmap, its pixels scaled onto the rectangle.
    p.push_back(1);
    p.push_back(static_cast<char>(kClippedBitmapFill));
    WriteLE(p, bitmapId, 2);
    const std::int32_t sx = Fixed(double(width) / std::max(1, pixelWidth));
    const std::int32_t sy = Fixed(double(height) / std::max(1, pixelHeight));
    const int scaleBits = std::max(SignedBits(sx), SignedBits(sy));
    bits.Bits(1, 1); // has scale
    bits.Bits(static_cast<std::uint32_t>(scaleBits), 5);
    bits.Signed(sx, scaleBits);
    bits.Signed(sy, scaleBits);
    bits.Bits(0, 1); // no rotation
    const int moveBits = std::max(SignedBits(x), SignedBits(y));
    bits.Bits(static_cast<std::uint32_t>(moveBits), 5);
    bits.Signed(x, moveBits);
    bits.Signed(y, moveBits);
    bits.Align();
    p.push_back(0); // no line styles

    // One fill bit, no line bits; then the outline, clockwise on screen
    // (y grows downward) with the fill on its right.
    bits.Bits(1, 4);
    bits.Bits(0, 4);
    bits.Bits(0, 1); // style change record
    bits.Bits(0, 1); // no new styles
    bits.Bits(0, 1); // no line style
    bits.Bits(1, 1); // fill style 1
    bits.Bits(0, 1); // no fill style 0
    bits.Bits(1, 1); // move to
    const int startBits = std::max(SignedBits(x), SignedBits(y));
    bits.Bits(static_cast<std::uint32_t>(startBits), 5);
    bits.Signed(x, startBits);
    bits.Signed(y, startBits);
    bits.Bits(1, 1); // fill style 1 is the bitmap
    StraightEdge(bits, width, 0);
    StraightEdge(bits, 0, height);
    StraightEdge(bits, -width, 0);
    StraightEdge(bits, 0, -height);
    bits.Bits(0, 6); // end of shape
    bits.Align();
    return p;
}

std::string PlaceObject2Payload(std::uint16_t depth, std::uint16_t id)
{
    std::string p;
    p.push_back(static_cast<char>(kPlaceHasCharacter));
    WriteLE(p, depth, 2);
    WriteLE(p, id, 2);
    return p;
}

std::string RemoveObject2Payload(std::uint16_t depth)
{
    std::string p;
    WriteLE(p, depth, 2);
    return p;
}

} // namespace swf
