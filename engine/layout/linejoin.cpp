// How the runs of one line are read and joined: the reading direction of a
// line of mixed scripts, and the hyphen that breaks a word at a line end.
#include "engine/layout/linejoin.h"

#include "engine/layout/page.h"
#include "engine/layout/tableblock.h"
#include "engine/layout/textblock.h"
#include "engine/layout/utf8.h"

#include <algorithm>

namespace {

// The first and the last character of UTF-8 text (0 for empty text), and
// the number of bytes of the last one.
char32_t FirstChar(std::string_view s)
{
    std::size_t len = 1;
    while (len < s.size() && len < 4 && (static_cast<unsigned char>(s[len]) & 0xC0) == 0x80)
        ++len;
    const std::wstring w = utf8::ToWide(s.substr(0, len));
    return w.empty() ? 0 : static_cast<char32_t>(w[0]);
}

char32_t LastChar(std::string_view s, std::size_t* bytes = nullptr)
{
    std::size_t start = s.size();
    while (start > 0 && s.size() - start < 4) {
        --start;
        if ((static_cast<unsigned char>(s[start]) & 0xC0) != 0x80)
            break;
    }
    if (bytes)
        *bytes = s.size() - start;
    const std::wstring w = utf8::ToWide(s.substr(start));
    return w.empty() ? 0 : static_cast<char32_t>(w.back());
}

// Letters of the scripts that hyphenate words: Latin, Greek, Cyrillic.
bool IsLetter(char32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0x370 && c <= 0x4FF);
}

bool IsLowerCase(char32_t c)
{
    if (c >= 'a' && c <= 'z')
        return true;
    if (c >= 0xDF && c <= 0xFF)
        return c != 0xF7;
    if (c >= 0x100 && c <= 0x17F) {
        // Latin Extended-A pairs capital and small letter, the small one
        // odd in most of the block and even in two stretches.
        const bool evenSmall = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        return c == 0x138 || c == 0x17F || ((c % 2 == 0) == evenSmall);
    }
    return (c >= 0x3AC && c <= 0x3CE) || (c >= 0x430 && c <= 0x45F);
}

bool IsHyphen(char32_t c)
{
    return c == '-' || c == 0x2010 || c == 0xAD;
}

// The fewest letters (bytes) of a compound's first part: the short words
// that begin many a longer one ("be-" "cause", "to-" "kens", "in-"
// "stalling") break words, not compounds.
constexpr std::size_t kMinCompoundPart = 3;

// A byte of a word's letters: an ASCII letter or any byte of a character
// beyond ASCII.
bool LetterByte(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The letters that end `s` (before its hyphen of `bytes` bytes), and those
// that begin `next`.
std::string_view LastLetters(std::string_view s)
{
    std::size_t start = s.size();
    while (start > 0 && LetterByte(s[start - 1]))
        --start;
    return s.substr(start);
}

std::string_view FirstLetters(std::string_view s)
{
    std::size_t end = 0;
    while (end < s.size() && LetterByte(s[end]))
        ++end;
    return s.substr(0, end);
}

} // namespace

void PageWords::Read() const
{
    if (read_)
        return;
    read_ = true;
    const Page& page = *page_;
    const auto addBlock = [this](const TextBlock* b) {
        if (!b)
            return;
        for (const auto& t : b->getElements()) {
            std::string_view text = t->text;
            std::size_t at = 0;
            while (at <= text.size()) {
                const std::size_t space = std::min(text.find(' ', at), text.size());
                Add(text.substr(at, space - at));
                at = space + 1;
            }
        }
    };
    for (Block* b : page.GetBlock()) {
        if (auto* text = dynamic_cast<const TextBlock*>(b)) {
            addBlock(text);
        } else if (auto* table = dynamic_cast<const TableBlock*>(b)) {
            for (TableBlock::TableR* row : table->getRows())
                for (TableBlock::TableCol* cell : row ? row->getCols() : std::vector<TableBlock::TableCol*>())
                    addBlock(cell ? cell->getBlock() : nullptr);
        }
    }
}

namespace {
thread_local const PageWords* t_pageWords = nullptr;
} // namespace

PageWordsScope::PageWordsScope(const Page& page) : words_(page), outer_(t_pageWords)
{
    t_pageWords = &words_;
}

PageWordsScope::~PageWordsScope()
{
    t_pageWords = outer_;
}

const PageWords* PageWordsScope::Current()
{
    return t_pageWords;
}

void PageWords::Add(std::string_view token) const
{
    // Without the punctuation around it; a word that ends in a hyphen is
    // broken at a line end (or a compound's first part set apart).
    while (!token.empty() && !LetterByte(token.front()))
        token.remove_prefix(1);
    if (token.empty() || token.back() == '-')
        return;
    while (!token.empty() && !LetterByte(token.back()))
        token.remove_suffix(1);
    const std::size_t hyphen = token.find('-');
    if (hyphen != std::string_view::npos && hyphen > 0) {
        const std::string_view first = token.substr(0, hyphen);
        if (FirstLetters(first).size() == first.size())
            parts_.insert(Lower(first));
    }
    if (FirstLetters(token).size() == token.size())
        words_.insert(Lower(token));
}

bool ReadsRightToLeft(const std::vector<RunDirection>& directions)
{
    int rtl = 0, ltr = 0;
    for (const RunDirection d : directions) {
        rtl += d == RunDirection::RightToLeft ? 1 : 0;
        ltr += d == RunDirection::LeftToRight ? 1 : 0;
    }
    return rtl > ltr;
}

std::vector<std::size_t> LineReadingOrder(const std::vector<RunDirection>& leftToRight, bool rightToLeft)
{
    const std::size_t n = leftToRight.size();
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = i;
    const RunDirection own = rightToLeft ? RunDirection::RightToLeft : RunDirection::LeftToRight;
    const RunDirection other = rightToLeft ? RunDirection::LeftToRight : RunDirection::RightToLeft;
    // Each stretch of the other direction turns: from a run of it to the
    // last run of it before the next run of the line's own direction.
    std::size_t i = 0;
    while (i < n) {
        if (leftToRight[i] != other) {
            ++i;
            continue;
        }
        std::size_t last = i;
        std::size_t j = i + 1;
        for (; j < n && leftToRight[j] != own; ++j) {
            if (leftToRight[j] == other)
                last = j;
        }
        std::reverse(order.begin() + static_cast<std::ptrdiff_t>(i), order.begin() + static_cast<std::ptrdiff_t>(last) + 1);
        i = last + 1;
    }
    // A right-to-left line is read from its right end, so the stretches
    // turned above come out in their own order.
    if (rightToLeft)
        std::reverse(order.begin(), order.end());
    return order;
}

LineJoin JoinAtLineEnd(std::string_view end, std::string_view next, const PageWords* words)
{
    std::size_t bytes = 0;
    const char32_t hyphen = LastChar(end, &bytes);
    if (!IsHyphen(hyphen) || end.size() <= bytes || !IsLetter(LastChar(end.substr(0, end.size() - bytes))))
        return LineJoin::Space;
    const char32_t first = FirstChar(next);
    if (!IsLetter(first))
        return LineJoin::Space;
    if (hyphen == 0xAD)
        return LineJoin::DropHyphen;
    if (!IsLowerCase(first))
        return LineJoin::KeepHyphen;
    if (!words)
        return LineJoin::DropHyphen;
    const std::string before = Lower(LastLetters(end.substr(0, end.size() - bytes)));
    const std::string joined = before + Lower(FirstLetters(next));
    return before.size() >= kMinCompoundPart && !words->Has(joined) && words->HasWhole(before)
               ? LineJoin::KeepHyphen
               : LineJoin::DropHyphen;
}

void DropLineEndHyphen(std::string& text)
{
    std::size_t bytes = 0;
    if (IsHyphen(LastChar(text, &bytes)))
        text.resize(text.size() - bytes);
}
