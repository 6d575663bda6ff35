// Word building: glyphs become words, one word object per run of glyphs of
// one style that follow each other on a baseline; a finished word is put
// into reading order and handed on as a text object.
#include "collector.h"

#include "reading_order.h"
#include "text_chars.h"
#include "utf8.h"
#include "word_rules.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace parser_detail {

void Collector::AddGlyph(const Glyph& g)
{
    // Within a span the style is the same from glyph to glyph: once a word
    // has the span's style, only the place counts.
    bool follows;
    if (word_.active && word_.styleSerial == g.spanSerial)
        follows = Follows(g.origin);
    else
        follows = Continues(g.font, g.kind, g.wmode, g.size, g.color, g.dir, g.origin);
    if (!follows && OverprintsLast(g)) {
        // The glyph drawn again over itself (fake bold, a shadow): read
        // once, the word drawn bold.
        word_.thick = true;
        AddPiece(g.piece);
        return;
    }
    if (!follows) {
        StartWord(g.font, g.info, g.kind, g.wmode, g.size, g.em, g.color, g.dir, g.origin);
        word_.clip = g.clip;
    } else if (!SameRect(word_.clip, g.clip)) {
        // The glyphs of a word are mostly drawn under one clip, which the
        // union leaves as it is.
        word_.clip = fz_union_rect(word_.clip, g.clip);
    }
    word_.styleSerial = g.spanSerial;
    ExtendWord(g.origin, g.end, g.ucs, g.piece);
}

void Collector::ExtendWord(fz_point origin, fz_point end, int ucs, const TextPiece& piece)
{
    // Glyphs without a known character (U+FFFD) keep their place in the
    // word but add no text.
    if (ucs >= 0 && ucs != 0xFFFD) {
        word_.glyphStarts.push_back(word_.text.size());
        word_.lastByte = word_.text.size();
        word_.lastUcs = ucs;
        word_.lastOrigin = origin;
        word_.lastEnd = end;
        word_.rtl = word_.rtl || IsRtlLetter(ucs);
        AppendText(word_.text, ucs);
    }
    word_.end = end;
    AddPiece(piece);
}

int Collector::ExtendWordPlain(const fz_text_span* span, int i, int spanIndex, FontInfo& info,
                               int wmode, fz_matrix ctm, fz_point dirv)
{
    // What ExtendWord does glyph by glyph: such a glyph adds one byte of
    // text (of no right-to-left script) and its item to the word's piece.
    // The glyphs are measured first, with the word's place held here, and
    // their text added after.
    Word& w = word_;
    const BaselineTest follows(w);
    const fz_text_item* items = span->items;
    const int len = span->len;
    const int first = i;
    fz_point origin{0, 0}, end = w.end;
    for (; i < len; ++i) {
        const fz_text_item& item = items[i];
        if (item.gid < 0 || !IsPlainAscii(item.ucs))
            break;
        const float adv = fonts_.Advance(info, span->font, item.gid, wmode);
        if (!(adv > kNoWidth))
            break;
        const fz_point at = fz_make_point(item.x * ctm.a + item.y * ctm.c + ctm.e,
                                          item.x * ctm.b + item.y * ctm.d + ctm.f);
        if (!follows(end, at))
            break;
        origin = at;
        end = fz_make_point(at.x + adv * dirv.x, at.y + adv * dirv.y);
    }
    if (i == first)
        return i;
    for (int k = first; k < i; ++k) {
        w.glyphStarts.push_back(w.text.size());
        w.text.push_back(static_cast<char>(items[k].ucs));
    }
    w.end = end;
    w.lastByte = w.text.size() - 1;
    w.lastUcs = items[i - 1].ucs;
    w.lastOrigin = origin;
    w.lastEnd = end;
    AddPiece(TextPiece{seq_, spanIndex, first, i});
    return i;
}

bool Collector::Continues(fz_font* font, TextKind kind, int wmode, float size,
                          const float rgb[3], fz_point dir, fz_point origin) const
{
    const Word& w = word_;
    if (!w.active || w.font != font || w.kind != kind || w.wmode != wmode)
        return false;
    if (std::fabs(size - w.size) > 0.02f * w.size)
        return false;
    for (int k = 0; k < 3; ++k)
        if (std::fabs(rgb[k] - w.color[k]) > 0.004f)
            return false;
    if (dir.x * w.dir.x + dir.y * w.dir.y < 0.999f)
        return false;
    return Follows(origin);
}

bool Collector::Follows(fz_point origin) const
{
    return BaselineTest(word_)(word_.end, origin);
}

bool Collector::OverprintsLast(const Glyph& g) const
{
    const Word& w = word_;
    if (!w.active || w.lastUcs < 0 || g.ucs != w.lastUcs || g.font != w.font ||
        g.wmode != w.wmode || std::fabs(g.size - w.size) > 0.02f * w.size ||
        g.dir.x * w.dir.x + g.dir.y * w.dir.y < 0.999f)
        return false;
    const float dx = g.origin.x - w.lastOrigin.x, dy = g.origin.y - w.lastOrigin.y;
    return std::hypot(dx, dy) < kOverprintReach * w.em;
}

void Collector::NoteSpace(fz_point origin, fz_point end, fz_point dir, float size)
{
    space_.drawn = true;
    space_.origin = origin;
    space_.end = end;
    space_.dir = dir;
    space_.size = size;
}

bool Collector::SpaceBefore(fz_point origin, fz_point dir) const
{
    const DrawnSpace& sp = space_;
    if (!sp.drawn || dir.x * sp.dir.x + dir.y * sp.dir.y < 0.999f)
        return false;
    const float dx = origin.x - sp.origin.x, dy = origin.y - sp.origin.y;
    const float along = dx * sp.dir.x + dy * sp.dir.y;
    const float across = std::fabs(dx * sp.dir.y - dy * sp.dir.x);
    const float width = (sp.end.x - sp.origin.x) * sp.dir.x + (sp.end.y - sp.origin.y) * sp.dir.y;
    // Word spacing moves the word from the space's end, by a negative
    // spacing back over the space, never before the space itself.
    return across <= kBaselineTolerance * sp.size && along >= -kBackTolerance * sp.size &&
           along <= std::max(width, 0.0f) + kSpacedWordReach * sp.size;
}

void Collector::StartWord(fz_font* font, const FontInfo* info, TextKind kind, int wmode,
                          float size, float em, const float rgb[3], fz_point dir, fz_point origin)
{
    FinishWord();
    word_.active = true;
    word_.font = font;
    word_.info = info;
    word_.kind = kind;
    word_.wmode = wmode;
    word_.size = size;
    word_.em = em;
    word_.gap = WordGap(*info, em);
    for (int k = 0; k < 3; ++k)
        word_.color[k] = rgb[k];
    word_.dir = dir;
    word_.start = origin;
    word_.end = origin;
    word_.text.clear();
    word_.glyphStarts.clear();
    word_.rtl = false;
    word_.pieces.clear();
    word_.thick = false;
    word_.lastUcs = -1;
    word_.spaceBefore = SpaceBefore(origin, dir);
    space_.drawn = false;
}

void Collector::FlushWord()
{
    EmitPendingAccent();
    FinishWord();
}

void Collector::FinishWord()
{
    if (!word_.active)
        return;
    word_.active = false;
    // A space that one glyph's text ends with sets nothing apart.
    while (!word_.text.empty() && word_.text.back() == ' ')
        word_.text.pop_back();
    if (word_.text.empty()) {
        AddUnreadableWord(word_);
        return;
    }
    for (const TextPiece& p : word_.pieces) {
        if (readSeqs_.empty() || readSeqs_.back() != p.seq)
            readSeqs_.push_back(p.seq);
    }
    if (word_.rtl)
        ReadingOrder(word_.text, word_.glyphStarts);
    const Word& w = word_;
    const double S = w.size;
    // Baseline direction and start in page points, y upward.
    double c = w.dir.x, s = -w.dir.y;
    if (std::fabs(s) < 1e-5) {
        s = 0.0;
        c = c < 0 ? -1.0 : 1.0;
    } else if (std::fabs(c) < 1e-5) {
        c = 0.0;
        s = s < 0 ? -1.0 : 1.0;
    }
    const double sx = frame_.X(w.start.x), sy = frame_.Y(w.start.y);
    double len = (w.end.x - w.start.x) * w.dir.x + (w.end.y - w.start.y) * w.dir.y;
    if (!(len > 0))
        len = 0;
    // The box is one em high (the font size), set on the baseline in
    // the font's own proportion of ascent to descent; vertical text is
    // centred on its line.
    double below = w.info->desc / (w.info->asc - w.info->desc);
    if (w.wmode == 1)
        below = -0.5;
    const double ex = sx + below * S * (-s), ey = sy + below * S * c;
    const double height = S;

    // A word drawn again at (almost) the same place is one word drawn
    // bold by overprinting.
    if (TextCollect* t = recent_.Overprinted(w.text, ex, ey, S)) {
        ObjectAccess::Bold(*t) = true;
        auto* ref = const_cast<DrawRef*>(ObjectAccess::Draw(*t));
        if (ref)
            ref->pieces.insert(ref->pieces.end(), w.pieces.begin(), w.pieces.end());
        return;
    }

    std::unique_ptr<TextCollect> t;
    std::shared_ptr<DrawRef> ref;
    if (opt_.spareText && !opt_.spareText->empty()) {
        // A word object of an earlier page, with its buffers.
        auto& spare = *opt_.spareText;
        t = std::move(spare.back());
        spare.pop_back();
        ref = ObjectAccess::ResetText(*t);
        // The spare objects were last touched a page ago: the next word's
        // object, and the drawing record of the one after it, are fetched
        // while this word and the next are made.
        const std::size_t n = spare.size();
        if (n >= 1)
            __builtin_prefetch(ObjectAccess::Draw(*spare[n - 1]));
        if (n >= 2)
            __builtin_prefetch(spare[n - 2].get());
    } else {
        t = std::make_unique<TextCollect>();
    }
    if (!opt_.wordRecords) {
        ref.reset();
    } else if (ref) {
        ref->docId = opt_.docId;
        ref->page = opt_.page;
        ref->seqs.clear();
        ref->pieces.clear();
        ref->box = Box{};
        ref->pixelWidth = ref->pixelHeight = 0;
    } else {
        ref = NewRef();
    }
    ObjectAccess::Text(*t) = w.text;
    ObjectAccess::FontName(*t) = w.info->name;
    ObjectAccess::FontFamily(*t) = w.info->family;
    ObjectAccess::FixedPitch(*t) = w.info->fixedPitch;
    ObjectAccess::Serif(*t) = w.info->serif;
    ObjectAccess::FontSize(*t) = S;
    ObjectAccess::Width(*t) = len;
    ObjectAccess::Height(*t) = height;
    ObjectAccess::WordGap(*t) = w.gap;
    t->runWidth = len;
    t->runHeight = height;
    ObjectAccess::Bold(*t) = w.info->bold || w.thick;
    ObjectAccess::SpaceBefore(*t) = w.spaceBefore;
    ObjectAccess::Direction(*t) = DirectionOf(w.text);
    ObjectAccess::Italic(*t) = w.info->italic;
    ObjectAccess::Invisible(*t) = w.kind == TextKind::Invisible;
    ObjectAccess::Color(*t) = ParserColor{w.color[0], w.color[1], w.color[2]};
    ObjectAccess::SetMatrix(*t, ParserMatrix{c, s, -s, c, ex, ey});

    // Box of the four corners.
    const double ux = -s * height, uy = c * height;
    const double vx = c * len, vy = s * len;
    const double xs[4] = {ex, ex + vx, ex + ux, ex + vx + ux};
    const double ys[4] = {ey, ey + vy, ey + uy, ey + vy + uy};
    Box b{xs[0], ys[0], xs[0], ys[0]};
    for (int k = 1; k < 4; ++k) {
        b.x0 = std::min(b.x0, xs[k]);
        b.x1 = std::max(b.x1, xs[k]);
        b.y0 = std::min(b.y0, ys[k]);
        b.y1 = std::max(b.y1, ys[k]);
    }
    TextCollect* raw = t.get();
    if (ref) {
        ref->pieces = w.pieces;
        ref->box = b;
        if (!Push(std::move(t), std::move(ref), nullptr, &w.clip))
            return;
    } else if (!PushWord(std::move(t), b)) {
        return;
    }
    recent_.Add(raw);
    lastTextWords_.push_back(raw);
    if (s == 0.0 && c == 1.0 && w.wmode == 0 && w.kind != TextKind::Invisible)
        words_.push_back(WordGeom{raw, sx, sx + len, sy, S});
}

void Collector::RepeatLastText()
{
    auto repeat = [this](std::vector<TextPiece>& pieces) {
        const std::size_t n = pieces.size();
        for (std::size_t i = 0; i < n; ++i)
            if (pieces[i].seq == lastTextSeq_) {
                TextPiece p = pieces[i];
                p.seq = seq_;
                pieces.push_back(p);
            }
    };
    for (TextCollect* t : lastTextWords_) {
        ObjectAccess::Bold(*t) = true;
        if (auto* ref = const_cast<DrawRef*>(ObjectAccess::Draw(*t)))
            repeat(ref->pieces);
    }
    if (word_.active) {
        repeat(word_.pieces);
        word_.thick = true;
    }
}

} // namespace parser_detail
