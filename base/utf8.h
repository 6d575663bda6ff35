// Conversion between wide strings (UTF-32 on Linux), UTF-16 and UTF-8, the
// one codec of every library: the parser's page text and file names, the
// engine's interfaces and paths, the Office readers' character references.
// The conversion never depends on the process locale, so paths with
// non-ASCII names work under LANG=C.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace utf8 {

// Writes the UTF-8 form of `c` (one to four bytes) at `out` and returns the
// end of what it wrote. Surrogates and values beyond U+10FFFF are written
// as U+FFFD.
inline char* Encode(char32_t c, char* out)
{
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = 0xFFFD;
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (c >> 18));
        *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// Appends the UTF-8 form of `c`, as Encode writes it.
inline void Append(std::string& out, char32_t c)
{
    char bytes[4];
    out.append(bytes, static_cast<std::size_t>(Encode(c, bytes) - bytes));
}

// The length of the sequence that the byte `lead` begins: 2 to 4 for a lead
// byte, 1 for an ASCII byte and for a byte that begins no sequence (a
// continuation byte, F8 to FF).
inline std::size_t SequenceLength(unsigned char lead)
{
    if (lead >= 0xC0 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF7)
        return 4;
    return 1;
}

// Wide (UTF-32) to UTF-8. Surrogates and values beyond U+10FFFF become U+FFFD.
inline std::string FromWide(std::wstring_view w)
{
    std::string out;
    out.reserve(w.size());
    for (wchar_t wc : w)
        Append(out, static_cast<char32_t>(wc));
    return out;
}

// UTF-8 to wide. Every malformed, overlong or out-of-range sequence becomes
// one U+FFFD and decoding resumes at the next byte.
inline std::wstring ToWide(std::string_view s)
{
    static constexpr std::uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    static constexpr unsigned char kLeadBits[5] = {0, 0, 0x1F, 0x0F, 0x07};
    std::wstring out;
    out.reserve(s.size());
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            out.push_back(static_cast<wchar_t>(b));
            ++i;
            continue;
        }
        const std::size_t len = SequenceLength(b);
        std::uint32_t c = b & kLeadBits[len];
        bool ok = len > 1 && i + len <= n;
        for (std::size_t k = 1; ok && k < len; ++k) {
            ok = (p[i + k] & 0xC0) == 0x80;
            c = (c << 6) | (p[i + k] & 0x3Fu);
        }
        if (!ok || c < kLeast[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out.push_back(L'\uFFFD');
            ++i;
            continue;
        }
        out.push_back(static_cast<wchar_t>(c));
        i += len;
    }
    return out;
}

// Wide text to UTF-16, characters beyond the Basic Multilingual Plane as
// surrogate pairs; values that are no character (surrogates, beyond
// U+10FFFF) become U+FFFD. With `keep`, characters it refuses are left out.
inline std::u16string WideToUtf16(std::wstring_view wide, bool (*keep)(char32_t) = nullptr)
{
    std::u16string out;
    out.reserve(wide.size());
    for (wchar_t wc : wide) {
        auto c = static_cast<char32_t>(wc);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        if (keep && !keep(c))
            continue;
        if (c < 0x10000) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
    }
    return out;
}

// UTF-8 to UTF-16; malformed sequences become U+FFFD as in ToWide.
inline std::u16string ToUtf16(std::string_view s)
{
    return WideToUtf16(ToWide(s));
}

// A file-system path from a wide string, built from its UTF-8 bytes so that
// the locale plays no part.
inline std::filesystem::path Path(std::wstring_view w)
{
    return std::filesystem::path(FromWide(w));
}

} // namespace utf8
