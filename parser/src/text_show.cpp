// Text showing without glyph bounds (text_show.h): the text operators of a
// run processor taken over, the glyphs placed here, the stand-ins shown by
// the processor and replaced in the text its device is given.
#include "text_show.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace parser_detail {
namespace {

// The operators receive the processor, not this object: a page runs on one
// thread, and the object attached on that thread is the one they serve.
thread_local TextShow* tShow = nullptr;

// Stand-ins stand this far apart along x in text space, one operator after
// the other (k times 4096 is exact in a float for every k below 2^24), so
// that where one stands tells which operator's it is.
constexpr float kStandInStep = 4096.0f;

} // namespace

// The operators put in place of the processor's (a friend of TextShow). A
// function that calls one of the processor's own operators is a plain
// frame: MuPDF may leave it by longjmp.
struct TextShowOps {
    static TextShow& S() { return *tShow; }

    // The text state as the processor keeps it, saved and restored around an
    // operator that may run contents of its own (a pattern, a soft mask, a
    // form) under a copy of the graphics state: what those contents change
    // is undone with the copy.
    template <class Call> static void Around(fz_context* ctx, Call call)
    {
        TextShow& s = S();
        const TextShow::State state = s.state_;
        const std::size_t depth = s.saved_.size();
        fz_try(ctx) call();
        fz_always(ctx)
        {
            s.state_ = state;
            // The q of the nested contents were all restored by them; one
            // left over by an error goes.
            if (s.saved_.size() > depth)
                s.saved_.resize(depth);
        }
        fz_catch(ctx) fz_rethrow(ctx);
    }

    // ---- text state (part of the graphics state) ------------------------
    static void q(fz_context* ctx, pdf_processor* proc)
    {
        TextShow& s = S();
        s.orig_.op_q(ctx, proc);
        try {
            s.saved_.push_back(s.state_);
        } catch (...) {
            s.broken_ = true;
        }
    }
    static void Q(fz_context* ctx, pdf_processor* proc)
    {
        TextShow& s = S();
        Around(ctx, [&] { s.orig_.op_Q(ctx, proc); });
        if (!s.saved_.empty()) {
            s.state_ = s.saved_.back();
            s.saved_.pop_back();
        }
    }
    static void Tc(fz_context* ctx, pdf_processor* proc, float v)
    {
        S().state_.charSpace = v;
        S().orig_.op_Tc(ctx, proc, v);
    }
    static void Tw(fz_context* ctx, pdf_processor* proc, float v)
    {
        S().state_.wordSpace = v;
        S().orig_.op_Tw(ctx, proc, v);
    }
    static void Tz(fz_context* ctx, pdf_processor* proc, float v)
    {
        // As the processor keeps it: written 100 times larger.
        S().state_.scale = v / 100;
        S().orig_.op_Tz(ctx, proc, v);
    }
    static void TL(fz_context* ctx, pdf_processor* proc, float v)
    {
        S().state_.leading = v;
        S().orig_.op_TL(ctx, proc, v);
    }
    static void Tf(fz_context* ctx, pdf_processor* proc, const char* name, pdf_font_desc* font,
                   float size)
    {
        TextShow& s = S();
        s.orig_.op_Tf(ctx, proc, name, font, size);
        s.Remember(font);
        s.state_.font = font;
        s.state_.size = size;
    }
    static void Ts(fz_context* ctx, pdf_processor* proc, float v)
    {
        S().state_.rise = v;
        S().orig_.op_Ts(ctx, proc, v);
    }

    // ---- text object and position ---------------------------------------
    // The processor moves its own matrices too; they are set from these
    // before it shows anything.
    static void BT(fz_context* ctx, pdf_processor* proc)
    {
        TextShow& s = S();
        s.tm_ = fz_identity;
        s.tlm_ = fz_identity;
        s.orig_.op_BT(ctx, proc);
    }
    static void Td(fz_context* ctx, pdf_processor* proc, float tx, float ty)
    {
        TextShow& s = S();
        s.tlm_ = fz_pre_translate(s.tlm_, tx, ty);
        s.tm_ = s.tlm_;
        s.orig_.op_Td(ctx, proc, tx, ty);
    }
    static void TD(fz_context* ctx, pdf_processor* proc, float tx, float ty)
    {
        TextShow& s = S();
        s.state_.leading = -ty;
        s.tlm_ = fz_pre_translate(s.tlm_, tx, ty);
        s.tm_ = s.tlm_;
        s.orig_.op_TD(ctx, proc, tx, ty);
    }
    static void Tm(fz_context* ctx, pdf_processor* proc, float a, float b, float c, float d,
                   float e, float f)
    {
        TextShow& s = S();
        s.tm_ = fz_make_matrix(a, b, c, d, e, f);
        s.tlm_ = s.tm_;
        s.orig_.op_Tm(ctx, proc, a, b, c, d, e, f);
    }
    static void NewLine(TextShow& s)
    {
        s.tlm_ = fz_pre_translate(s.tlm_, 0, -s.state_.leading);
        s.tm_ = s.tlm_;
    }
    static void Tstar(fz_context* ctx, pdf_processor* proc)
    {
        NewLine(S());
        S().orig_.op_Tstar(ctx, proc);
    }

    // ---- text showing ---------------------------------------------------
    static void Tj(fz_context* ctx, pdf_processor* proc, char* str, std::size_t len)
    {
        TextShow& s = S();
        if (!s.state_.font) {
            s.orig_.op_Tj(ctx, proc, str, len);
            return;
        }
        s.StartOperator();
        const fz_matrix before = s.tm_;
        s.ShowString(reinterpret_cast<const unsigned char*>(str), len);
        s.Finish(before, [&] { s.orig_.op_Tj(ctx, proc, str, len); });
    }
    static void squote(fz_context* ctx, pdf_processor* proc, char* str, std::size_t len)
    {
        TextShow& s = S();
        NewLine(s);
        if (!s.state_.font) {
            s.orig_.op_squote(ctx, proc, str, len);
            return;
        }
        Tj(ctx, proc, str, len);
    }
    static void dquote(fz_context* ctx, pdf_processor* proc, float aw, float ac, char* str,
                       std::size_t len)
    {
        TextShow& s = S();
        if (!s.state_.font) {
            s.state_.wordSpace = aw;
            s.state_.charSpace = ac;
            NewLine(s);
            s.orig_.op_dquote(ctx, proc, aw, ac, str, len);
            return;
        }
        Tw(ctx, proc, aw);
        Tc(ctx, proc, ac);
        NewLine(s);
        Tj(ctx, proc, str, len);
    }
    static void TJ(fz_context* ctx, pdf_processor* proc, pdf_obj* array)
    {
        TextShow& s = S();
        if (!s.state_.font) {
            s.orig_.op_TJ(ctx, proc, array);
            return;
        }
        s.StartOperator();
        const fz_matrix before = s.tm_;
        // An item that cannot be read ends the operator, as it ends the
        // processor's: the glyphs before it are shown.
        int failed = 0;
        fz_try(ctx) s.ShowArray(array);
        fz_catch(ctx) failed = 1;
        s.Finish(before, [&] { s.orig_.op_TJ(ctx, proc, array); });
        if (failed)
            fz_throw(ctx, FZ_ERROR_GENERIC, "cannot show text array");
    }

    // ---- contents of their own ------------------------------------------
    static void DoForm(fz_context* ctx, pdf_processor* proc, const char* name, pdf_obj* form,
                       pdf_obj* resources)
    {
        TextShow& s = S();
        Around(ctx, [&] { s.orig_.op_Do_form(ctx, proc, name, form, resources); });
    }

    // An operator that may flush the text or run contents of its own.
    template <auto Op> struct Wrap;
    template <class... Args, void (*pdf_processor::*Op)(fz_context*, pdf_processor*, Args...)>
    struct Wrap<Op> {
        static void Call(fz_context* ctx, pdf_processor* proc, Args... args)
        {
            TextShow& s = S();
            Around(ctx, [&] { (s.orig_.*Op)(ctx, proc, args...); });
        }
        static void Put(pdf_processor* proc)
        {
            if (proc->*Op)
                proc->*Op = Call;
        }
    };
};

void TextShow::StartPage(fz_context* ctx)
{
    EndPage();
    ctx_ = ctx;
    state_ = State{};
    saved_.clear();
    tm_ = fz_identity;
    tlm_ = fz_identity;
    maskSaved_.clear();
    items_.clear();
    chunks_.clear();
    fontsMet_ = 0;
    lastCodes_ = nullptr;
    StartOperator();
    broken_ = false;
}

void TextShow::EndPage()
{
    if (!ctx_)
        return;
    lastDrawn_ = nullptr;
    for (pdf_font_desc* f : fonts_)
        pdf_drop_font(ctx_, f);
    fonts_.clear();
    state_ = State{};
    saved_.clear();
    ctx_ = nullptr;
}

void TextShow::Remember(pdf_font_desc* font)
{
    // The fonts of a page are few: each is kept once, so that the state
    // saved here never names a font that is gone.
    if (!font)
        return;
    for (pdf_font_desc* f : fonts_)
        if (f == font)
            return;
    try {
        fonts_.push_back(font);
    } catch (...) {
        broken_ = true;
        return;
    }
    pdf_keep_font(ctx_, font);
}

void TextShow::Attach(pdf_processor* proc)
{
    using Ops = TextShowOps;
    proc_ = proc;
    orig_ = *proc;
    outer_ = tShow;
    tShow = this;
    proc->op_q = Ops::q;
    proc->op_Q = Ops::Q;
    proc->op_Tc = Ops::Tc;
    proc->op_Tw = Ops::Tw;
    proc->op_Tz = Ops::Tz;
    proc->op_TL = Ops::TL;
    proc->op_Tf = Ops::Tf;
    proc->op_Ts = Ops::Ts;
    proc->op_BT = Ops::BT;
    proc->op_Td = Ops::Td;
    proc->op_TD = Ops::TD;
    proc->op_Tm = Ops::Tm;
    proc->op_Tstar = Ops::Tstar;
    proc->op_Tj = Ops::Tj;
    proc->op_TJ = Ops::TJ;
    proc->op_squote = Ops::squote;
    proc->op_dquote = Ops::dquote;
    proc->op_Do_form = Ops::DoForm;
    // Every operator that flushes the text or paints may run contents of
    // their own (a text or shape filled with a pattern, a soft mask).
    Ops::Wrap<&pdf_processor::op_w>::Put(proc);
    Ops::Wrap<&pdf_processor::op_j>::Put(proc);
    Ops::Wrap<&pdf_processor::op_J>::Put(proc);
    Ops::Wrap<&pdf_processor::op_M>::Put(proc);
    Ops::Wrap<&pdf_processor::op_d>::Put(proc);
    Ops::Wrap<&pdf_processor::op_ri>::Put(proc);
    Ops::Wrap<&pdf_processor::op_gs_BM>::Put(proc);
    Ops::Wrap<&pdf_processor::op_gs_ca>::Put(proc);
    Ops::Wrap<&pdf_processor::op_gs_CA>::Put(proc);
    Ops::Wrap<&pdf_processor::op_gs_SMask>::Put(proc);
    Ops::Wrap<&pdf_processor::op_gs_OP>::Put(proc);
    Ops::Wrap<&pdf_processor::op_gs_op>::Put(proc);
    Ops::Wrap<&pdf_processor::op_gs_OPM>::Put(proc);
    Ops::Wrap<&pdf_processor::op_gs_UseBlackPtComp>::Put(proc);
    Ops::Wrap<&pdf_processor::op_cm>::Put(proc);
    Ops::Wrap<&pdf_processor::op_S>::Put(proc);
    Ops::Wrap<&pdf_processor::op_s>::Put(proc);
    Ops::Wrap<&pdf_processor::op_F>::Put(proc);
    Ops::Wrap<&pdf_processor::op_f>::Put(proc);
    Ops::Wrap<&pdf_processor::op_fstar>::Put(proc);
    Ops::Wrap<&pdf_processor::op_B>::Put(proc);
    Ops::Wrap<&pdf_processor::op_Bstar>::Put(proc);
    Ops::Wrap<&pdf_processor::op_b>::Put(proc);
    Ops::Wrap<&pdf_processor::op_bstar>::Put(proc);
    Ops::Wrap<&pdf_processor::op_n>::Put(proc);
    Ops::Wrap<&pdf_processor::op_ET>::Put(proc);
    Ops::Wrap<&pdf_processor::op_CS>::Put(proc);
    Ops::Wrap<&pdf_processor::op_cs>::Put(proc);
    Ops::Wrap<&pdf_processor::op_SC_pattern>::Put(proc);
    Ops::Wrap<&pdf_processor::op_sc_pattern>::Put(proc);
    Ops::Wrap<&pdf_processor::op_SC_shade>::Put(proc);
    Ops::Wrap<&pdf_processor::op_sc_shade>::Put(proc);
    Ops::Wrap<&pdf_processor::op_SC_color>::Put(proc);
    Ops::Wrap<&pdf_processor::op_sc_color>::Put(proc);
    Ops::Wrap<&pdf_processor::op_G>::Put(proc);
    Ops::Wrap<&pdf_processor::op_g>::Put(proc);
    Ops::Wrap<&pdf_processor::op_RG>::Put(proc);
    Ops::Wrap<&pdf_processor::op_rg>::Put(proc);
    Ops::Wrap<&pdf_processor::op_K>::Put(proc);
    Ops::Wrap<&pdf_processor::op_k>::Put(proc);
    Ops::Wrap<&pdf_processor::op_BI>::Put(proc);
    Ops::Wrap<&pdf_processor::op_sh>::Put(proc);
    Ops::Wrap<&pdf_processor::op_Do_image>::Put(proc);
    Ops::Wrap<&pdf_processor::op_END>::Put(proc);
}

void TextShow::Detach()
{
    if (proc_)
        tShow = outer_;
    proc_ = nullptr;
}

void TextShow::MaskBegins()
{
    try {
        maskSaved_.push_back(tm_);
        maskSaved_.push_back(tlm_);
    } catch (...) {
        broken_ = true;
    }
}

void TextShow::MaskEnds()
{
    if (maskSaved_.size() < 2)
        return;
    tlm_ = maskSaved_.back();
    maskSaved_.pop_back();
    tm_ = maskSaved_.back();
    maskSaved_.pop_back();
}

void TextShow::ShowSpace(float tadj)
{
    // As the processor's pdf_show_space.
    if (state_.font->wmode == 0)
        tm_ = fz_pre_translate(tm_, tadj * state_.scale, 0);
    else
        tm_ = fz_pre_translate(tm_, 0, tadj);
}

void TextShow::StartOperator()
{
    open_ = false;
    direct_ = false;
    lost_ = false;
    standIn_ = Bytes{nullptr, 0};
}

void TextShow::ShowArray(pdf_obj* array)
{
    // As the processor's pdf_show_text.
    if (pdf_is_array(ctx_, array)) {
        const int n = pdf_array_len(ctx_, array);
        for (int i = 0; i < n; ++i) {
            pdf_obj* item = pdf_array_get(ctx_, array, i);
            if (pdf_is_string(ctx_, item))
                ShowString(reinterpret_cast<const unsigned char*>(pdf_to_str_buf(ctx_, item)),
                           pdf_to_str_len(ctx_, item));
            else
                ShowSpace(-pdf_to_real(ctx_, item) * state_.size * 0.001f);
        }
    } else if (pdf_is_string(ctx_, array)) {
        ShowString(reinterpret_cast<const unsigned char*>(pdf_to_str_buf(ctx_, array)),
                   pdf_to_str_len(ctx_, array));
    }
}

TextShow::FontCodes* TextShow::CodesOf(pdf_font_desc* font)
{
    if (lastCodes_ && lastCodes_->font == font)
        return lastCodes_;
    for (std::size_t i = 0; i < fontsMet_; ++i)
        if (codes_[i]->font == font)
            return lastCodes_ = codes_[i].get();
    try {
        if (fontsMet_ == codes_.size())
            codes_.push_back(std::make_unique<FontCodes>());
    } catch (...) {
        return nullptr;
    }
    FontCodes& codes = *codes_[fontsMet_++];
    codes.font = font;
    std::fill(std::begin(codes.known), std::end(codes.known), false);
    codes.high.clear();
    return lastCodes_ = &codes;
}

void TextShow::LookUpCode(pdf_font_desc* font, unsigned int cpt, Code& code)
{
    // As the processor's show_string, pdf_tos_make_trm and pdf_show_char.
    code.cid = pdf_lookup_cmap(font->encoding, cpt);
    if (code.cid < 0)
        return;
    const int cid = code.cid;
    code.width = 0;
    code.vertical = pdf_vmtx{};
    if (font->wmode == 0)
        code.width = pdf_lookup_hmtx(ctx_, font, cid).w;
    if (font->wmode == 1)
        code.vertical = pdf_lookup_vmtx(ctx_, font, cid);
    code.gid = pdf_font_cid_to_gid(ctx_, font, cid);
    code.direct = !fz_glyph_cacheable(ctx_, font->font, code.gid);
    int* ucs = code.ucs;
    int ucslen = 0;
    if (font->to_unicode)
        ucslen = pdf_lookup_cmap_full(font->to_unicode, cid, ucs);
    if (ucslen == 0 && static_cast<std::size_t>(cid) < font->cid_to_ucs_len) {
        ucs[0] = font->cid_to_ucs[cid];
        ucslen = 1;
    }
    if (ucslen == 0 || (ucslen == 1 && ucs[0] == 0)) {
        ucs[0] = FZ_REPLACEMENT_CHARACTER;
        ucslen = 1;
    }
    code.ucslen = ucslen;
}

const TextShow::Code& TextShow::CodeOf(pdf_font_desc* font, FontCodes* codes, unsigned int cpt,
                                       Code& scratch)
{
    if (codes && cpt < 256) {
        Code& code = codes->low[cpt];
        if (!codes->known[cpt]) {
            LookUpCode(font, cpt, code);
            codes->known[cpt] = true;
        }
        return code;
    }
    if (codes) {
        const auto found = codes->high.find(cpt);
        if (found != codes->high.end())
            return found->second;
        LookUpCode(font, cpt, scratch);
        try {
            return codes->high.emplace(cpt, scratch).first->second;
        } catch (...) {
            return scratch;
        }
    }
    LookUpCode(font, cpt, scratch);
    return scratch;
}

void TextShow::ShowString(const unsigned char* s, std::size_t len)
{
    // As the processor's show_string and pdf_show_char, with
    // pdf_tos_make_trm and pdf_tos_move_after_char but for the bounds.
    pdf_font_desc* font = state_.font;
    const State& st = state_;
    FontCodes* codes = CodesOf(font);
    Code scratch;
    unsigned char* at = const_cast<unsigned char*>(s);
    unsigned char* const end = at + len;
    while (at < end) {
        unsigned int cpt = 0;
        const int w = pdf_decode_cmap(font->encoding, at, end, &cpt);
        const unsigned char* code = at;
        at += w;
        const Code& c = codes && cpt < 256 && codes->known[cpt]
                            ? codes->low[cpt]
                            : CodeOf(font, codes, cpt, scratch);
        if (c.cid >= 0) {
            fz_matrix tsm;
            tsm.a = st.size * st.scale;
            tsm.b = 0;
            tsm.c = 0;
            tsm.d = st.size;
            tsm.e = 0;
            tsm.f = st.rise;
            float charTx = 0.0f, charTy = 0.0f;
            if (font->wmode == 0) {
                const float w0 = c.width * 0.001f;
                charTx = (w0 * st.size + st.charSpace) * st.scale;
                charTy = 0;
            }
            if (font->wmode == 1) {
                const pdf_vmtx& v = c.vertical;
                const float w1 = v.w * 0.001f;
                tsm.e -= v.x * std::fabs(st.size) * 0.001f;
                tsm.f -= v.y * st.size * 0.001f;
                charTx = 0;
                charTy = w1 * st.size + st.charSpace;
            }
            const fz_matrix trm = fz_concat(tsm, tm_);
            const int gid = c.gid;
            if (c.direct)
                direct_ = true;
            const int* ucs = c.ucs;
            const int ucslen = c.ucslen;

            try {
                if (lost_) {
                    // The glyphs are shown by the processor.
                } else if (!open_) {
                    // The first glyph of the operator: the processor shows
                    // it alone, one step along from the last stand-in.
                    const fz_matrix there = fz_concat(tsm, StandInMatrix(chunks_.size()));
                    chunks_.push_back(Chunk{font->font, font->wmode, trm, gid, there.e, there.f,
                                            ucslen, items_.size(), items_.size()});
                    standIn_ = Bytes{code, static_cast<std::size_t>(w)};
                    open_ = true;
                }
                if (!lost_) {
                    items_.push_back(fz_text_item{trm.e, trm.f, gid, ucs[0]});
                    for (int i = 1; i < ucslen; ++i)
                        items_.push_back(fz_text_item{trm.e, trm.f, -1, ucs[i]});
                    chunks_.back().end = items_.size();
                }
            } catch (...) {
                lost_ = true;
            }
            tm_ = fz_pre_translate(tm_, charTx, charTy);
        }
        if (cpt == 32 && w == 1)
            ShowSpace(st.wordSpace);
    }
}

template <class Full> void TextShow::Finish(const fz_matrix& before, Full full)
{
    const bool open = open_;
    const bool direct = direct_;
    const bool lost = lost_;
    const Bytes standIn = standIn_;
    StartOperator();
    if (!open && !lost)
        return; // no glyph: the processor would show nothing either
    fz_context* ctx = ctx_;
    pdf_processor* proc = proc_;
    if (!direct && !lost) {
        // The stand-in, where its chunk notes it.
        const fz_matrix at = StandInMatrix(chunks_.size() - 1);
        TextShowOps::Around(ctx, [&] {
            orig_.op_Tm(ctx, proc, at.a, at.b, at.c, at.d, at.e, at.f);
            orig_.op_Tj(ctx, proc, reinterpret_cast<char*>(const_cast<unsigned char*>(standIn.at)),
                        standIn.len);
        });
        return;
    }
    // The glyphs the processor shows itself, from where the operator began;
    // the chunk keeps its place (the places of the chunks after it follow
    // their number) and is never found.
    if (open) {
        items_.resize(chunks_.back().begin);
        chunks_.back().end = chunks_.back().begin;
        chunks_.back().gid = -1;
    }
    TextShowOps::Around(ctx, [&] {
        orig_.op_Tm(ctx, proc, before.a, before.b, before.c, before.d, before.e, before.f);
        full();
    });
}

fz_matrix TextShow::StandInMatrix(std::size_t chunk)
{
    return fz_make_matrix(1, 0, 0, 1, static_cast<float>(chunk + 1) * kStandInStep, 0);
}

const TextShow::Chunk* TextShow::StandIn(const fz_text_span* span, const fz_text_item& item) const
{
    if (item.gid < 0 || !(std::fabs(item.x) < 1e9f))
        return nullptr;
    const long k = std::lround(item.x / kStandInStep) - 1;
    if (k < 0 || static_cast<std::size_t>(k) >= chunks_.size())
        return nullptr;
    const Chunk& c = chunks_[static_cast<std::size_t>(k)];
    if (c.font != span->font || c.gid != item.gid || c.x != item.x || c.y != item.y)
        return nullptr;
    return &c;
}

const fz_text* TextShow::Shown(const fz_text* drawn)
{
    if (broken_)
        return nullptr;
    if (!drawn || !drawn->head || drawn->head->len <= 0 || chunks_.empty())
        return drawn;
    // The same text drawn again (filled and stroked): what was made of it.
    const fz_text_item& first = drawn->head->items[0];
    if (drawn == lastDrawn_ && first.x == lastFirst_.x && first.y == lastFirst_.y &&
        first.gid == lastFirst_.gid)
        return &shown_;
    lastDrawn_ = nullptr;
    bool any = false;
    try {
        any = Replace(drawn);
    } catch (...) {
        return nullptr;
    }
    if (!any)
        return drawn;
    lastDrawn_ = drawn;
    lastFirst_ = first;
    return &shown_;
}

void TextShow::Add(fz_font* font, const fz_matrix& trm, int wmode, unsigned bidi, unsigned markup,
                   unsigned language, const fz_text_item* items, std::size_t count)
{
    // A glyph goes on the last span when it has the span's font, direction
    // and matrix, as fz_show_glyph puts it there.
    if (spans_.empty() || spans_.back().font != font || spans_.back().wmode != unsigned(wmode) ||
        spans_.back().bidi_level != bidi || spans_.back().markup_dir != markup ||
        spans_.back().language != language || spans_.back().trm.a != trm.a ||
        spans_.back().trm.b != trm.b || spans_.back().trm.c != trm.c ||
        spans_.back().trm.d != trm.d) {
        fz_text_span span{};
        span.font = font;
        span.trm = fz_make_matrix(trm.a, trm.b, trm.c, trm.d, 0, 0);
        span.wmode = unsigned(wmode);
        span.bidi_level = bidi;
        span.markup_dir = markup;
        span.language = language;
        // Until the text is whole, `cap` holds where the span's items begin.
        span.cap = static_cast<int>(shownItems_.size());
        spans_.push_back(span);
    }
    shownItems_.insert(shownItems_.end(), items, items + count);
    spans_.back().len += static_cast<int>(count);
}

bool TextShow::Replace(const fz_text* drawn)
{
    spans_.clear();
    shownItems_.clear();
    bool any = false;
    for (const fz_text_span* span = drawn->head; span; span = span->next) {
        for (int i = 0; i < span->len; ++i) {
            const fz_text_item& item = span->items[i];
            if (const Chunk* c = StandIn(span, item)) {
                Add(c->font, c->trm, c->wmode, 0, FZ_BIDI_NEUTRAL, FZ_LANG_UNSET,
                    items_.data() + c->begin, c->end - c->begin);
                // The further characters of the stand-in go with it.
                i += c->standInItems - 1;
                any = true;
                continue;
            }
            Add(span->font, span->trm, span->wmode, span->bidi_level, span->markup_dir,
                span->language, &item, 1);
        }
    }
    // The spans point into the items once these no longer move.
    for (std::size_t k = 0; k < spans_.size(); ++k) {
        fz_text_span& span = spans_[k];
        span.items = shownItems_.data() + span.cap;
        span.cap = span.len;
        span.next = k + 1 < spans_.size() ? &spans_[k + 1] : nullptr;
    }
    shown_.refs = 1;
    shown_.head = spans_.empty() ? nullptr : &spans_.front();
    shown_.tail = spans_.empty() ? nullptr : &spans_.back();
    return any;
}

} // namespace parser_detail
