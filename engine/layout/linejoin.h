// How the runs of one line are read and joined into text: the direction
// a line is read in, and the hyphen at the end of a line.
#pragma once

#include "engine/layout/textrecord.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class Page;

// The words of one page in lower case (its text blocks and table cells):
// each word on its own, and the first parts of the compounds written with
// a hyphen inside a line. A word broken at a line end adds neither its
// first part nor a whole word.
// The words are read the first time they are asked for (most pages break
// no word before a lower-case letter): the page must outlive the object.
class PageWords {
public:
    explicit PageWords(const Page& page) : page_(&page) {}
    // Whether the page holds the word (letters only, lower case).
    bool Has(const std::string& word) const
    {
        Read();
        return words_.count(word) != 0;
    }
    // Whether the page holds it as a word or as a compound's first part.
    bool HasWhole(const std::string& part) const { return Has(part) || parts_.count(part) != 0; }

private:
    void Read() const;
    void Add(std::string_view token) const;
    const Page* page_;
    mutable bool read_ = false;
    mutable std::unordered_set<std::string> words_;
    mutable std::unordered_set<std::string> parts_;
};

// How reflowed text joins the run that ends a line to the first run of the
// next line of the same paragraph. A hyphen between letters breaks a word:
// the two join without a space, and the hyphen goes where the word goes on
// in lower case ("adip-" "iscing"), as readers print the word, and stays
// before anything else ("Jean-" "Pierre"); a soft hyphen always goes.
// With the words of the page, a hyphen before a word in lower case goes
// only where it breaks a word: it stays when the page does not hold the
// joined word unhyphenated and the part before it is a whole word there
// ("non-" "controlling", "source-" "level"), as pdftotext keeps it.
enum class LineJoin { Space, KeepHyphen, DropHyphen };
class PageWords;
LineJoin JoinAtLineEnd(std::string_view end, std::string_view next, const PageWords* words = nullptr);

// The words of the page a writer writes on this thread, from its
// construction to its end (nested: the inner page's), for JoinAtLineEnd.
class PageWordsScope {
public:
    explicit PageWordsScope(const Page& page);
    ~PageWordsScope();
    PageWordsScope(const PageWordsScope&) = delete;
    PageWordsScope& operator=(const PageWordsScope&) = delete;
    // Those of the innermost scope of this thread; null outside any.
    static const PageWords* Current();

private:
    PageWords words_;
    const PageWords* outer_;
};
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
