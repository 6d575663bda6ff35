// The glyphs of the text drawing calls: each glyph of a span is measured,
// given its character (from the font, a replacement text or its glyph
// name) and handed to word building (word_building.cpp) or, for an
// accent, to accent composition (accents.cpp).
#include "collector.h"

#include "mupdf_safe.h"
#include "text_chars.h"
#include "utf8.h"
#include "word_rules.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace parser_detail {

namespace {

// The glyph's origin on the device, as fz_concat places it.
inline fz_point OriginOf(const fz_text_item& item, fz_matrix ctm)
{
    return fz_make_point(item.x * ctm.a + item.y * ctm.c + ctm.e,
                         item.x * ctm.b + item.y * ctm.d + ctm.f);
}

} // namespace

void Collector::Text(const fz_text* text, const fz_text* drawn, fz_matrix ctm, fz_colorspace* cs,
                     const float* color, fz_color_params cp, TextKind kind)
{
    if (!BeginTextCall(drawn, kind))
        return;
    float rgb[3] = {0, 0, 0};
    if (kind != TextKind::Invisible && kind != TextKind::Clip)
        SafeToRgb(ctx_, cs, color, cp, rgb);

    // Glyphs of a marked-content span with a replacement text are looked up
    // one by one; a call without such spans has none.
    const bool noActual = !actual_ || actual_->glyphs.empty();
    int spanIndex = 0;
    for (const fz_text_span* span = text->head; span; span = span->next, ++spanIndex) {
        ++spanSerial_;
        SpanRun run = SpanRunOf(span, spanIndex, ctm, kind, rgb);
        run.plain = run.drawable && noActual;
        run.actual = !noActual;
        ReadSpan(run);
    }
}

bool Collector::BeginTextCall(const fz_text* drawn, TextKind kind)
{
    // The text object of the call before may have been freed and its
    // memory taken by this one: the same object also begins with the same
    // glyph.
    const fz_text_item first =
        drawn->head && drawn->head->len > 0 ? drawn->head->items[0] : fz_text_item{0, 0, -1, -1};
    const bool sameText = drawn == lastText_ && first.x == lastTextFirst_.x &&
                          first.y == lastTextFirst_.y && first.gid == lastTextFirst_.gid &&
                          first.ucs == lastTextFirst_.ucs;
    if (kind == TextKind::Clip) {
        // Clips are no drawing calls: not numbered. Text filled or stroked
        // and then added to the clip (render modes 4 to 6) comes again with
        // the same text object right after its drawing, and is read once.
        if (!Counted() || failed_ || (sameText && lastTextSeq_ == seq_))
            return false;
    } else if (!NumberCall()) {
        return false;
    }
    lastFill_ = nullptr;
    // Text painted with fill and stroke (render mode 2) arrives twice
    // with one text object; the second call only thickens the words.
    if (kind == TextKind::Stroke && sameText && lastTextSeq_ == seq_ - 1) {
        RepeatLastText();
        lastTextSeq_ = seq_;
        return false;
    }
    lastText_ = drawn;
    lastTextFirst_ = first;
    lastTextSeq_ = seq_;
    lastTextWords_.clear();
    ++textSerial_;
    return true;
}

Collector::SpanRun Collector::SpanRunOf(const fz_text_span* span, int spanIndex, fz_matrix ctm,
                                        TextKind kind, const float* rgb)
{
    SpanRun r{span, spanIndex, &fonts_.Info(span->font), kind, ctm, rgb};
    r.wmode = span->wmode ? 1 : 0;
    // The glyphs of a span share its matrix but for the origin: the
    // direction and size of the text are worked out once a span, in
    // the em its glyphs are drawn at (see FontInfo::emScale).
    const fz_matrix& trm = span->trm;
    const float em = r.info->emScale;
    const float ma = (trm.a * ctm.a + trm.b * ctm.c) * em;
    const float mb = (trm.a * ctm.b + trm.b * ctm.d) * em;
    const float mc = (trm.c * ctm.a + trm.d * ctm.c) * em;
    const float md = (trm.c * ctm.b + trm.d * ctm.d) * em;
    fz_point upv;
    if (r.wmode == 0) {
        r.dirv = fz_make_point(ma, mb);
        upv = fz_make_point(mc, md);
    } else {
        r.dirv = fz_make_point(-mc, -md);
        upv = fz_make_point(ma, mb);
    }
    r.dlen = std::hypot(r.dirv.x, r.dirv.y);
    r.drawable = r.dlen > 1e-6f && std::isfinite(r.dlen);
    if (r.drawable) {
        r.dir = fz_make_point(r.dirv.x / r.dlen, r.dirv.y / r.dlen);
        r.size = std::fabs(r.dir.x * upv.y - r.dir.y * upv.x);
        r.drawable = r.size > 1e-4f && std::isfinite(r.size);
    }
    // The pen's direction in the span's text space, to measure the
    // step from one glyph to the next in em.
    r.stepX = r.wmode == 0 ? trm.a : -trm.c;
    r.stepY = r.wmode == 0 ? trm.b : -trm.d;
    r.stepNorm = r.stepX * r.stepX + r.stepY * r.stepY;
    return r;
}

void Collector::ReadSpan(const SpanRun& r)
{
    const fz_text_span* span = r.span;
    FontInfo& info = *r.info;
    const fz_matrix ctm = r.ctm;
    // Whether the glyph before waits as an accent: the further
    // characters of its text wait with it.
    bool lastPending = false;
    for (int i = 0; i < span->len; ++i) {
        const int next = PlainRun(r, i);
        if (next > i) {
            lastPending = false;
            i = next - 1;
            continue;
        }
        const fz_text_item& item = span->items[i];
        if (item.gid < 0) {
            FurtherChar(r, i, lastPending);
            continue;
        }
        lastPending = false;
        GlyphChar ch = CharOf(r, item);
        bool bar = false;
        if (SpaceOrMapsTo(r, i, ch, bar))
            continue;
        const float adv = AdvanceOf(r, i, ch.ucs);
        const fz_point origin = OriginOf(item, ctm);
        const fz_point end = fz_make_point(origin.x + adv * r.dirv.x, origin.y + adv * r.dirv.y);
        // Most glyphs go on the word of their own span, under its clip,
        // with nothing waiting and nothing to place or add: what
        // AddGlyph would do, without the glyph's record.
        if (!bar && !ch.byName && !ch.actual && pending_.empty() && word_.active &&
            word_.styleSerial == spanSerial_ && !CombiningMarkOf(ch.ucs) &&
            SameRect(word_.clip, clips_.back()) && Follows(origin)) {
            ExtendWord(origin, end, ch.ucs, TextPiece{seq_, r.index, i, i + 1});
            continue;
        }
        Glyph g;
        g.font = span->font;
        g.info = &info;
        g.kind = r.kind;
        g.wmode = r.wmode;
        g.size = r.size;
        g.em = std::min(r.size, r.dlen);
        for (int k = 0; k < 3; ++k)
            g.color[k] = r.rgb[k];
        g.dir = r.dir;
        g.origin = origin;
        g.end = end;
        g.ucs = ch.ucs;
        g.spanSerial = spanSerial_;
        g.piece = TextPiece{seq_, r.index, i, i + 1};
        g.clip = clips_.back();
        if (ch.byName)
            PlaceOnAxisByInk(g, span, item, ctm);
        lastPending = PlaceGlyph(g, r, i, ch, bar);
    }
}

int Collector::PlainRun(const SpanRun& r, int i)
{
    // Most glyphs are letters, digits and signs of ASCII that begin a
    // word or go on the word of their own span, under its clip, with
    // nothing waiting: they are added a run at a time.
    const fz_text_span* span = r.span;
    if (!(r.plain && IsPlainAscii(span->items[i].ucs) && span->items[i].gid >= 0 &&
          !barPending_ && pending_.empty()))
        return i;
    if (!word_.active &&
        fonts_.Advance(*r.info, span->font, span->items[i].gid, r.wmode) > kNoWidth) {
        // As AddGlyph starts a word with the glyph.
        StartWord(span->font, r.info, r.kind, r.wmode, r.size, std::min(r.size, r.dlen), r.rgb,
                  r.dir, OriginOf(span->items[i], r.ctm));
        word_.clip = clips_.back();
        word_.styleSerial = spanSerial_;
    }
    if (word_.active && word_.styleSerial == spanSerial_ && SameRect(word_.clip, clips_.back()))
        return ExtendWordPlain(span, i, r.index, *r.info, r.wmode, r.ctm, r.dirv);
    return i;
}

void Collector::FurtherChar(const SpanRun& r, int i, bool& lastPending)
{
    // Further characters of a ligature glyph.
    const fz_text_item& item = r.span->items[i];
    if (lastPending && !pending_.empty() && item.ucs >= 0) {
        if (const int mark = CombiningMarkOf(item.ucs)) {
            PendingAccent more = pending_.back();
            more.mark = mark;
            more.glyph.ucs = item.ucs;
            more.glyph.piece = TextPiece{seq_, r.index, i, i + 1};
            pending_.push_back(more);
            return;
        }
        EmitPendingAccent();
    }
    lastPending = false;
    if (!word_.active || item.ucs < 0 || item.ucs == 0xFFFD || IsControl(item.ucs))
        return;
    if (IsSpace(item.ucs)) {
        // One glyph that stands for several words (a whole
        // cluster of text mapped to one glyph): the glyph
        // cannot be split, so the word keeps the space that
        // sets its words apart.
        if (!word_.text.empty() && word_.text.back() != ' ')
            word_.text += ' ';
        word_.lastUcs = -1;
    } else if (IsRtlMark(item.ucs) && word_.lastUcs >= 0) {
        AppendUtf8(word_.text, item.ucs);
    } else {
        word_.lastByte = word_.text.size();
        word_.lastUcs = item.ucs;
        word_.rtl = word_.rtl || IsRtlLetter(item.ucs);
        AppendText(word_.text, item.ucs);
    }
    AddPiece(TextPiece{seq_, r.index, i, i + 1});
}

bool Collector::HasClusters(const SpanRun& r)
{
    if (r.clusters < 0) {
        const fz_text_item* items = r.span->items;
        r.clusters = std::any_of(items, items + r.span->len,
                                 [](const fz_text_item& i) { return i.gid < 0; });
    }
    return r.clusters != 0;
}

Collector::GlyphChar Collector::CharOf(const SpanRun& r, const fz_text_item& item) const
{
    GlyphChar ch;
    ch.ucs = item.ucs;
    // A glyph inside marked content with a replacement text: the
    // span's first glyph carries that text, the others none.
    if (r.actual) {
        const fz_matrix ctm = r.ctm;
        const auto mark = actual_->glyphs.find(
            std::make_tuple(item.gid, item.x * ctm.a + item.y * ctm.c + ctm.e,
                            item.x * ctm.b + item.y * ctm.d + ctm.f));
        if (mark != actual_->glyphs.end()) {
            const std::vector<int>& chars = actual_->texts[mark->second.text];
            ch.ucs = 0xFFFD;
            if (mark->second.first && !chars.empty()) {
                ch.actual = &chars;
                ch.ucs = chars.front();
            }
        }
    }
    // A glyph the PDF maps to no character takes the one its font program
    // gives it, as the page shows it; but not beside a glyph that carries
    // the text of a whole cluster, whose other glyphs are left without.
    if (!r.actual && (ch.ucs < 0 || ch.ucs == 0xFFFD) && item.gid >= 0 && !HasClusters(r)) {
        const int own = ProgramCharOf(ctx_, r.span->font, *r.info, item.gid);
        if (own > 0 && !IsControl(own))
            ch.ucs = own;
    }
    // A glyph the font names but the library could not give a
    // character (or gave one of the private use area, as the Adobe
    // glyph list does for delimiter pieces) takes its name's.
    const int ucs = ch.ucs;
    if (!r.info->namedChars.empty() &&
        (ucs < 0 || ucs == 0xFFFD || IsSpace(ucs) || IsControl(ucs) ||
         (ucs >= 0xE000 && ucs <= 0xF8FF))) {
        const auto named = r.info->namedChars.find(item.gid);
        if (named != r.info->namedChars.end()) {
            ch.ucs = named->second;
            ch.byName = true;
        }
    }
    return ch;
}

bool Collector::SpaceOrMapsTo(const SpanRun& r, int i, GlyphChar& ch, bool& bar)
{
    const fz_text_span* span = r.span;
    const fz_text_item& item = span->items[i];
    FontInfo& info = *r.info;
    // A space glyph whose text goes on with further characters
    // begins a word of its own with them.
    const bool leadingSpace = IsSpace(ch.ucs) && i + 1 < span->len &&
                              span->items[i + 1].gid < 0 && IsWordChar(span->items[i + 1].ucs);
    if (leadingSpace) {
        FlushWord();
        ch.ucs = 0xFFFD;
        if (r.drawable) {
            const fz_point at = OriginOf(item, r.ctm);
            NoteSpace(at, at, r.dir, r.size);
        }
    }
    const int ucs = ch.ucs;
    bar = barPending_;
    barPending_ = false;
    if ((IsSpace(ucs) || ucs < 0 || ucs == 0xFFFD) && r.drawable && !leadingSpace &&
        !(fonts_.Advance(info, span->font, item.gid, r.wmode) > kNoWidth) &&
        (GlyphNamed(ctx_, span->font, item.gid, "mapstochar") ||
         GlyphNamed(ctx_, span->font, item.gid, "mapsto"))) {
        FlushWord();
        barPending_ = true;
        barOrigin_ = OriginOf(item, r.ctm);
        barPiece_ = TextPiece{seq_, r.index, i, i + 1};
        return true;
    }
    // A blank glyph without a character of its own, at least as wide as a
    // narrow space (a font whose space has no Unicode value), sets words
    // apart as a space does.
    const bool blank = (ucs < 0 || ucs == 0xFFFD || IsControl(ucs)) && r.drawable &&
                       !leadingSpace && BlankSpace(r, item);
    if (!r.drawable || !IsWordChar(ucs) || blank) {
        FlushWord();
        if (r.drawable && (IsSpace(ucs) || blank)) {
            const float adv = fonts_.Advance(info, span->font, item.gid, r.wmode);
            const fz_point at = OriginOf(item, r.ctm);
            NoteSpace(at, fz_make_point(at.x + adv * r.dirv.x, at.y + adv * r.dirv.y), r.dir,
                      r.size);
        }
        return true;
    }
    return false;
}

bool Collector::BlankSpace(const SpanRun& r, const fz_text_item& item)
{
    FontInfo& info = *r.info;
    if (!(fonts_.Advance(info, r.span->font, item.gid, r.wmode) >= kMinSpaceFactor))
        return false;
    const auto known = info.blank.find(item.gid);
    if (known != info.blank.end())
        return known->second;
    const bool blank = fz_is_empty_rect(InkOf(r.span, item, r.ctm));
    info.blank.emplace(item.gid, blank);
    return blank;
}

float Collector::AdvanceOf(const SpanRun& r, int i, int ucs)
{
    const fz_text_span* span = r.span;
    const fz_text_item& item = span->items[i];
    float adv = fonts_.Advance(*r.info, span->font, item.gid, r.wmode);
    if (!(adv > kNoWidth) && !span->font->t3procs) {
        float step = -1.0f;
        int next = i + 1;
        while (next < span->len && span->items[next].gid < 0)
            ++next;
        if (next < span->len && r.stepNorm > 0.0f)
            step = ((span->items[next].x - item.x) * r.stepX +
                    (span->items[next].y - item.y) * r.stepY) /
                   r.stepNorm;
        adv = NoWidthAdvance(span->font, item.gid, step, ucs);
    }
    return adv;
}

bool Collector::PlaceGlyph(Glyph& g, const SpanRun& r, int i, const GlyphChar& ch, bool bar)
{
    const int ucs = ch.ucs;
    if (bar && ucs == 0x2192) {
        const float dx = g.origin.x - barOrigin_.x, dy = g.origin.y - barOrigin_.y;
        const float along = dx * r.dir.x + dy * r.dir.y;
        const float across = std::fabs(dx * r.dir.y - dy * r.dir.x);
        if (along > -0.1f * r.size && along < 0.6f * r.size && across < 0.1f * r.size) {
            g.ucs = 0x21A6;
            EmitPendingAccent();
            AddGlyph(g);
            AddPiece(barPiece_);
            return false;
        }
    }
    if (const int mark = CombiningMarkOf(ucs)) {
        const bool rtlMark = IsRtlMark(ucs);
        // A right-to-left mark comes before its letter in the
        // drawing order, and its ink may reach over the letter
        // drawn before: it waits for the next letter first.
        if (rtlMark)
            PlaceMarkByInk(g, r.span, r.span->items[i], r.ctm);
        else if (AttachAccent(g, mark))
            return false;
        // One Latin accent waits at a time; the marks of a
        // right-to-left letter wait together.
        if (!rtlMark)
            EmitPendingAccent();
        pending_.push_back(PendingAccent{g, mark});
        return true;
    }
    if (!pending_.empty()) {
        // The waiting accents that lie over this glyph combine with
        // it; the others go into the text by themselves before it.
        std::size_t over = 0;
        for (PendingAccent& p : pending_) {
            if ((IsAccentBase(ucs) || ComposeAccent(ucs, p.mark)) && Over(p.glyph, g))
                pending_[over++] = p;
            else if (!IsRtlMark(p.mark) || !AttachAccent(p.glyph, p.mark))
                AddGlyph(p.glyph);
        }
        pending_.resize(over);
        AddGlyph(g);
        for (const PendingAccent& p : pending_)
            CombineLast(p.glyph, p.mark);
        pending_.clear();
        return false;
    }
    AddGlyph(g);
    if (ch.actual && word_.active) {
        // The further characters of the replacement text belong
        // to this glyph; nothing combines with them.
        for (std::size_t k = 1; k < ch.actual->size(); ++k)
            AppendText(word_.text, (*ch.actual)[k]);
        word_.lastUcs = -1;
    }
    return false;
}

fz_rect Collector::InkOf(const fz_text_span* span, const fz_text_item& item, fz_matrix ctm) const
{
    fz_matrix trm = span->trm;
    trm.e = item.x;
    trm.f = item.y;
    const fz_rect ink = fz_transform_rect(SafeBoundGlyph(ctx_, span->font, item.gid, trm), ctm);
    return fz_is_infinite_rect(ink) ? fz_empty_rect : ink;
}

void Collector::PlaceOnAxisByInk(Glyph& g, const fz_text_span* span, const fz_text_item& item,
                                 fz_matrix ctm)
{
    const fz_rect ink = InkOf(span, item, ctm);
    if (fz_is_empty_rect(ink))
        return;
    // How far the ink's middle lies below the pen position, across the
    // baseline (device space runs downward); the axis is that far above
    // the baseline that the glyph belongs on.
    const fz_point down = fz_make_point(-g.dir.y, g.dir.x);
    const float cx = 0.5f * (ink.x0 + ink.x1) - g.origin.x;
    const float cy = 0.5f * (ink.y0 + ink.y1) - g.origin.y;
    const float shift = cx * down.x + cy * down.y + kMathAxis * g.size;
    g.origin = fz_make_point(g.origin.x + shift * down.x, g.origin.y + shift * down.y);
    g.end = fz_make_point(g.end.x + shift * down.x, g.end.y + shift * down.y);
}

void Collector::PlaceMarkByInk(Glyph& g, const fz_text_span* span, const fz_text_item& item,
                               fz_matrix ctm)
{
    const fz_rect ink = InkOf(span, item, ctm);
    if (fz_is_empty_rect(ink))
        return;
    // The ink's middle and half its extent, measured along the baseline
    // from the pen position.
    const float cx = 0.5f * (ink.x0 + ink.x1) - g.origin.x;
    const float cy = 0.5f * (ink.y0 + ink.y1) - g.origin.y;
    const float mid = cx * g.dir.x + cy * g.dir.y;
    const float half = 0.5f * (std::fabs((ink.x1 - ink.x0) * g.dir.x) +
                               std::fabs((ink.y1 - ink.y0) * g.dir.y));
    const fz_point pen = g.origin;
    g.origin = fz_make_point(pen.x + (mid - half) * g.dir.x, pen.y + (mid - half) * g.dir.y);
    g.end = fz_make_point(pen.x + (mid + half) * g.dir.x, pen.y + (mid + half) * g.dir.y);
}

} // namespace parser_detail
