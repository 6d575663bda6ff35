// The end of an inline image's data in a content stream, found without
// decoding the data: what lets the page's interpretation go on past an
// inline image that is left out. Kept free of MuPDF so that it can be
// tested and fuzzed on bytes alone.
#pragma once

#include <cstdint>

namespace parser_detail {

inline bool IsContentWhite(int ch)
{
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\f' || ch == 0;
}

inline bool IsContentDelimiter(int ch)
{
    switch (ch) {
    case '(': case ')': case '<': case '>': case '[': case ']':
    case '{': case '}': case '/': case '%':
        return true;
    default:
        return false;
    }
}

// Takes the bytes of an inline image's data, from its first byte, up to
// and including the keyword EI that ends it: an EI after white space or
// after the '>' that ends text-encoded data, and before white space, a
// delimiter or the end of the stream. `read()` takes the next byte (-1 at
// the end), `peek()` returns it without taking it. True with the EI taken;
// false with the stream read to its end.
//
// The data of a picture that is not decoded has no known length, and
// binary data may hold these two letters between such bytes by chance;
// asking for a separator on both sides makes that rare, and then the
// interpreter meets stray bytes, which it reads past as damaged content.
template <class Read, class Peek>
bool SkipToInlineImageEnd(Read read, Peek peek)
{
    int before = ' ';   // the data starts after the white space that ends ID
    int ch = read();
    while (ch >= 0) {
        if (ch == 'E' && (IsContentWhite(before) || before == '>')) {
            const int next = read();
            if (next == 'I') {
                const int after = peek();
                if (after < 0 || IsContentWhite(after) || IsContentDelimiter(after))
                    return true;
            }
            before = ch;
            ch = next;
            continue;
        }
        before = ch;
        ch = read();
    }
    return false;
}

// The fewest bytes that the pixels of a picture of `width` x `height`
// with `components` colour components take once decoded (one byte per
// component, whatever the bits per component of the data); 0 for a
// side that is not positive.
inline std::uint64_t DecodedPictureBytes(std::int64_t width, std::int64_t height, int components)
{
    if (width <= 0 || height <= 0 || components <= 0)
        return 0;
    // Sides of PDF pictures are below 2^31: the product fits in 64 bits.
    return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) *
           static_cast<std::uint64_t>(components);
}

} // namespace parser_detail
