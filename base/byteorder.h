// Unsigned integers stored little- or big-endian in bytes that come from a
// file. One implementation for the picture sniffers and decoders, the Exif
// reader, the SWF tools and the page counter.
//
// Read checks that the bytes lie wholly inside the buffer before it touches
// them: the offset is compared in 64 bits against what is left, so an offset
// or length taken from a damaged file can neither wrap around nor reach past
// the end. Load is the unchecked form, for a caller that has checked the
// range once for several fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace byteorder {

enum class Endian { Little, Big };

// The value of the `width` bytes at `p` (1 to 8; other widths give 0).
constexpr std::uint64_t Load(const std::uint8_t* p, int width, Endian order)
{
    if (width < 1 || width > 8)
        return 0;
    std::uint64_t v = 0;
    for (int i = 0; i < width; ++i)
        v = v << 8 | p[order == Endian::Big ? i : width - 1 - i];
    return v;
}

// The fixed widths; a 16-bit value comes as unsigned, so that arithmetic on
// it stays unsigned as on the 32-bit ones.
constexpr unsigned LoadBe16(const std::uint8_t* p)
{
    return static_cast<unsigned>(Load(p, 2, Endian::Big));
}
constexpr std::uint32_t LoadBe32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(Load(p, 4, Endian::Big));
}
constexpr unsigned LoadLe16(const std::uint8_t* p)
{
    return static_cast<unsigned>(Load(p, 2, Endian::Little));
}
constexpr std::uint32_t LoadLe32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(Load(p, 4, Endian::Little));
}

// The bytes [at, at + width) lie inside a buffer of `size` bytes.
constexpr bool Inside(std::size_t size, std::uint64_t at, std::uint64_t width)
{
    return at <= size && width <= size - at;
}

// Sets `out` to the value of the `width` bytes (1 to 8) at offset `at` of
// the buffer and returns true; returns false, with `out` untouched, when
// they do not lie wholly inside it, when the width is not 1 to 8 or when
// the value does not fit `out`'s type.
template <class T>
bool Read(const std::uint8_t* data, std::size_t size, std::uint64_t at, int width, Endian order, T& out)
{
    static_assert(std::is_unsigned_v<T>, "reads unsigned values");
    if (width < 1 || width > 8 || static_cast<std::size_t>(width) > sizeof(T) ||
        !Inside(size, at, static_cast<std::uint64_t>(width)))
        return false;
    out = static_cast<T>(Load(data + at, width, order));
    return true;
}

template <class T>
bool Read(std::string_view bytes, std::uint64_t at, int width, Endian order, T& out)
{
    return Read(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), at, width, order, out);
}

} // namespace byteorder
