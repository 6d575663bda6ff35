// Text showing for page runs whose caller uses only the words. MuPDF's run
// processor works out the bounds of every glyph it shows (a quarter of the
// time a text page takes), and uses them only for the clips, masks, groups
// and pattern areas that text makes. In such a run the text-showing
// operators are taken here: the glyphs are placed as the processor places
// them, from a text state followed beside the processor's own, and the
// processor shows one stand-in glyph for each operator instead, so that it
// still flushes the text to the device when and as it would (colour,
// matrix, render mode, hidden content). The device then takes the text with
// each stand-in replaced by the glyphs it stands for (Shown).
//
// The glyphs are the processor's, bit for bit: the same matrices, the same
// advances, the same characters, in the same spans. Only the bounds of the
// text differ: the clips, masks, groups and pattern areas that text makes
// follow the stand-ins, which stand far off the page, and so does what a
// pattern or a soft mask paints for text. Glyphs that the processor draws
// by running their procedure (Type 3 glyphs that cannot be cached) are
// shown by the processor itself, in their operator's place. One case is
// not followed: a pattern cell that shows text without choosing a font
// shows it in the font of the state the pattern was chosen in, which is
// taken here to be the font in force where the cell is painted.
#pragma once

#include "internal.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace parser_detail {

class TextShow {
public:
    TextShow() = default;
    ~TextShow() { EndPage(); }
    TextShow(const TextShow&) = delete;
    TextShow& operator=(const TextShow&) = delete;

    // A page run starts: the state of the last one goes (the memory for the
    // glyphs stays, for the next pages of a parser).
    void StartPage(fz_context* ctx);
    // The page run has ended: the fonts and the text kept for it are let go.
    void EndPage();

    // Puts the operators of this object in place of the run processor's
    // text operators (and around those that may run nested contents), for
    // the run of `proc` on this thread until Detach. Plain frame.
    void Attach(pdf_processor* proc);
    void Detach();

    // The text that a device is given by the attached processor, with every
    // stand-in glyph replaced by the glyphs it stands for; `drawn` itself
    // when it holds none. The text made here is only to be read, never
    // given to MuPDF; it is valid until the next call. Null when it cannot
    // be made (out of memory).
    const fz_text* Shown(const fz_text* drawn);

    // The device is told that a soft mask begins or ends: the processor
    // runs the mask's contents between the two and puts its text matrices
    // back afterwards, which is done here too.
    void MaskBegins();
    void MaskEnds();

private:
    // The part of the graphics state that showing text reads (saved by q).
    struct State {
        float charSpace = 0.0f;
        float wordSpace = 0.0f;
        float scale = 1.0f;
        float leading = 0.0f;
        pdf_font_desc* font = nullptr;
        float size = -1.0f;
        float rise = 0.0f;
    };
    // The glyphs of one text-showing operator that a stand-in stands for:
    // items [begin, end) of items_, all of one font and matrix. The chunks
    // of a run are kept in the order of their operators until it ends: a
    // text may be drawn inside the drawing of another (a soft mask), or
    // never (hidden content).
    struct Chunk {
        fz_font* font;
        int wmode;
        fz_matrix trm; // e and f are those of each item
        // The stand-in as the processor shows it: its glyph, where it stands
        // and how many items its character takes.
        int gid;
        float x, y;
        int standInItems;
        std::size_t begin, end;
    };
    // What a code of a font stands for, as the lookups of the processor's
    // show_string and pdf_show_char give it: they depend on the font and the
    // code alone, and a page shows each code of its fonts many times.
    struct Code {
        int cid;     // -1: no glyph
        int gid;
        bool direct; // drawn by its procedure
        int width;   // horizontal writing: the advance, in thousandths of an em
        pdf_vmtx vertical;
        int ucslen;
        int ucs[PDF_MRANGE_CAP];
    };
    // The codes of one font met on the page: those below 256 (every code of
    // a simple font) in a table, the others in a map.
    struct FontCodes {
        pdf_font_desc* font = nullptr;
        bool known[256] = {};
        Code low[256];
        std::unordered_map<unsigned int, Code> high;
    };
    // Where the codes of a string begin and end.
    struct Bytes {
        const unsigned char* at;
        std::size_t len;
    };

    friend struct TextShowOps;

    // Starts a text-showing operator.
    void StartOperator();
    // Places the glyphs of a string (as the processor's show_string does)
    // and appends them to the operator's chunk, opened by its first glyph,
    // whose code is the stand-in. Sets direct_ when a glyph must be drawn by
    // the processor, lost_ when the glyphs could not be kept; the text
    // matrix moves on all the same.
    void ShowString(const unsigned char* s, std::size_t len);
    // The strings and spaces of a TJ array (or a lone string).
    void ShowArray(pdf_obj* array);
    void ShowSpace(float tadj);
    // Ends the operator: the processor shows its stand-in, or, for glyphs it
    // must draw itself or that could not be kept, runs `full` (the operator
    // as it would run it) from the text matrix `before`. Plain frame.
    template <class Full> void Finish(const fz_matrix& before, Full full);
    // Keeps a reference to a font the state may name until the run ends.
    void Remember(pdf_font_desc* font);
    // The codes met of a font on this page; null when they cannot be kept.
    FontCodes* CodesOf(pdf_font_desc* font);
    // What code `cpt` of the font stands for, looked up when first met
    // (into `scratch` when it cannot be kept).
    const Code& CodeOf(pdf_font_desc* font, FontCodes* codes, unsigned int cpt, Code& scratch);
    void LookUpCode(pdf_font_desc* font, unsigned int cpt, Code& code);
    // The text matrix the stand-in of chunk number `chunk` is shown with.
    static fz_matrix StandInMatrix(std::size_t chunk);
    // The chunk whose stand-in an item of the processor's text is; null for
    // a glyph the processor placed itself.
    const Chunk* StandIn(const fz_text_span* span, const fz_text_item& item) const;
    // Makes shown_ the glyphs of `drawn` with each stand-in replaced by its
    // chunk, in spans as fz_show_glyph would make them; true when there was
    // a stand-in.
    bool Replace(const fz_text* drawn);
    // Appends items of one font, direction and matrix to shown_.
    void Add(fz_font* font, const fz_matrix& trm, int wmode, unsigned bidi, unsigned markup,
             unsigned language, const fz_text_item* items, std::size_t count);

    fz_context* ctx_ = nullptr;
    pdf_processor* proc_ = nullptr;
    pdf_processor orig_{};  // the processor's own operators
    TextShow* outer_ = nullptr;
    State state_;
    std::vector<State> saved_; // by q
    fz_matrix tm_ = fz_identity;
    fz_matrix tlm_ = fz_identity;
    std::vector<fz_matrix> maskSaved_; // tm_ and tlm_ by soft mask
    std::vector<pdf_font_desc*> fonts_; // kept while the run lasts
    std::vector<fz_text_item> items_;
    std::vector<Chunk> chunks_;
    // The codes of the fonts of the page; the first fontsMet_ are in use.
    std::vector<std::unique_ptr<FontCodes>> codes_;
    std::size_t fontsMet_ = 0;
    FontCodes* lastCodes_ = nullptr;
    // The operator being shown: its chunk (when it has glyphs), its
    // stand-in's codes, and whether one of its glyphs is drawn directly.
    bool open_ = false;
    Bytes standIn_{nullptr, 0};
    bool direct_ = false;
    bool lost_ = false;
    // Set when the state here may no longer be the processor's (out of
    // memory): no text is made from then on.
    bool broken_ = false;
    // The text last given to the device (and its first item), and the text
    // made of it.
    const fz_text* lastDrawn_ = nullptr;
    fz_text_item lastFirst_{};
    fz_text shown_{};
    std::vector<fz_text_span> spans_;
    std::vector<fz_text_item> shownItems_;
};

} // namespace parser_detail
