// How the runs of one line are read and joined into text: the direction
// a line is read in, and the hyphen at the end of a line.
#pragma once

#include "engine/layout/textrecord.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// How reflowed text joins the run that ends a line to the first run of the
// next line of the same paragraph. A hyphen between letters breaks a word:
// the two join without a space, and the hyphen goes where the word goes on
// in lower case ("adip-" "iscing"), as readers print the word, and stays
// before anything else ("Jean-" "Pierre"); a soft hyphen always goes.
enum class LineJoin { Space, KeepHyphen, DropHyphen };
LineJoin JoinAtLineEnd(std::string_view end, std::string_view next);
// Removes the hyphen that ends `text` (as JoinAtLineEnd saw it).
void DropLineEndHyphen(std::string& text);

// Whether a line whose runs have these directions is read from right to
// left: when more of its runs are of right-to-left script than of
// left-to-right script.
bool ReadsRightToLeft(const std::vector<RunDirection>& directions);
// The order in which the runs of one line are read: indices into
// `leftToRight`, the runs' directions as they stand on the page from left
// to right. Runs of the line's own direction keep their places; a stretch of
// the other direction (from its first run to its last, with any digits and
// punctuation between) is read the other way. A line read from right to
// left is thus read from its right end, its stretches of left-to-right text
// each from its left end; a line read from left to right takes the words of
// a right-to-left stretch from its right end.
std::vector<std::size_t> LineReadingOrder(const std::vector<RunDirection>& leftToRight, bool rightToLeft);
