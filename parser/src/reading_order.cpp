// Reading order: a word whose glyphs were drawn from left to right is read
// with its right-to-left stretches turned, numbers kept as they are.
#include "reading_order.h"

#include "text_chars.h"
#include "utf8.h"

namespace parser_detail {
namespace {

// What a glyph's text holds, for putting a word into reading order.
enum class GlyphClass { Neutral, Rtl, Ltr, Digit, Mixed };

GlyphClass ClassOf(std::string_view text)
{
    bool rtl = false, ltr = false, digit = false;
    for (wchar_t c : FromUtf8(text)) {
        const int u = static_cast<int>(c);
        rtl = rtl || IsRtlLetter(u);
        ltr = ltr || IsLtrLetter(u);
        digit = digit || IsBidiDigit(u);
    }
    if (rtl && ltr)
        return GlyphClass::Mixed;
    if (rtl)
        return GlyphClass::Rtl;
    if (ltr)
        return GlyphClass::Ltr;
    return digit ? GlyphClass::Digit : GlyphClass::Neutral;
}

} // namespace

ParserTextDirection DirectionOf(std::string_view text)
{
    // Most words begin with a Latin letter: they are told without decoding.
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            break;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            return kTextLeftToRight;
    }
    for (wchar_t c : FromUtf8(text)) {
        const int u = static_cast<int>(c);
        if (IsRtlLetter(u))
            return kTextRightToLeft;
        if (IsLtrLetter(u))
            return kTextLeftToRight;
    }
    return kTextNeutral;
}

void ReadingOrder(std::string& text, const std::vector<std::size_t>& glyphStarts)
{
    // Text before the first glyph's (the further characters of a glyph
    // that has none of its own) goes with it.
    std::vector<std::size_t> begin(glyphStarts);
    if (begin.empty() || begin.front() != 0)
        begin.insert(begin.begin(), 0);
    const std::size_t n = begin.size();
    if (n < 2)
        return;
    begin.push_back(text.size());
    for (std::size_t i = 0; i < n; ++i)
        if (begin[i] > begin[i + 1] || begin[i + 1] > text.size())
            return;
    std::vector<GlyphClass> cls(n);
    bool ltr = false;
    for (std::size_t i = 0; i < n; ++i) {
        cls[i] = ClassOf(std::string_view(text).substr(begin[i], begin[i + 1] - begin[i]));
        // One glyph standing for text of both directions leaves nothing to
        // tell the order by: the text stays as drawn.
        if (cls[i] == GlyphClass::Mixed)
            return;
        ltr = ltr || cls[i] == GlyphClass::Ltr;
    }
    std::string out;
    out.reserve(text.size());
    const auto copy = [&](std::size_t from, std::size_t to) {
        out.append(text, begin[from], begin[to] - begin[from]);
    };
    // Glyphs [from, to) drawn right to left: their order turns, but a number
    // (digits with the separators between them) keeps its own.
    const auto turn = [&](std::size_t from, std::size_t to) {
        std::size_t end = to;
        while (end > from) {
            std::size_t start = end - 1;
            if (cls[start] == GlyphClass::Digit) {
                while (start > from && (cls[start - 1] == GlyphClass::Digit ||
                                        (cls[start - 1] == GlyphClass::Neutral && start - 1 > from &&
                                         cls[start - 2] == GlyphClass::Digit)))
                    --start;
            }
            copy(start, end);
            end = start;
        }
    };
    if (!ltr) {
        // A word of right-to-left script (with its numbers and marks).
        turn(0, n);
    } else {
        // Left-to-right letters too: only the right-to-left stretches turn.
        std::size_t i = 0;
        while (i < n) {
            if (cls[i] != GlyphClass::Rtl) {
                copy(i, i + 1);
                ++i;
                continue;
            }
            std::size_t last = i;
            for (std::size_t j = i + 1; j < n && cls[j] != GlyphClass::Ltr; ++j)
                if (cls[j] == GlyphClass::Rtl)
                    last = j;
            turn(i, last + 1);
            i = last + 1;
        }
    }
    text.swap(out);
}

} // namespace parser_detail
