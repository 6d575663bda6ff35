#include "engine/layout/wordorder.h"

#include "engine/layout/utf8.h"

#include <vector>

namespace {

bool IsDigit(wchar_t c)
{
    return (c >= L'0' && c <= L'9') || (c >= 0x660 && c <= 0x669) || (c >= 0x6F0 && c <= 0x6F9);
}

// A character that joins two digits into one number ("3.2", "45-50").
bool IsSeparator(wchar_t c)
{
    return c == L'.' || c == L',' || c == L':' || c == L'-' || c == L'/';
}

// The end of the number that starts at `i` of `w` (i when none starts there).
std::size_t NumberEnd(const std::wstring& w, std::size_t i)
{
    std::size_t end = i;
    while (end < w.size() && IsDigit(w[end])) {
        ++end;
        if (end + 1 < w.size() && IsSeparator(w[end]) && IsDigit(w[end + 1]))
            ++end;
    }
    return end;
}

} // namespace

std::string ReadFromTheRight(std::string_view drawn)
{
    const std::wstring w = utf8::ToWide(drawn);
    // The text in pieces from the left: numbers whole, other characters one
    // each; read from the last piece.
    std::vector<std::pair<std::size_t, std::size_t>> pieces;
    for (std::size_t i = 0; i < w.size();) {
        const std::size_t end = NumberEnd(w, i);
        const std::size_t next = end > i ? end : i + 1;
        pieces.emplace_back(i, next);
        i = next;
    }
    std::wstring read;
    read.reserve(w.size());
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it)
        read.append(w, it->first, it->second - it->first);
    return utf8::FromWide(read);
}

std::size_t LeadingNumber(std::string_view text)
{
    const std::wstring w = utf8::ToWide(text);
    return utf8::FromWide(w.substr(0, NumberEnd(w, 0))).size();
}
