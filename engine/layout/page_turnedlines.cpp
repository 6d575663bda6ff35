// Lines of turned text: the runs of a line whose baseline is not upright
// (a chart's axis title, a label along a slope, a line up a page's margin)
// joined into one run, so that the line is read along its own direction and
// drawn turned as a whole, not sorted word by word from the top down.
#include "engine/layout/pagesteps.h"

#include "parser/parser.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

// How many of the lines begun last a run may continue.
constexpr std::ptrdiff_t kOpenLines = 64;

bool Turned(const TextCollect& t)
{
    const ParserMatrix& m = t.GetMatrix();
    return m.b != 0.0 || !(m.a > 0.0);
}

// One turned line being gathered: its direction (a, b), the origin its runs
// are measured from, its extent along the direction, and its runs.
struct TurnedLine {
    double a = 1, b = 0;
    double e = 0, f = 0;
    double from = 0, to = 0;
    double em = 0;
    std::vector<TextCollect*> runs;

    double Along(const TextCollect& t) const
    {
        const ParserMatrix& m = t.GetMatrix();
        return (m.e - e) * a + (m.f - f) * b;
    }
    double Across(const TextCollect& t) const
    {
        const ParserMatrix& m = t.GetMatrix();
        return (m.f - f) * a - (m.e - e) * b;
    }
    bool Takes(const TextCollect& t, const LayoutParams& params) const
    {
        const ParserMatrix& m = t.GetMatrix();
        const double h = std::min(em, t.GetTextHeight());
        if (std::fabs(m.a - a) > params.turnedSameDirection || std::fabs(m.b - b) > params.turnedSameDirection)
            return false;
        if (!(std::fabs(Across(t)) <= params.turnedBaseline * h))
            return false;
        const double start = Along(t);
        const double reach = params.turnedLineGapEms * std::max(em, t.GetTextHeight());
        return start <= to + reach && start + t.GetTextWidth() >= from - reach;
    }
    void Add(TextCollect* t)
    {
        const double start = Along(*t);
        from = std::min(from, start);
        to = std::max(to, start + t->GetTextWidth());
        em = std::max(em, t->GetTextHeight());
        runs.push_back(t);
    }
};

// The line's runs as one run, read along the line: a space where the page
// draws one or the gap is a word gap, none inside a word drawn in pieces.
std::unique_ptr<TextCollect> JoinedRun(TurnedLine& line, const LayoutParams& params)
{
    std::stable_sort(line.runs.begin(), line.runs.end(),
                     [&line](const TextCollect* p, const TextCollect* q) { return line.Along(*p) < line.Along(*q); });
    const TextCollect& first = *line.runs.front();
    TextCollect::Fields f;
    f.fontName = first.GetFontName();
    f.fontFamily = first.GetFontFamily();
    f.fontSize = first.GetFontSize();
    f.bold = first.IsBold();
    f.italic = first.IsItalic();
    f.invisible = first.IsInvisible();
    f.spaceBefore = first.HasSpaceBefore();
    f.color = first.GetNonStrokeColor();
    f.matrix = first.GetMatrix();
    f.direction = first.GetDirection();
    double end = line.Along(first);
    for (const TextCollect* t : line.runs) {
        const double start = line.Along(*t);
        if (t != &first && (t->HasSpaceBefore() || start - end >= params.wordGap * t->GetFontSize()))
            f.text += ' ';
        f.text += t->GetText();
        end = std::max(end, start + t->GetTextWidth());
        f.height = std::max(f.height, t->GetTextHeight());
        if (f.direction == kTextNeutral)
            f.direction = t->GetDirection();
    }
    f.width = end - line.Along(first);
    return std::make_unique<TextCollect>(f);
}

} // namespace

namespace pagesteps {

std::vector<std::unique_ptr<TextCollect>> JoinTurnedLines(std::vector<TextCollect*>& runs,
                                                          const LayoutParams& params)
{
    std::vector<TurnedLine> lines;
    for (TextCollect* t : runs) {
        if (!Turned(*t) || !(t->GetTextHeight() > 0) || !std::isfinite(t->GetTextWidth()))
            continue;
        // Lines are drawn one after the other: a run is offered to the
        // lines begun last, so that a page of many turned words stays
        // linear in them.
        const auto open = lines.end() - std::min<std::ptrdiff_t>(lines.size(), kOpenLines);
        auto it = std::find_if(open, lines.end(), [&](const TurnedLine& l) { return l.Takes(*t, params); });
        if (it == lines.end()) {
            const ParserMatrix& m = t->GetMatrix();
            const double s = std::hypot(m.a, m.b);
            if (!(s > 0))
                continue;
            TurnedLine line;
            line.a = m.a / s;
            line.b = m.b / s;
            line.e = m.e;
            line.f = m.f;
            line.em = t->GetTextHeight();
            lines.push_back(line);
            it = lines.end() - 1;
        }
        it->Add(t);
    }
    // Each line takes the place of its first run in drawing order; its
    // other runs go.
    std::vector<std::unique_ptr<TextCollect>> joined;
    std::unordered_map<const TextCollect*, TextCollect*> replaced;
    for (TurnedLine& line : lines) {
        if (line.runs.size() < 2)
            continue;
        const TextCollect* firstDrawn = line.runs.front();
        for (const TextCollect* t : line.runs)
            replaced[t] = nullptr;
        joined.push_back(JoinedRun(line, params));
        replaced[firstDrawn] = joined.back().get();
    }
    if (replaced.empty())
        return joined;
    for (TextCollect*& r : runs) {
        const auto it = replaced.find(r);
        if (it != replaced.end())
            r = it->second;
    }
    std::erase(runs, nullptr);
    return joined;
}

} // namespace pagesteps
