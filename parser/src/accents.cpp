// Accent composition: an accent drawn as a glyph of its own over (or
// under) a letter combines with it into one character where Unicode has
// one, else follows it as a combining mark; marks of right-to-left letters
// wait for their letter.
#include "collector.h"

#include "compose_table.h"
#include "text_chars.h"
#include "utf8.h"
#include "word_rules.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace parser_detail {

bool Over(const Glyph& accent, const Glyph& base)
{
    if (accent.dir.x * base.dir.x + accent.dir.y * base.dir.y < 0.999f)
        return false;
    if (!(accent.size > 0.5f * base.size && accent.size < 2.0f * base.size))
        return false;
    const fz_point d = base.dir;
    const float cx = 0.5f * (accent.origin.x + accent.end.x) - base.origin.x;
    const float cy = 0.5f * (accent.origin.y + accent.end.y) - base.origin.y;
    const float along = cx * d.x + cy * d.y;
    const float across = std::fabs(cx * d.y - cy * d.x);
    const float len = (base.end.x - base.origin.x) * d.x + (base.end.y - base.origin.y) * d.y;
    const float tol = kAccentTolerance * base.size;
    return len > 0.0f && along >= -tol && along <= len + tol && across <= base.size;
}

int ComposeAccent(int base, int mark)
{
    if (mark == 0x20DD) {
        if (base == 'c' || base == 'C')
            return 0xA9;
        if (base == 'r' || base == 'R')
            return 0xAE;
        return 0;
    }
    // Marks above a dotless letter go on the letter with its dot.
    if (mark >= 0x0300 && mark <= 0x0314) {
        if (base == 0x0131)
            base = 'i';
        else if (base == 0x0237)
            base = 'j';
    }
    auto it = std::lower_bound(std::begin(kCompositions), std::end(kCompositions),
                               std::pair<int, int>(base, mark),
                               [](const Composition& c, const std::pair<int, int>& key) {
                                   return std::pair<int, int>(c.base, c.mark) < key;
                               });
    if (it == std::end(kCompositions) || it->base != base || it->mark != mark)
        return 0;
    return it->composed;
}

bool Collector::AttachAccent(const Glyph& accent, int mark)
{
    if (!word_.active || word_.lastUcs < 0 ||
        !(IsAccentBase(word_.lastUcs) || ComposeAccent(word_.lastUcs, mark)))
        return false;
    Glyph base;
    base.size = word_.size;
    base.dir = word_.dir;
    base.origin = word_.lastOrigin;
    base.end = word_.lastEnd;
    if (!Over(accent, base))
        return false;
    CombineLast(accent, mark);
    return true;
}

void Collector::CombineLast(const Glyph& accent, int mark)
{
    Word& w = word_;
    if (w.lastUcs < 0 || w.lastByte > w.text.size())
        return;
    const int composed = ComposeAccent(w.lastUcs, mark);
    if (!composed && IsRtlMark(mark)) {
        // The letter keeps its place as the one further marks sit on.
        AppendUtf8(w.text, mark);
        w.clip = fz_union_rect(w.clip, accent.clip);
        AddPiece(accent.piece);
        return;
    }
    w.text.resize(w.lastByte);
    if (composed) {
        AppendText(w.text, composed);
        w.lastUcs = composed;
    } else {
        AppendText(w.text, w.lastUcs);
        AppendUtf8(w.text, mark);
        w.lastUcs = -1;
    }
    // The accent is drawn with the word; the pen stays after the letter.
    w.clip = fz_union_rect(w.clip, accent.clip);
    AddPiece(accent.piece);
}

void Collector::EmitPendingAccent()
{
    if (pending_.empty())
        return;
    // AddGlyph may not see the list it walks change.
    std::vector<PendingAccent> waiting;
    waiting.swap(pending_);
    for (const PendingAccent& p : waiting)
        if (!IsRtlMark(p.mark) || !AttachAccent(p.glyph, p.mark))
            AddGlyph(p.glyph);
}
} // namespace parser_detail
