// The measures and small rules that the walk over a text's glyphs, word
// building and accent composition share: how far apart glyphs of one word
// may lie, how a word's text is appended, and whether a glyph follows a
// word on its baseline.
#pragma once

#include "collector.h"
#include "utf8.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace parser_detail {

// A gap between two glyphs of a line sets words apart when it is wide
// beside the font's own space: wider than kSpaceShare of the space glyph's
// width, or kSpaceFactor of the em where the font has no space glyph (TeX
// draws none) or a wide one. TeX shrinks a Times space (0.25 em) to 0.17
// em in a tight line, a narrow face's space is 0.2 em; kerns inside a
// word stay under 0.05 em and letter-spacing at most 0.1 em, below
// kMinSpaceFactor.
constexpr float kSpaceFactor = 0.15f;
constexpr float kSpaceShare = 0.6f;
constexpr float kMinSpaceFactor = 0.12f;
constexpr float kBaselineTolerance = 0.1f;
constexpr float kBackTolerance = 0.1f;
constexpr float kNoWidth = 0.05f; // a glyph advance (in em) at most this is no width
constexpr float kAccentTolerance = 0.05f; // (in em) an accent's middle may lie beyond its letter
constexpr float kSpacedWordReach = 2.0f; // (in em) how far past a drawn space its word may start
constexpr float kOverprintReach = 0.15f; // (in em) a glyph this near its twin is drawn over it
constexpr float kMathAxis = 0.25f; // (in em) how high TeX centres big operators and delimiters

// Appends a character of a word beyond ASCII; typographic ligatures
// (U+FB00 to U+FB06) are written as their letters, so that the text reads
// and searches as typed.
inline void AppendOther(std::string& s, int c)
{
    static const char* const ligatures[] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
    if (c >= 0xFB00 && c <= 0xFB06)
        s += ligatures[c - 0xFB00];
    else
        AppendUtf8(s, c);
}

// Appends a character of a word: ASCII, most of the text of most
// documents, directly.
inline void AppendText(std::string& s, int c)
{
    if (c >= 0 && c < 0x80)
        s.push_back(static_cast<char>(c));
    else
        AppendOther(s, c);
}

// The narrowest gap that sets words of a font apart, in the units of `em`.
inline float WordGap(const FontInfo& info, float em)
{
    float factor = kSpaceFactor;
    if (info.space > 0.0f)
        factor = std::clamp(kSpaceShare * info.space, kMinSpaceFactor, kSpaceFactor);
    return factor * em;
}

// Whether two rectangles are the same (false when a corner is NaN).
inline bool SameRect(const fz_rect& a, const fz_rect& b)
{
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

// Whether a glyph follows a word on its baseline: the word's start,
// direction, size and em taken once, for a run of glyphs.
struct BaselineTest {
    explicit BaselineTest(const Word& w)
        : start(w.start), dir(w.dir), maxAcross(kBaselineTolerance * w.size),
          minAlong(-kBackTolerance * w.size), maxAlong(w.gap)
    {
    }

    // True when a glyph at `origin` follows the word ending at `end`: near
    // its baseline, not far back and less than a word gap ahead.
    bool operator()(fz_point end, fz_point origin) const
    {
        const float dx = origin.x - end.x, dy = origin.y - end.y;
        const float along = dx * dir.x + dy * dir.y;
        const float sx = origin.x - start.x, sy = origin.y - start.y;
        const float across = std::fabs(sx * dir.y - sy * dir.x);
        return across <= maxAcross && along >= minAlong && along <= maxAlong;
    }

    fz_point start, dir;
    float maxAcross, minAlong, maxAlong;
};

// Whether the accent glyph sits over (or under) the base glyph: the middle
// of the accent lies within the base's advance along a common baseline, at
// most an em away across it, in a size not far from the base's.
bool Over(const Glyph& accent, const Glyph& base);

} // namespace parser_detail
