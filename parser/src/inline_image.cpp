// Inline images that cannot be decoded are left out, and the page goes on.
//
// MuPDF decodes an inline image while it reads the content stream, and an
// error there ends the interpretation of the stream: a few bytes that claim
// a picture of 65535 x 65535 pixels (12.8 GB, past the memory budget of
// every context) lost the rest of their page, and an uncompressed one first
// read its claimed length of the stream as its data. The library is linked
// with MuPDF's loading of inline images wrapped (-Wl,--wrap): a picture
// whose pixels alone would not fit in the budget is not decoded at all, a
// picture whose decoding fails is given up, and in both cases the stream is
// read on to the EI that ends the data, and a minor error (which the
// interpreter reads past, as it does for a missing resource) leaves the
// picture out. Pictures that decode are untouched.
#include "inline_image_end.h"
#include "internal.h"

extern "C" {
fz_image* __real_pdf_load_inline_image(fz_context* ctx, pdf_document* doc, pdf_obj* rdb,
                                       pdf_obj* dict, fz_stream* file);
fz_image* __wrap_pdf_load_inline_image(fz_context* ctx, pdf_document* doc, pdf_obj* rdb,
                                       pdf_obj* dict, fz_stream* file);
}

namespace parser_detail {
namespace {

// The fewest colour components the picture's pixels have once decoded:
// a colour space named in the page's resources counts as one.
int ComponentsAtLeast(fz_context* ctx, pdf_obj* dict)
{
    if (pdf_to_bool(ctx, pdf_dict_geta(ctx, dict, PDF_NAME(ImageMask), PDF_NAME(IM))))
        return 1;
    pdf_obj* cs = pdf_dict_geta(ctx, dict, PDF_NAME(ColorSpace), PDF_NAME(CS));
    if (pdf_is_array(ctx, cs))
        cs = pdf_array_get(ctx, cs, 0);
    if (pdf_name_eq(ctx, cs, PDF_NAME(RGB)) || pdf_name_eq(ctx, cs, PDF_NAME(DeviceRGB)) ||
        pdf_name_eq(ctx, cs, PDF_NAME(CalRGB)) || pdf_name_eq(ctx, cs, PDF_NAME(Lab)))
        return 3;
    if (pdf_name_eq(ctx, cs, PDF_NAME(CMYK)) || pdf_name_eq(ctx, cs, PDF_NAME(DeviceCMYK)))
        return 4;
    return 1;
}

// Whether the pixels the dictionary claims could never be held within
// MuPDF's memory budget.
bool ClaimsMoreThanBudget(fz_context* ctx, pdf_obj* dict)
{
    const std::int64_t width = pdf_to_int64(ctx, pdf_dict_geta(ctx, dict, PDF_NAME(Width), PDF_NAME(W)));
    const std::int64_t height = pdf_to_int64(ctx, pdf_dict_geta(ctx, dict, PDF_NAME(Height), PDF_NAME(H)));
    return DecodedPictureBytes(width, height, ComponentsAtLeast(ctx, dict)) > MupdfMemoryBudget();
}

// Reads the stream past the EI that ends the picture's data (or to its
// end); throws only what reading the stream throws.
void SkipData(fz_context* ctx, fz_stream* file)
{
    SkipToInlineImageEnd([ctx, file] { return fz_read_byte(ctx, file); },
                         [ctx, file] { return fz_peek_byte(ctx, file); });
}

} // namespace
} // namespace parser_detail

fz_image* __wrap_pdf_load_inline_image(fz_context* ctx, pdf_document* doc, pdf_obj* rdb,
                                       pdf_obj* dict, fz_stream* file)
{
    using namespace parser_detail;
    if (ClaimsMoreThanBudget(ctx, dict)) {
        SkipData(ctx, file);
        fz_throw(ctx, FZ_ERROR_MINOR, "inline image beyond the memory budget left out");
    }
    fz_image* volatile image = nullptr;
    fz_try(ctx) image = __real_pdf_load_inline_image(ctx, doc, rdb, dict, file);
    fz_catch(ctx)
    {
        // A stop asked for, or data still to come, is not the picture's
        // fault: it goes up as it came.
        const int code = fz_caught(ctx);
        if (code == FZ_ERROR_ABORT || code == FZ_ERROR_TRYLATER || StopWatch::Stopped())
            fz_rethrow(ctx);
        fz_warn(ctx, "inline image left out: %s", fz_caught_message(ctx));
        SkipData(ctx, file);
        fz_throw(ctx, FZ_ERROR_MINOR, "inline image left out");
    }
    return image;
}
