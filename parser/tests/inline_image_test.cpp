// The end of an inline image's data that is not decoded: found at the EI
// keyword between separators, and nowhere else.
#include "parser/src/inline_image_end.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// One search: the bytes it reads, whether it finds the end, and how many bytes it must leave
// unread.
struct EndCase {
    const char* name;
    std::string data;       // from the first byte of the picture's data
    bool found;
    // For a found end, the bytes after EI: "\x80\x80\x80 EI Q BT" is 11 bytes and 5 stay, so the
    // separator after EI is only peeked, never taken. When nothing is found, all input is read and
    // 0 stay.
    std::size_t rest;       // bytes left unread after the search
};

TEST(InlineImageEnd, StopsAtTheKeywordBetweenSeparators)
{
    using namespace std::string_literals;
    const EndCase cases[] = {
        {"binary data, then EI", "\x80\x80\x80 EI Q BT"s, true, 5},
        {"EI at the end of the stream", "\x80 EI"s, true, 0},
        {"EI before a delimiter", "\x80\nEI/F1 9 Tf"s, true, 8},
        {"EI at the very start", "EI Q"s, true, 2},
        {"text-encoded data ends with >", "00ff00>EI\nQ"s, true, 2},
        {"a NUL byte counts as white space", "\x01\0EI\0Q"s, true, 2},
        {"EI inside a word is data", "\x80xEI EIx E I"s, false, 0},
        {"E followed by E I", "\x80 EEI EI Q"s, true, 2},
        {"E, space, EI", "\x80 E EI Q"s, true, 2},
        {"no EI at all", "\x80\x80\x80"s, false, 0},
        {"nothing", ""s, false, 0},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t at = 0;
        bool askedPastEnd = false;
        // Answers -1 at the end and moves past it; a second read there sets askedPastEnd, so the
        // search must stop at its first -1.
        const auto read = [&]() -> int {
            if (at >= c.data.size()) {
                askedPastEnd = at > c.data.size();
                at = c.data.size() + 1;
                return -1;
            }
            return static_cast<unsigned char>(c.data[at++]);
        };
        const auto peek = [&]() -> int {
            return at < c.data.size() ? static_cast<unsigned char>(c.data[at]) : -1;
        };
        EXPECT_EQ(parser_detail::SkipToInlineImageEnd(read, peek), c.found);
        EXPECT_FALSE(askedPastEnd);
        // at is one past the size once the end was read, so it is clamped before the bytes left
        // are counted.
        const std::size_t taken = std::min(at, c.data.size());
        EXPECT_EQ(c.data.size() - taken, c.rest);
    }
}

TEST(InlineImageEnd, DecodedBytesAreCountedIn64Bits)
{
    // 65535 * 65535 * 3 = 12,884,508,675 needs more than 32 bits; (2^31 - 1)^2 * 4 in the next
    // case needs all 64 unsigned bits. A zero or negative side, or zero components, gives 0.
    EXPECT_EQ(parser_detail::DecodedPictureBytes(65535, 65535, 3), 12884508675ull);
    EXPECT_EQ(parser_detail::DecodedPictureBytes(2147483647, 2147483647, 4),
              18446744056529682436ull);
    EXPECT_EQ(parser_detail::DecodedPictureBytes(0, 100, 3), 0u);
    EXPECT_EQ(parser_detail::DecodedPictureBytes(-5, 100, 3), 0u);
    EXPECT_EQ(parser_detail::DecodedPictureBytes(100, 100, 0), 0u);
}

} // namespace
