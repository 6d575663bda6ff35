// Limits that keep the work of one hostile page bounded, so that it fails by
// itself, with the limit it passed as its reason, instead of taking the
// process down.
//
// Depth. MuPDF 1.21 descends into what a page draws once a level, by
// recursion: forms inside forms, tiling patterns, soft masks, Type 3 glyphs
// and annotation appearances on loading the page (whether they blend or
// overprint, with a look over every level above at each one), the braces of
// a PostScript calculator function and stitching functions as it parses
// them. None of them has a limit of its own, and a few kilobytes of a file
// nested a hundred thousand levels deep overflow the stack. The depth is
// checked before the page or the function is handed to MuPDF.
#pragma once

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

namespace parser_detail {

// Forms, tiling patterns, soft-mask groups, Type 3 fonts and annotation
// appearances inside one another: real files nest them a few levels deep.
constexpr int kMaxDrawingNesting = 100;

// Braces inside braces of a calculator function, and stitching functions
// inside stitching functions: real files nest them a few levels deep.
constexpr int kMaxFunctionNesting = 100;

// The reasons a page fails for, as its failure message says them.
constexpr const char* kNestedTooDeep = "the page nests its drawings more than 100 levels deep";
constexpr const char* kFunctionTooDeep =
    "a function of the page is nested more than 100 levels deep";

// Throws (MuPDF's error, with kNestedTooDeep) when what page object `page`
// draws (its resources and its annotations' appearances) nests deeper than
// kMaxDrawingNesting, and notes the reason for the calling thread (see
// StopWatch::NoteLimit). Cycles are not counted: MuPDF stops at them.
void CheckPageNesting(fz_context* ctx, pdf_obj* page);

} // namespace parser_detail
