// Non-throwing wrappers of the MuPDF calls that the C++ code makes. Each one
// catches MuPDF's error inside its own frame, which holds no object with a
// destructor, and reports it through its result.
#pragma once

#include <cstddef>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

namespace parser_detail {

// Colour in sRGB, each channel 0..1; black when the conversion fails.
void SafeToRgb(fz_context* ctx, fz_colorspace* cs, const float* color, fz_color_params params,
               float rgb[3]);

// Bounds of a path as drawn (stroke may be null); fz_empty_rect on failure.
fz_rect SafeBoundPath(fz_context* ctx, const fz_path* path, const fz_stroke_state* stroke,
                      fz_matrix ctm);

fz_rect SafeBoundShade(fz_context* ctx, fz_shade* shade, fz_matrix ctm);

fz_rect SafeBoundText(fz_context* ctx, const fz_text* text, fz_matrix ctm);

// Walks a path; false when MuPDF failed (the walker's own errors are the
// walker's business).
bool SafeWalkPath(fz_context* ctx, const fz_path* path, const fz_path_walker* walker, void* arg);

// The ink of a glyph drawn with the text matrix `trm` (glyph space to
// user space); fz_empty_rect on failure.
fz_rect SafeBoundGlyph(fz_context* ctx, fz_font* font, int gid, fz_matrix trm);

// Advance of a glyph in units of `em` (of the font's text space); 0 on
// failure and for an absurd advance.
float SafeAdvance(fz_context* ctx, fz_font* font, int gid, int wmode, float em = 1.0f);

// The glyph of a Unicode character in a font program's own character map;
// 0 when it has none, when the font has no program (Type 3) and on failure.
int SafeEncodeCharacter(fz_context* ctx, fz_font* font, int ucs);

// Font ascender and descender in em (descender negative), sanitised.
void SafeAscDesc(fz_context* ctx, fz_font* font, float* asc, float* desc);

// Makes the appearances that the form fields of a document lack, so that
// their values are walked and drawn with the page: every field when the form
// asks readers to make them (NeedAppearances), otherwise the fields without
// a normal appearance. The appearances are kept in the open document only.
// Failures leave the fields as they are.
void SafeMakeFormAppearances(fz_context* ctx, fz_document* doc);

// Lets go of the objects of the file that MuPDF keeps parsed and that
// nothing uses any more (the dictionaries and streams of the pages read
// before): without this a long document's objects pile up page by page.
// Called with no page open.
void SafeClearParsedObjects(fz_context* ctx, fz_document* doc);

// Loads a page; null on failure.
fz_page* SafeLoadPage(fz_context* ctx, fz_document* doc, int page);

// Bounds of a page; false on failure.
bool SafeBoundPage(fz_context* ctx, fz_page* page, fz_rect* out);

// The links of a page (caller drops with fz_drop_link); null when none or on failure.
fz_link* SafeLoadLinks(fz_context* ctx, fz_page* page);

// Resolves an internal link to a page index from 0; -1 when it cannot.
int SafeResolveLinkPage(fz_context* ctx, fz_document* doc, const char* uri);

int SafeIsExternalLink(fz_context* ctx, const char* uri);

// The most pixels a picture is decoded to (8192 x 8192): a header that
// claims more must not make the process take gigabytes.
constexpr double kMaxDecodedPixels = 8192.0 * 8192.0;

// Decodes a picture for writing: its pixels in grey or RGB, with alpha when
// the picture has transparency of its own (colour key, alpha channel) or is a
// stencil (alpha only). A picture above kMaxDecodedPixels comes scaled down
// within it where its format allows, else not at all. Null on failure.
fz_pixmap* SafeDecodeImage(fz_context* ctx, fz_image* image);

// The fonts a page names in its resources and in those of the forms it
// draws (two levels down), loaded: each entry holds a reference to the font
// and to the object the store finds it by. The pictures named there are
// sized from their dictionaries alone, so that what a page brings into the
// store is known without decoding anything.
struct PageFonts {
    static constexpr int kMaxFonts = 64;
    static constexpr int kMaxForms = 32;
    pdf_obj* ref[kMaxFonts];
    pdf_font_desc* desc[kMaxFonts];
    int count;
    int form[kMaxForms]; // object numbers of the forms walked
    int forms;
    std::size_t pictureBytes; // the pictures decoded, 8 bits a component
    std::size_t pictureStreamBytes; // their streams as stored in the file
};

// Fills `out` with the fonts of page `page` (Type3 fonts aside: their glyphs
// are pages of their own, read again as the page asks) and the sizes of its
// pictures; out->count is 0 for a document other than PDF.
void SafeLoadPageFonts(fz_context* ctx, fz_document* doc, int page, PageFonts* out);

// Empties the context's store and puts back the `count` fonts given (keyed
// by their objects), which the caller holds.
void SafeEmptyStoreKeepingFonts(fz_context* ctx, pdf_obj* const* refs, pdf_font_desc* const* descs,
                                int count);

} // namespace parser_detail
