// Bold by overprinting, underline and strike-out.
#include "text_style.h"

#include <algorithm>
#include <cmath>

namespace parser_detail {

std::uint64_t RecentWords::Key(long long cx, long long cy)
{
    return (static_cast<std::uint64_t>(cx) << 32) ^ static_cast<std::uint32_t>(cy);
}

void RecentWords::Add(TextCollect* word)
{
    const ParserMatrix& m = word->GetMatrix();
    if (!std::isfinite(m.e) || !std::isfinite(m.f) || std::fabs(m.e) > 1e9 || std::fabs(m.f) > 1e9)
        return;
    const auto cx = static_cast<long long>(std::floor(m.e / kCell));
    const auto cy = static_cast<long long>(std::floor(m.f / kCell));
    cells_.emplace(Key(cx, cy), std::make_pair(count_++, word));
}

TextCollect* RecentWords::Overprinted(const std::string& text, double x, double y,
                                      double size) const
{
    const double reach = 0.15 * size;
    if (cells_.empty() || !std::isfinite(x) || !std::isfinite(y) || !(reach >= 0) ||
        std::fabs(x) > 1e9 || std::fabs(y) > 1e9 || reach > 1e3)
        return nullptr;
    TextCollect* found = nullptr;
    std::size_t newest = 0;
    const auto x0 = static_cast<long long>(std::floor((x - reach) / kCell));
    const auto x1 = static_cast<long long>(std::floor((x + reach) / kCell));
    const auto y0 = static_cast<long long>(std::floor((y - reach) / kCell));
    const auto y1 = static_cast<long long>(std::floor((y + reach) / kCell));
    for (long long cx = x0; cx <= x1; ++cx) {
        for (long long cy = y0; cy <= y1; ++cy) {
            const auto range = cells_.equal_range(Key(cx, cy));
            for (auto it = range.first; it != range.second; ++it) {
                const auto& [order, t] = it->second;
                const ParserMatrix& m = t->GetMatrix();
                if ((!found || order > newest) && std::fabs(m.e - x) < reach && std::fabs(m.f - y) < reach &&
                    std::fabs(t->GetFontSize() - size) < 0.02 * size && t->GetText() == text) {
                    found = t;
                    newest = order;
                }
            }
        }
    }
    return found;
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
        const double lo = w.baseline - 0.3 * w.size, hi = w.baseline + 0.45 * w.size;
        auto it = std::lower_bound(rules.begin(), rules.end(), lo,
                                   [](const LineGeom& a, double v) { return a.yc < v; });
        const double width = std::max(w.x1 - w.x0, 0.1);
        for (; it != rules.end() && it->yc <= hi; ++it) {
            const double overlap = std::min(w.x1, it->x1) - std::max(w.x0, it->x0);
            if (overlap < 0.6 * width)
                continue;
            const double rel = it->yc - w.baseline;
            if (rel <= 0.0)
                ObjectAccess::Underline(*w.word) = true;
            else if (rel >= 0.15 * w.size)
                ObjectAccess::StrikeOut(*w.word) = true;
        }
    }
}

} // namespace parser_detail
