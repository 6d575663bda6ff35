// The type of a page tree node read from the bytes of its object, without
// MuPDF parsing the object: mapping the page tree of a long document made
// MuPDF parse (and allocate) every page dictionary only for its /Type.
// The reader is strict: it accepts "N G obj << ... >> endobj" only when
// every token in it is one that MuPDF's parser reads the same way and
// without complaint, and answers Unknown for anything else, which the
// caller then leaves to MuPDF. It reads nothing outside the bytes given.
#pragma once

#include <cstddef>

namespace parser_detail {

enum class PageNode { Page, Pages, Unknown };

// The /Type of the dictionary object `num` (generation `gen`) whose bytes
// start at `bytes` (where the file's cross-reference table places it).
// Unknown when the bytes hold anything else, or end before "endobj".
PageNode ReadPageNode(const unsigned char* bytes, std::size_t size, int num, int gen);

} // namespace parser_detail
