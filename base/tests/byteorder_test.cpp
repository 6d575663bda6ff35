// Checked reading of little- and big-endian integers: the values of every
// width in both orders, and the reads that must fail without touching the
// result (past the end, offsets near the top of 64 bits, widths the result
// cannot hold).
#include "base/byteorder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

// Bytes 0x01 to 0x08, then 0xFF at offset 8, so a read reaching the last byte shows it plainly in
// the value.
const std::uint8_t kBytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xFF};

TEST(ByteOrder, ReadsEveryWidthInBothOrders)
{
    // Each case reads `width` bytes from offset `at` in one order. For example, at 1 with width 3
    // little-endian reads 02 03 04 and puts the last byte highest, giving 0x040302.
    const struct {
        std::uint64_t at;
        int width;
        byteorder::Endian order;
        std::uint64_t value;
    } cases[] = {
        {0, 1, byteorder::Endian::Little, 0x01},
        {8, 1, byteorder::Endian::Big, 0xFF},
        {0, 2, byteorder::Endian::Little, 0x0201},
        {0, 2, byteorder::Endian::Big, 0x0102},
        {1, 3, byteorder::Endian::Little, 0x040302},
        {1, 3, byteorder::Endian::Big, 0x020304},
        {0, 4, byteorder::Endian::Little, 0x04030201},
        {0, 4, byteorder::Endian::Big, 0x01020304},
        {5, 4, byteorder::Endian::Little, 0xFF080706},
        {5, 4, byteorder::Endian::Big, 0x060708FF},
        {0, 8, byteorder::Endian::Little, 0x0807060504030201},
        {1, 8, byteorder::Endian::Big, 0x02030405060708FF},
    };
    // Every case goes through the checked Read, the unchecked Load and the string_view overload,
    // and all three must give the same value.
    for (const auto& c : cases) {
        const std::string what = "at " + std::to_string(c.at) + " width " + std::to_string(c.width) +
                                 (c.order == byteorder::Endian::Big ? " big" : " little");
        std::uint64_t out = 0;
        ASSERT_TRUE(byteorder::Read(kBytes, sizeof kBytes, c.at, c.width, c.order, out)) << what;
        EXPECT_EQ(out, c.value) << what;
        EXPECT_EQ(byteorder::Load(kBytes + c.at, c.width, c.order), c.value) << what;
        const std::string_view view(reinterpret_cast<const char*>(kBytes), sizeof kBytes);
        std::uint64_t fromView = 0;
        ASSERT_TRUE(byteorder::Read(view, c.at, c.width, c.order, fromView)) << what;
        EXPECT_EQ(fromView, c.value) << what;
    }
    // Offset 7 holds 08 FF: big-endian gives 0x08FF and little-endian 0xFF08; at offset 5 the same
    // holds for 06 07 08 FF.
    EXPECT_EQ(byteorder::LoadBe16(kBytes + 7), 0x08FF);
    EXPECT_EQ(byteorder::LoadLe16(kBytes + 7), 0xFF08);
    EXPECT_EQ(byteorder::LoadBe32(kBytes + 5), 0x060708FFu);
    EXPECT_EQ(byteorder::LoadLe32(kBytes + 5), 0xFF080706u);
}

TEST(ByteOrder, RefusedReadsLeaveTheResultAlone)
{
    constexpr std::uint64_t kTop = std::numeric_limits<std::uint64_t>::max();
    // "At the end" passes at <= size (9 <= 9) but fails width <= size - at (1 <= 0). The offsets
    // near kTop fail at <= size, so width is never added to them and nothing can wrap.
    const struct {
        const char* what;
        std::uint64_t at;
        int width;
    } cases[] = {
        {"one byte past the end", 8, 2},
        {"at the end", 9, 1},
        {"beyond the end", 100, 1},
        {"an offset that wraps when the width is added", kTop, 2},
        {"an offset just below wrapping", kTop - 2, 4},
        {"width 0", 0, 0},
        {"width 9", 0, 9},
        {"a negative width", 0, -1},
    };
    for (const auto& c : cases) {
        // A value no case would produce, so any write by a refused read shows up.
        std::uint64_t out = 0x5A5A;
        EXPECT_FALSE(byteorder::Read(kBytes, sizeof kBytes, c.at, c.width, byteorder::Endian::Big, out)) << c.what;
        EXPECT_EQ(out, 0x5A5Au) << c.what;
    }
    // A value wider than the result is refused, not cut.
    std::uint16_t narrow = 7;
    // Width 4 exceeds sizeof(std::uint16_t), so Read refuses before loading instead of cutting
    // 0x04030201 down.
    EXPECT_FALSE(byteorder::Read(kBytes, sizeof kBytes, 0, 4, byteorder::Endian::Little, narrow));
    EXPECT_EQ(narrow, 7);
    // An empty buffer holds nothing, not even at offset 0.
    std::uint32_t none = 3;
    // Inside(0, 0, 1) compares 1 <= 0 and fails, so the null data pointer is never read.
    EXPECT_FALSE(byteorder::Read(nullptr, 0, 0, 1, byteorder::Endian::Little, none));
    EXPECT_EQ(none, 3u);
}

} // namespace
