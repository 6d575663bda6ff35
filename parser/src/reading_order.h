// The order in which a word's text is read, and the direction it is read
// in, for words of right-to-left script and words that mix scripts.
#pragma once

#include "parser/parser.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace parser_detail {

// The direction of a text in reading order: that of its first letter.
ParserTextDirection DirectionOf(std::string_view text);

// Puts the text of a word whose glyphs were drawn from left to right into
// reading order: the glyphs of right-to-left script are read from the last
// drawn to the first, each glyph's own text (a ligature, a letter with its
// marks) as it is. `glyphStarts` says where each glyph's text begins.
void ReadingOrder(std::string& text, const std::vector<std::size_t>& glyphStarts);

} // namespace parser_detail
