// The page map of a document, which finds page n without walking the page
// tree from its start (page_tree.cpp).
#pragma once

#include <vector>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

namespace parser_detail {

// Builds the document's map from page numbers to page objects, so that
// loading page n does not walk the page tree from its start (which, on a
// flat tree, reads every page object before n). A tree whose page count
// lies, or that shares or loops, is left to the walk. Returns whether the
// map was made; a made map is dropped with SafeDropPageTree before the
// document. `marked` tells whether the objects read for every page
// (catalogue, inner nodes of the tree) were marked to stay parsed: only
// then may SafeClearParsedObjects be used, else each page would parse them
// again. The types of the page objects are read from the file where it
// writes them plainly; `pagesParsed` tells whether MuPDF parsed the page
// objects instead.
bool SafeLoadPageTree(fz_context* ctx, fz_document* doc, bool* marked, bool* pagesParsed);
void SafeDropPageTree(fz_context* ctx, fz_document* doc);

// A page map made by SafeLoadPageTree: the page objects in page order, the
// same pairs (page, object) sorted by object as MuPDF keeps them, and the
// objects marked to stay parsed. Parsers that open one file on several
// threads take it from the first instead of walking the tree again, which
// reads every page object of the file.
struct PageTreeMap {
    std::vector<int> pageObjects;
    std::vector<pdf_rev_page_map> byObject;
    std::vector<int> kept;
};
// The map of a document whose map SafeLoadPageTree made (with `marked`
// true); empty when it cannot be read.
PageTreeMap SafeCopyPageTree(fz_context* ctx, fz_document* doc);
// Gives a document just opened the map of another opening of the same file,
// as SafeLoadPageTree with `marked` true would have made it. False, with
// the document as it was, when the map does not fit the document's table or
// page count.
bool SafeAdoptPageTree(fz_context* ctx, fz_document* doc, const PageTreeMap& map);

// fz_load_page for a document that may have the page map: every page of
// the parser is loaded through it (see the function). Throws as
// fz_load_page does.
fz_page* LoadPage(fz_context* ctx, fz_document* doc, int page);

} // namespace parser_detail
