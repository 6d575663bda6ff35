// Bold by overprinting, underline and strike-out.
#include "text_style.h"

#include <algorithm>
#include <cmath>

namespace parser_detail {

namespace {

// A quick sign of a word's text (its length and bytes at its ends): words
// of other texts seldom share it, and the text itself is compared after.
std::size_t TextSign(const std::string& text)
{
    // The sign starts from the length, and an empty text keeps 0 through the final multiply, so
    // every empty text shares one sign.
    std::size_t sign = text.size();
    if (!text.empty()) {
        const auto* b = reinterpret_cast<const unsigned char*>(text.data());
        // This mixes in the first, middle and last bytes. For "ab" the middle index is 2/2 = 1, so
        // 'b' is taken as both the middle and the last byte.
        sign = sign * 0x100000001B3ULL ^ (std::size_t{b[0]} << 8 | b[text.size() / 2]) ^
               (std::size_t{b[text.size() - 1]} << 16);
    }
    return sign * 0xFF51AFD7ED558CCDULL;
}

// The cell of a coordinate; a coordinate is at most 1e9 points.
long long Cell(double v, double cell)
{
    // Taking the floor rather than truncating keeps small negative coordinates out of cell 0: -0.5
    // falls in cell -1.
    return static_cast<long long>(std::floor(v / cell));
}

} // namespace

std::size_t RecentWords::Bucket(long long cx, long long cy, std::size_t text) const
{
    const std::uint64_t key = (static_cast<std::uint64_t>(cx) * 0x9E3779B97F4A7C15ULL) ^
                              (static_cast<std::uint64_t>(cy) * 0xC2B2AE3D27D4EB4FULL) ^ text;
    // The mask needs heads_.size() to be a power of two, which Rehash keeps by starting at 2048
    // and doubling.
    return static_cast<std::size_t>((key ^ (key >> 29)) & (heads_.size() - 1));
}

void RecentWords::Rehash()
{
    // Room for the words of most pages at once.
    heads_.assign(heads_.empty() ? 2048 : heads_.size() * 2, 0);
    // Relinking from index 0 upward leaves each chain newest first. Heads and links hold index +
    // 1, so 0 marks the end of a chain.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        Entry& e = entries_[i];
        std::uint32_t& head = heads_[Bucket(Cell(e.x, kCell), Cell(e.y, kCell), e.text)];
        e.next = head;
        head = static_cast<std::uint32_t>(i + 1);
    }
}

void RecentWords::Add(TextCollect* word)
{
    const ParserMatrix& m = word->GetMatrix();
    // Words with non-finite or far-off positions are not kept, and adding stops before index + 1
    // could overflow a 32-bit link.
    if (!std::isfinite(m.e) || !std::isfinite(m.f) || std::fabs(m.e) > 1e9 || std::fabs(m.f) > 1e9 ||
        entries_.size() >= UINT32_MAX - 1)
        return;
    if (entries_.empty())
        entries_.reserve(1024);
    entries_.push_back(Entry{m.e, m.f, word->GetFontSize(), word, TextSign(word->GetText()), 0});
    // The table keeps at least two buckets per entry. Rehash links the new entry as well, which is
    // why this returns.
    if (entries_.size() * 2 > heads_.size()) {
        Rehash();
        return;
    }
    Entry& e = entries_.back();
    std::uint32_t& head = heads_[Bucket(Cell(e.x, kCell), Cell(e.y, kCell), e.text)];
    e.next = head;
    head = static_cast<std::uint32_t>(entries_.size());
}

TextCollect* RecentWords::Overprinted(const std::string& text, double x, double y,
                                      double size) const
{
    // For size 10 the reach is 1.5: a match lies within 1.5 on each axis and differs in size by
    // under 0.2. The test !(reach >= 0) also rejects a NaN size.
    const double reach = 0.15 * size;
    if (entries_.empty() || !std::isfinite(x) || !std::isfinite(y) || !(reach >= 0) ||
        std::fabs(x) > 1e9 || std::fabs(y) > 1e9 || reach > 1e3)
        return nullptr;
    // The newest match: the highest index (each chain runs newest first, so
    // a chain is left at its first match).
    std::uint32_t newest = 0;
    const std::size_t sign = TextSign(text);
    const long long x0 = Cell(x - reach, kCell), x1 = Cell(x + reach, kCell);
    const long long y0 = Cell(y - reach, kCell), y1 = Cell(y + reach, kCell);
    for (long long cx = x0; cx <= x1; ++cx) {
        for (long long cy = y0; cy <= y1; ++cy) {
            // Chains descend by index, so stopping at `newest` skips entries older than a match
            // already found in another cell.
            for (std::uint32_t at = heads_[Bucket(cx, cy, sign)]; at > newest; at = entries_[at - 1].next) {
                const Entry& e = entries_[at - 1];
                // Unrelated cells and texts can share a bucket, so the position and sign are
                // checked here, with the full text compared last.
                if (e.text == sign && std::fabs(e.x - x) < reach && std::fabs(e.y - y) < reach &&
                    std::fabs(e.size - size) < 0.02 * size && e.word->GetText() == text) {
                    newest = at;
                    break;
                }
            }
        }
    }
    return newest ? entries_[newest - 1].word : nullptr;
}

bool AsRule(GraphicsCollect& g, LineGeom& out)
{
    const int way = ObjectAccess::PaintWay(g);
    if (way == kPaintShading || ObjectAccess::Paths(g).size() != 1)
        return false;
    double l, t, r, b;
    if (!g.GetRegion(l, t, r, b))
        return false;
    for (const PathPoint& p : ObjectAccess::Points(ObjectAccess::Paths(g)[0]))
        if (!p.IsGeneralPoint())
            return false;
    // A rule must be at least 1 wide and at most 3 tall. For example, l=10, r=60, t=101, b=99
    // gives a line from 10 to 60 at 100.
    if (r - l < 1.0 || t - b > 3.0)
        return false;
    out = LineGeom{l, r, (t + b) / 2};
    return true;
}

void MarkRules(std::vector<LineGeom>& rules, const std::vector<WordGeom>& words)
{
    if (rules.empty() || words.empty())
        return;
    std::sort(rules.begin(), rules.end(),
              [](const LineGeom& a, const LineGeom& b) { return a.yc < b.yc; });
    for (const WordGeom& w : words) {
        // With baseline 100 and size 10, the rules with yc in [97, 104.5] are tested.
        const double lo = w.baseline - 0.3 * w.size, hi = w.baseline + 0.45 * w.size;
        auto it = std::lower_bound(rules.begin(), rules.end(), lo,
                                   [](const LineGeom& a, double v) { return a.yc < v; });
        // The 0.1 floor means that a zero-width word still needs some overlap with a rule.
        const double width = std::max(w.x1 - w.x0, 0.1);
        for (; it != rules.end() && it->yc <= hi; ++it) {
            const double overlap = std::min(w.x1, it->x1) - std::max(w.x0, it->x0);
            if (overlap < 0.6 * width)
                continue;
            const double rel = it->yc - w.baseline;
            // A rule at or below the baseline value is an underline, and one at 0.15 size or more
            // above it is a strike-out. Rules in between mark nothing.
            if (rel <= 0.0)
                ObjectAccess::Underline(*w.word) = true;
            else if (rel >= 0.15 * w.size)
                ObjectAccess::StrikeOut(*w.word) = true;
        }
    }
}

} // namespace parser_detail
