// How deep a page's drawings and its functions nest, checked before MuPDF
// descends into them (see page_limits.h).
//
// The library is linked with MuPDF's loading of functions wrapped
// (-Wl,--wrap=pdf_load_function): every function that a shading or a colour
// space hands to MuPDF is looked at first, down to its last stitched
// function, and one nested too deep is refused as a damaged function is
// (the shading or colour space fails, and with it what draws with it).
#include "page_limits.h"

#include "internal.h"

#include <cstring>
#include <unordered_map>

extern "C" {
pdf_function* __real_pdf_load_function(fz_context* ctx, pdf_obj* ref, int in, int out);
pdf_function* __wrap_pdf_load_function(fz_context* ctx, pdf_obj* ref, int in, int out);
}

namespace parser_detail {
namespace {

// What is known of an object on the walk: its depth (levels below and
// including it), or that the walk is inside it (a cycle).
constexpr int kInside = -1;
using Depths = std::unordered_map<int, int>;

// The walk's state; its frames hold nothing with a destructor, so MuPDF's
// errors may pass through them. The map lives in the C++ frame above the
// walk, and is reached only through these calls, which turn a failure to
// grow it into MuPDF's error.
struct Walk {
    fz_context* ctx;
    Depths* depths;
};

bool Known(Walk& w, pdf_obj* obj, int* depth)
{
    if (!pdf_is_indirect(w.ctx, obj))
        return false;
    const auto it = w.depths->find(pdf_to_num(w.ctx, obj));
    if (it == w.depths->end())
        return false;
    *depth = it->second == kInside ? 0 : it->second;
    return true;
}

void Note(Walk& w, pdf_obj* obj, int depth)
{
    if (!pdf_is_indirect(w.ctx, obj))
        return;
    bool failed = false;
    try {
        (*w.depths)[pdf_to_num(w.ctx, obj)] = depth;
    } catch (...) {
        failed = true;
    }
    if (failed)
        fz_throw(w.ctx, FZ_ERROR_MEMORY, "cannot note the depth of an object");
}

int ResourcesDepth(Walk& w, pdf_obj* res, int level);

// The levels of drawing that `holder` (a form, a tiling pattern, a soft
// mask's group, a Type 3 font: objects with /Resources of their own that
// run content) opens, itself included. Throws once `level` (its own) passes
// kMaxDrawingNesting.
int HolderDepth(Walk& w, pdf_obj* holder, int level)
{
    if (level > kMaxDrawingNesting)
        fz_throw(w.ctx, FZ_ERROR_GENERIC, "%s", kNestedTooDeep);
    int depth = 0;
    if (!Known(w, holder, &depth)) {
        Note(w, holder, kInside);
        depth = 1 + ResourcesDepth(w, pdf_dict_get(w.ctx, holder, PDF_NAME(Resources)), level);
        Note(w, holder, depth);
    }
    // Known from another place, it may reach deeper from this one.
    if (level - 1 + depth > kMaxDrawingNesting)
        fz_throw(w.ctx, FZ_ERROR_GENERIC, "%s", kNestedTooDeep);
    return depth;
}

// The deepest of HolderDepth over the values of `dict` that `holderOf`
// picks (null for a value that runs no content).
template <class Pick> int DeepestOf(Walk& w, pdf_obj* dict, int level, Pick holderOf)
{
    int deepest = 0;
    const int n = pdf_dict_len(w.ctx, dict);
    for (int i = 0; i < n; ++i) {
        if (pdf_obj* holder = holderOf(pdf_dict_get_val(w.ctx, dict, i)))
            deepest = std::max(deepest, HolderDepth(w, holder, level + 1));
    }
    return deepest;
}

// The levels below resource dictionary `res` of a content at `level`.
int ResourcesDepth(Walk& w, pdf_obj* res, int level)
{
    fz_context* ctx = w.ctx;
    if (!pdf_is_dict(ctx, res))
        return 0;
    int depth = 0;
    if (Known(w, res, &depth)) {
        if (level + depth > kMaxDrawingNesting)
            fz_throw(ctx, FZ_ERROR_GENERIC, "%s", kNestedTooDeep);
        return depth;
    }
    Note(w, res, kInside);
    depth = DeepestOf(w, pdf_dict_get(ctx, res, PDF_NAME(XObject)), level, [ctx](pdf_obj* x) {
        return pdf_name_eq(ctx, pdf_dict_get(ctx, x, PDF_NAME(Subtype)), PDF_NAME(Form)) ? x
                                                                                         : nullptr;
    });
    depth = std::max(depth, DeepestOf(w, pdf_dict_get(ctx, res, PDF_NAME(Pattern)), level,
                                      [ctx](pdf_obj* p) {
        return pdf_dict_get_int(ctx, p, PDF_NAME(PatternType)) == 1 ? p : nullptr;
    }));
    depth = std::max(depth, DeepestOf(w, pdf_dict_get(ctx, res, PDF_NAME(ExtGState)), level,
                                      [ctx](pdf_obj* gs) {
        pdf_obj* group = pdf_dict_getp(ctx, gs, "SMask/G");
        return pdf_is_stream(ctx, group) ? group : nullptr;
    }));
    depth = std::max(depth, DeepestOf(w, pdf_dict_get(ctx, res, PDF_NAME(Font)), level,
                                      [ctx](pdf_obj* f) {
        return pdf_name_eq(ctx, pdf_dict_get(ctx, f, PDF_NAME(Subtype)), PDF_NAME(Type3)) ? f
                                                                                          : nullptr;
    }));
    Note(w, res, depth);
    return depth;
}

// The levels that the normal appearances of the page's annotations open:
// an appearance is a form (or a dictionary of forms, one per state).
int AnnotationsDepth(Walk& w, pdf_obj* annots)
{
    fz_context* ctx = w.ctx;
    int deepest = 0;
    const int n = pdf_array_len(ctx, annots);
    for (int i = 0; i < n; ++i) {
        pdf_obj* normal = pdf_dict_getp(ctx, pdf_array_get(ctx, annots, i), "AP/N");
        if (pdf_is_stream(ctx, normal)) {
            deepest = std::max(deepest, HolderDepth(w, normal, 1));
            continue;
        }
        deepest = std::max(deepest, DeepestOf(w, normal, 0, [ctx](pdf_obj* state) {
            return pdf_is_stream(ctx, state) ? state : nullptr;
        }));
    }
    return deepest;
}

// Plain frame: 1 when what `page` draws nests within kMaxDrawingNesting,
// 0 when deeper, -1 when the walk failed otherwise (damage that MuPDF
// meets again, and deals with, as it loads the page).
int WalkPage(fz_context* ctx, pdf_obj* page, Depths* depths)
{
    Walk w{ctx, depths};
    volatile int result = 1;
    fz_try(ctx)
    {
        ResourcesDepth(w, pdf_dict_get_inheritable(ctx, page, PDF_NAME(Resources)), 0);
        AnnotationsDepth(w, pdf_dict_get(ctx, page, PDF_NAME(Annots)));
    }
    fz_catch(ctx)
    {
        const char* why = fz_caught_message(ctx);
        result = std::strcmp(why, kNestedTooDeep) == 0 ? 0 : -1;
    }
    return result;
}

// A function nested too deep: what MuPDF's error says.
struct FunctionCheck {
    fz_context* ctx;
    Depths* seen;   // stitching functions looked at, by object number
};

// Whether the calculator function `stream` nests its braces deeper than
// kMaxFunctionNesting, read as MuPDF parses it: up to the brace that
// closes the first, with comments skipped. Throws what reading throws.
bool CalculatorTooDeep(fz_context* ctx, pdf_obj* function)
{
    fz_stream* stm = pdf_open_stream(ctx, function);
    volatile bool deep = false;
    fz_try(ctx)
    {
        int depth = 0;
        bool opened = false;
        for (int c = fz_read_byte(ctx, stm); c != EOF; c = fz_read_byte(ctx, stm)) {
            if (c == '%') {
                while (c != EOF && c != '\n' && c != '\r')
                    c = fz_read_byte(ctx, stm);
                continue;
            }
            if (c == '{') {
                opened = true;
                if (++depth > kMaxFunctionNesting) {
                    deep = true;
                    break;
                }
            } else if (c == '}' && --depth <= 0 && opened) {
                break;
            }
        }
    }
    fz_always(ctx) fz_drop_stream(ctx, stm);
    fz_catch(ctx) fz_rethrow(ctx);
    return deep;
}

// Throws (MuPDF's error, kFunctionTooDeep) when `function`, a function at
// `level` of stitching, nests too deep itself or in a function it stitches.
void CheckFunction(FunctionCheck& check, pdf_obj* function, int level)
{
    fz_context* ctx = check.ctx;
    if (level > kMaxFunctionNesting)
        fz_throw(ctx, FZ_ERROR_GENERIC, "%s", kFunctionTooDeep);
    const int type = pdf_dict_get_int(ctx, function, PDF_NAME(FunctionType));
    if (type == 4 && pdf_is_stream(ctx, function)) {
        if (CalculatorTooDeep(ctx, function))
            fz_throw(ctx, FZ_ERROR_GENERIC, "%s", kFunctionTooDeep);
        return;
    }
    if (type != 3)
        return;
    // A function stitched into several looked at once (MuPDF loads it once
    // too); one that stitches itself is MuPDF's to refuse.
    Walk w{ctx, check.seen};
    int known = 0;
    if (Known(w, function, &known))
        return;
    Note(w, function, kInside);
    pdf_obj* parts = pdf_dict_get(ctx, function, PDF_NAME(Functions));
    const int n = pdf_array_len(ctx, parts);
    for (int i = 0; i < n; ++i)
        CheckFunction(check, pdf_array_get(ctx, parts, i), level + 1);
}

// Plain frame: 1 when the function nests within the limits, 0 when it
// does not, -1 when looking failed otherwise (MuPDF meets the damage
// again as it loads the function).
int WalkFunction(fz_context* ctx, pdf_obj* function, Depths* seen)
{
    FunctionCheck check{ctx, seen};
    volatile int result = 1;
    fz_try(ctx) CheckFunction(check, function, 0);
    fz_catch(ctx)
    {
        const int code = fz_caught(ctx);
        if (code == FZ_ERROR_ABORT || code == FZ_ERROR_TRYLATER)
            result = -2;
        else
            result = std::strcmp(fz_caught_message(ctx), kFunctionTooDeep) == 0 ? 0 : -1;
    }
    return result;
}

// The result of WalkFunction, with the map it needs.
int FunctionNesting(fz_context* ctx, pdf_obj* function)
{
    try {
        Depths seen;
        return WalkFunction(ctx, function, &seen);
    } catch (...) {
        return -1;
    }
}

} // namespace

void CheckPageNesting(fz_context* ctx, pdf_obj* page)
{
    int result = -1;
    try {
        Depths depths;
        result = WalkPage(ctx, page, &depths);
    } catch (...) {
        result = -1;
    }
    if (result == 0) {
        StopWatch::NoteLimit(kNestedTooDeep);
        fz_throw(ctx, FZ_ERROR_GENERIC, "%s", kNestedTooDeep);
    }
}

} // namespace parser_detail

pdf_function* __wrap_pdf_load_function(fz_context* ctx, pdf_obj* ref, int in, int out)
{
    using namespace parser_detail;
    const int nesting = FunctionNesting(ctx, ref);
    if (nesting == -2)
        fz_throw(ctx, FZ_ERROR_ABORT, "cancelled");
    if (nesting == 0) {
        StopWatch::NoteLimit(kFunctionTooDeep);
        fz_throw(ctx, FZ_ERROR_GENERIC, "%s", kFunctionTooDeep);
    }
    return __real_pdf_load_function(ctx, ref, in, out);
}
