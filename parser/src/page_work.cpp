// The drawing calls of MuPDF's interpreter and display lists, counted
// against the budget of the page run on their thread (see page_limits.h).
//
// The library is linked with MuPDF's device calls wrapped (-Wl,--wrap): each
// call that the content of a page makes, from the interpreter or from a
// recording played back, passes through here on its way to the device,
// which is where a page that would draw 2^40 times is stopped. Only the
// call the content made is counted: what a device in front of another
// (recording, filtering, watching for colour) passes on runs inside it.
#include "internal.h"

namespace {

// The glyphs of a text drawing call.
long Glyphs(const fz_text* text)
{
    // Sums the lengths of all spans, so a text of two spans of 5 and 3 glyphs costs 8; a null text
    // or one with no spans costs 0.
    long n = 0;
    for (const fz_text_span* span = text ? text->head : nullptr; span; span = span->next)
        n += span->len;
    return n;
}

// Plain frame: runs `call` counted as `objects` drawn.
template <class Call> void Counted(fz_context* ctx, long objects, Call call)
{
    using parser_detail::StopWatch;
    // EndDrawing is paired only with a BeginDrawing that returned true. When it returns false, the
    // call runs bare, with no frame and nothing to undo afterwards.
    if (!StopWatch::BeginDrawing(ctx, objects)) {
        call();
        return;
    }
    // The fz_always runs EndDrawing even when the real call throws MuPDF's error. Otherwise the
    // budget would stay open for the rest of the page. The error is then rethrown, so the caller
    // sees it unchanged.
    fz_try(ctx) call();
    fz_always(ctx) StopWatch::EndDrawing();
    fz_catch(ctx) fz_rethrow(ctx);
}

} // namespace

extern "C" {

// Declares the pair that -Wl,--wrap links. Callers of `name` reach __wrap_name, and __real_name
// reaches MuPDF's own function. This only fits calls that return void.
#define PARSER_WRAP(name, params) \
    void __real_##name params;    \
    void __wrap_##name params;

PARSER_WRAP(fz_fill_path, (fz_context * ctx, fz_device* dev, const fz_path* path, int even_odd,
                           fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha,
                           fz_color_params cp))
PARSER_WRAP(fz_stroke_path, (fz_context * ctx, fz_device* dev, const fz_path* path,
                             const fz_stroke_state* stroke, fz_matrix ctm, fz_colorspace* cs,
                             const float* color, float alpha, fz_color_params cp))
PARSER_WRAP(fz_clip_path, (fz_context * ctx, fz_device* dev, const fz_path* path, int even_odd,
                           fz_matrix ctm, fz_rect scissor))
PARSER_WRAP(fz_clip_stroke_path, (fz_context * ctx, fz_device* dev, const fz_path* path,
                                  const fz_stroke_state* stroke, fz_matrix ctm, fz_rect scissor))
PARSER_WRAP(fz_fill_text, (fz_context * ctx, fz_device* dev, const fz_text* text, fz_matrix ctm,
                           fz_colorspace* cs, const float* color, float alpha, fz_color_params cp))
PARSER_WRAP(fz_stroke_text, (fz_context * ctx, fz_device* dev, const fz_text* text,
                             const fz_stroke_state* stroke, fz_matrix ctm, fz_colorspace* cs,
                             const float* color, float alpha, fz_color_params cp))
PARSER_WRAP(fz_clip_text, (fz_context * ctx, fz_device* dev, const fz_text* text, fz_matrix ctm,
                           fz_rect scissor))
PARSER_WRAP(fz_clip_stroke_text, (fz_context * ctx, fz_device* dev, const fz_text* text,
                                  const fz_stroke_state* stroke, fz_matrix ctm, fz_rect scissor))
PARSER_WRAP(fz_ignore_text, (fz_context * ctx, fz_device* dev, const fz_text* text, fz_matrix ctm))
PARSER_WRAP(fz_fill_shade, (fz_context * ctx, fz_device* dev, fz_shade* shade, fz_matrix ctm,
                            float alpha, fz_color_params cp))
PARSER_WRAP(fz_fill_image, (fz_context * ctx, fz_device* dev, fz_image* image, fz_matrix ctm,
                            float alpha, fz_color_params cp))
PARSER_WRAP(fz_fill_image_mask, (fz_context * ctx, fz_device* dev, fz_image* image, fz_matrix ctm,
                                 fz_colorspace* cs, const float* color, float alpha,
                                 fz_color_params cp))
PARSER_WRAP(fz_clip_image_mask, (fz_context * ctx, fz_device* dev, fz_image* image, fz_matrix ctm,
                                 fz_rect scissor))
PARSER_WRAP(fz_begin_mask, (fz_context * ctx, fz_device* dev, fz_rect area, int luminosity,
                            fz_colorspace* cs, const float* bc, fz_color_params cp))
PARSER_WRAP(fz_begin_group, (fz_context * ctx, fz_device* dev, fz_rect area, fz_colorspace* cs,
                             int isolated, int knockout, int blendmode, float alpha))
int __real_fz_begin_tile_id(fz_context* ctx, fz_device* dev, fz_rect area, fz_rect view,
                            float xstep, float ystep, fz_matrix ctm, int id);
// Declared by hand rather than through PARSER_WRAP, because this call returns an int that the
// wrapper must pass back.
int __wrap_fz_begin_tile_id(fz_context* ctx, fz_device* dev, fz_rect area, fz_rect view,
                            float xstep, float ystep, fz_matrix ctm, int id);

#undef PARSER_WRAP

void __wrap_fz_fill_path(fz_context* ctx, fz_device* dev, const fz_path* path, int even_odd,
                         fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha,
                         fz_color_params cp)
{
    // A path costs one object, however many segments it holds.
    Counted(ctx, 1, [&] { __real_fz_fill_path(ctx, dev, path, even_odd, ctm, cs, color, alpha, cp); });
}

void __wrap_fz_stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path,
                           const fz_stroke_state* stroke, fz_matrix ctm, fz_colorspace* cs,
                           const float* color, float alpha, fz_color_params cp)
{
    // Strokes cost the same as fills. The stroke state is passed through untouched.
    Counted(ctx, 1, [&] {
        __real_fz_stroke_path(ctx, dev, path, stroke, ctm, cs, color, alpha, cp);
    });
}

void __wrap_fz_clip_path(fz_context* ctx, fz_device* dev, const fz_path* path, int even_odd,
                         fz_matrix ctm, fz_rect scissor)
{
    // Clips are counted like drawing calls, since each one still makes the device do work.
    Counted(ctx, 1, [&] { __real_fz_clip_path(ctx, dev, path, even_odd, ctm, scissor); });
}

void __wrap_fz_clip_stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path,
                                const fz_stroke_state* stroke, fz_matrix ctm, fz_rect scissor)
{
    // Like the other path calls, a stroked clip costs one object.
    Counted(ctx, 1, [&] { __real_fz_clip_stroke_path(ctx, dev, path, stroke, ctm, scissor); });
}

void __wrap_fz_fill_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm,
                         fz_colorspace* cs, const float* color, float alpha, fz_color_params cp)
{
    // Text costs its glyph count rather than one per call. A single call that shows a thousand
    // glyphs costs a thousand.
    Counted(ctx, Glyphs(text), [&] {
        __real_fz_fill_text(ctx, dev, text, ctm, cs, color, alpha, cp);
    });
}

void __wrap_fz_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text,
                           const fz_stroke_state* stroke, fz_matrix ctm, fz_colorspace* cs,
                           const float* color, float alpha, fz_color_params cp)
{
    // Stroked text is weighed by glyphs, like filled text.
    Counted(ctx, Glyphs(text), [&] {
        __real_fz_stroke_text(ctx, dev, text, stroke, ctm, cs, color, alpha, cp);
    });
}

void __wrap_fz_clip_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm,
                         fz_rect scissor)
{
    // Text used as a clip also costs its glyphs.
    Counted(ctx, Glyphs(text), [&] { __real_fz_clip_text(ctx, dev, text, ctm, scissor); });
}

void __wrap_fz_clip_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text,
                                const fz_stroke_state* stroke, fz_matrix ctm, fz_rect scissor)
{
    Counted(ctx, Glyphs(text), [&] {
        __real_fz_clip_stroke_text(ctx, dev, text, stroke, ctm, scissor);
    });
}

void __wrap_fz_ignore_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm)
{
    // Invisible text still costs its glyphs. The content made the call, and the device still walks
    // its spans.
    Counted(ctx, Glyphs(text), [&] { __real_fz_ignore_text(ctx, dev, text, ctm); });
}

void __wrap_fz_fill_shade(fz_context* ctx, fz_device* dev, fz_shade* shade, fz_matrix ctm,
                          float alpha, fz_color_params cp)
{
    // A shading costs one object, however large the area it covers.
    Counted(ctx, 1, [&] { __real_fz_fill_shade(ctx, dev, shade, ctm, alpha, cp); });
}

void __wrap_fz_fill_image(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm,
                          float alpha, fz_color_params cp)
{
    // An image costs one object, whatever its size in pixels; decoding is budgeted elsewhere.
    Counted(ctx, 1, [&] { __real_fz_fill_image(ctx, dev, image, ctm, alpha, cp); });
}

void __wrap_fz_fill_image_mask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm,
                               fz_colorspace* cs, const float* color, float alpha,
                               fz_color_params cp)
{
    // An image used as a mask costs one object, like a plain image.
    Counted(ctx, 1, [&] { __real_fz_fill_image_mask(ctx, dev, image, ctm, cs, color, alpha, cp); });
}

void __wrap_fz_clip_image_mask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm,
                               fz_rect scissor)
{
    // The mask clip is counted once, as a single call of the content.
    Counted(ctx, 1, [&] { __real_fz_clip_image_mask(ctx, dev, image, ctm, scissor); });
}

void __wrap_fz_begin_mask(fz_context* ctx, fz_device* dev, fz_rect area, int luminosity,
                          fz_colorspace* cs, const float* bc, fz_color_params cp)
{
    // Only the opening of a mask is counted. Its end call is not wrapped here, so each mask costs
    // one object.
    Counted(ctx, 1, [&] { __real_fz_begin_mask(ctx, dev, area, luminosity, cs, bc, cp); });
}

void __wrap_fz_begin_group(fz_context* ctx, fz_device* dev, fz_rect area, fz_colorspace* cs,
                           int isolated, int knockout, int blendmode, float alpha)
{
    // Only the opening of a group is counted, not its end, so each group costs one object.
    Counted(ctx, 1, [&] {
        __real_fz_begin_group(ctx, dev, area, cs, isolated, knockout, blendmode, alpha);
    });
}

int __wrap_fz_begin_tile_id(fz_context* ctx, fz_device* dev, fz_rect area, fz_rect view,
                            float xstep, float ystep, fz_matrix ctm, int id)
{
    // Counted returns nothing, so the lambda writes the real call's result here. If the real call
    // throws, Counted rethrows and this value is never returned.
    int known = 0;
    Counted(ctx, 1, [&] {
        known = __real_fz_begin_tile_id(ctx, dev, area, view, xstep, ystep, ctm, id);
    });
    // The result of MuPDF's begin-tile call is handed back unchanged, so the interpreter acts on
    // it as it would without the wrapper.
    return known;
}

} // extern "C"
