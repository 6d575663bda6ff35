// Styles of words that the page shows by drawing rather than by font: bold
// by overprinting (a word drawn again at almost the same place), underline
// and strike-out (a thin straight rule along the word).
#pragma once

#include "internal.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace parser_detail {

// The words of a page by place, to find a word drawn twice: a line drawn
// again after all its words (a bold effect, a form's appearance over its
// value) finds each word however long the line is.
class RecentWords {
public:
    void Add(TextCollect* word);
    // The newest word of that text and size (within 2 %) whose matrix
    // origin lies within 0.15 em of (x, y); null when none.
    TextCollect* Overprinted(const std::string& text, double x, double y, double size) const;

private:
    // The words in the order added, each chained to the word added before
    // it in the same bucket; a bucket holds the words of the texts and the
    // cells of kCell points (where their origin lies) that hash to it, so
    // that a word drawn once finds an empty bucket at once. No allocation
    // per word: every word of every page passes here.
    struct Entry {
        double x, y, size;
        TextCollect* word;
        std::size_t text;     // the sign of its text (TextSign)
        std::uint32_t next;   // 1 + the index of the older entry; 0: none
    };
    static constexpr double kCell = 4.0;
    std::size_t Bucket(long long cx, long long cy, std::size_t text) const;
    void Rehash();
    std::vector<Entry> entries_;
    std::vector<std::uint32_t> heads_;   // 1 + the index of the newest entry
};

// A drawn word as the rule pass needs it (page points, y upward).
struct WordGeom {
    TextCollect* word;
    double x0, x1, baseline, size;
};

// A horizontal rule: its ends and its centre line.
struct LineGeom {
    double x0, x1, yc;
};

// Whether the graphic is a rule that can underline or strike out text: one
// subpath of straight segments, at least 1 pt long and at most 3 pt high.
bool AsRule(GraphicsCollect& g, LineGeom& out);

// Marks each upright word underlined or struck out by the rules that run
// along at least 60 % of it, at or below its baseline (underline) or from
// 0.15 em above it (strike-out). Sorts `rules`.
void MarkRules(std::vector<LineGeom>& rules, const std::vector<WordGeom>& words);

} // namespace parser_detail
