// Limits that keep the work of one hostile page bounded, so that it fails by
// itself, with the limit it passed as its reason, instead of taking the
// process down or holding it for minutes.
//
// Depth. MuPDF 1.21 descends into what a page draws once a level, by
// recursion: forms inside forms, tiling patterns, soft masks, Type 3 glyphs
// and annotation appearances on loading the page (whether they blend or
// overprint, with a look over every level above at each one), the braces of
// a PostScript calculator function and stitching functions as it parses
// them. None of them has a limit of its own, and a few kilobytes of a file
// nested a hundred thousand levels deep overflow the stack. The depth is
// checked before the page or the function is handed to MuPDF.
//
// Work. Forms that each draw the one below twice, forty levels deep, draw
// 2^40 times; a compression bomb holds millions of drawing operators in a
// few megabytes. What MuPDF draws on a thread is counted while a StopWatch
// lives there (see internal.h), and the page run stops past a budget of
// objects or of time (see StopWatch::LimitReason).
#pragma once

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <chrono>

namespace parser_detail {

// Forms, tiling patterns, soft-mask groups, Type 3 fonts and annotation
// appearances inside one another: real files nest them a few levels deep.
constexpr int kMaxDrawingNesting = 100;

// Braces inside braces of a calculator function, and stitching functions
// inside stitching functions: real files nest them a few levels deep.
constexpr int kMaxFunctionNesting = 100;

// The objects one page run may draw: paths filled, stroked or clipped by,
// glyphs, pictures, shadings, soft masks, groups and pattern cells, each
// time the content that draws them runs (a form drawn twice draws its
// objects twice). The densest page of the corpus draws some 7,000; a page
// of a million is a map or a plot of a million points, and such a page
// takes seconds to read already.
constexpr long kMaxPageObjects = 1000000;

// The processor time one page run may take on its thread. A page that
// draws little but reads for long (a content stream of gigabytes that
// changes the graphics state without drawing) is ended by it. Processor
// time, not time on the wall: a loaded machine, or a batch whose other
// threads share the cores, does not fail a page that another would read.
// Builds with sanitizers run several times slower and are given more.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::chrono::seconds kMaxPageTime{30};
#else
constexpr std::chrono::seconds kMaxPageTime{8};
#endif

// The reasons a page fails for, as its failure message says them.
constexpr const char* kNestedTooDeep = "the page nests its drawings more than 100 levels deep";
constexpr const char* kFunctionTooDeep =
    "a function of the page is nested more than 100 levels deep";
constexpr const char* kTooManyObjects = "the page draws more than 1000000 objects";
constexpr const char* kTooLong = "the page takes longer than its time limit to read";

// Throws (MuPDF's error, with kNestedTooDeep) when what page object `page`
// draws (its resources and its annotations' appearances) nests deeper than
// kMaxDrawingNesting, and notes the reason for the calling thread (see
// StopWatch::NoteLimit). Cycles are not counted: MuPDF stops at them.
void CheckPageNesting(fz_context* ctx, pdf_obj* page);

} // namespace parser_detail
