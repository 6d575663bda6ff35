// The shared UTF-8 codec against hand-made byte sequences: every length, the
// limits of each, and the malformed forms that must become U+FFFD.
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8, EncodesEveryLengthAndReplacesNonCharacters)
{
    const struct {
        char32_t c;
        std::string bytes;
    } cases[] = {
        {U'A', "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFD, "\xEF\xBF\xBD"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0xD800, "\xEF\xBF\xBD"},      // a surrogate
        {0x110000, "\xEF\xBF\xBD"},    // beyond Unicode
    };
    for (const auto& c : cases) {
        std::string appended;
        utf8::Append(appended, c.c);
        EXPECT_EQ(appended, c.bytes) << std::hex << static_cast<unsigned>(c.c);
        char buffer[4];
        EXPECT_EQ(std::string(buffer, utf8::Encode(c.c, buffer)), c.bytes);
        EXPECT_EQ(utf8::SequenceLength(static_cast<unsigned char>(c.bytes[0])), c.bytes.size());
    }
}

TEST(Utf8, DecodesAndReplacesEachMalformedSequenceOnce)
{
    const struct {
        std::string bytes;
        std::wstring wide;
    } cases[] = {
        {"a\xC3\xA9z", L"a\u00E9z"},
        {"\xF0\x9F\x98\x80", L"\U0001F600"},
        {"\x80z", L"\uFFFDz"},                 // stray continuation byte
        {"\xF8\x88\x80\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},   // no lead byte
        {"\xC0\xAF", L"\uFFFD\uFFFD"},        // overlong "/"
        {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},   // encoded surrogate
        {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},   // beyond U+10FFFF
        {"\xE2\x82", L"\uFFFD\uFFFD"},        // cut short at the end
        {"\xE2z\xAC", L"\uFFFDz\uFFFD"},      // cut short by ASCII
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8::ToWide(c.bytes), c.wide) << c.bytes;
}

TEST(Utf8, RoundTripsAndConvertsToUtf16)
{
    const std::wstring text = L"Gr\u00FC\u00DFe \u20AC \U0001F600";
    EXPECT_EQ(utf8::ToWide(utf8::FromWide(text)), text);
    EXPECT_EQ(utf8::FromWide(std::wstring(1, static_cast<wchar_t>(0xDC00))), "\xEF\xBF\xBD");
    EXPECT_EQ(utf8::ToUtf16("\xF0\x9F\x98\x80"), u"\U0001F600");
    EXPECT_EQ(utf8::WideToUtf16(L"a\u00E9", [](char32_t c) { return c < 0x80; }), u"a");
}

} // namespace
