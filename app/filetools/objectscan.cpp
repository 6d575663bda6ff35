#include "app/filetools/objectscan.h"

#include <cstring>

namespace filetools {

namespace {

// PDF white space and delimiters (ISO 32000-1, 7.2.2).
bool IsSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool IsDelimiter(char c)
{
    return std::strchr("()<>[]{}/%", c) != nullptr && c != '\0';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Object numbers above this are not headers (the format's limit is far
// below it); generations have at most five digits.
constexpr unsigned long long kMaxObjectNumber = 0x7FFFFFFF;
constexpr std::size_t kMaxGenerationDigits = 5;
constexpr std::size_t kMaxNumberDigits = 10;

constexpr std::string_view kEndstream = "endstream";

// The run of digits that ends just before `end` (exclusive) and the start
// of that run; false when there is none or it is too long.
bool DigitsBefore(std::string_view bytes, std::size_t end, std::size_t maxDigits, std::size_t& start,
                  unsigned long long& value)
{
    std::size_t i = end;
    while (i > 0 && IsDigit(bytes[i - 1]) && end - i < maxDigits + 1)
        --i;
    if (i == end || end - i > maxDigits)
        return false;
    value = 0;
    for (std::size_t k = i; k < end; ++k)
        value = value * 10 + static_cast<unsigned>(bytes[k] - '0');
    start = i;
    return true;
}

// Moves `i` back over white space before it; false when there is none.
bool SpaceBefore(std::string_view bytes, std::size_t& i)
{
    const std::size_t from = i;
    while (i > 0 && IsSpace(bytes[i - 1]))
        --i;
    return i < from;
}

} // namespace

std::map<unsigned, ObjectHeader> ScanObjectHeaders(std::string_view bytes)
{
    std::map<unsigned, ObjectHeader> headers;
    for (std::size_t at = bytes.find("obj"); at != std::string_view::npos; at = bytes.find("obj", at + 3)) {
        const std::size_t after = at + 3;
        if (after < bytes.size() && !IsSpace(bytes[after]) && !IsDelimiter(bytes[after]))
            continue;
        std::size_t i = at, genStart = 0, numStart = 0;
        unsigned long long generation = 0, number = 0;
        if (!SpaceBefore(bytes, i) || !DigitsBefore(bytes, i, kMaxGenerationDigits, genStart, generation))
            continue;
        i = genStart;
        if (!SpaceBefore(bytes, i) || !DigitsBefore(bytes, i, kMaxNumberDigits, numStart, number))
            continue;
        if (numStart > 0 && !IsSpace(bytes[numStart - 1]) && !IsDelimiter(bytes[numStart - 1]))
            continue;
        if (number == 0 || number > kMaxObjectNumber || generation > 65535)
            continue;
        headers[static_cast<unsigned>(number)] = ObjectHeader{static_cast<unsigned>(generation), numStart};
    }
    return headers;
}

std::vector<std::size_t> ScanTrailers(std::string_view bytes)
{
    constexpr std::string_view kTrailer = "trailer";
    std::vector<std::size_t> found;
    for (std::size_t at = bytes.find(kTrailer); at != std::string_view::npos;
         at = bytes.find(kTrailer, at + kTrailer.size())) {
        const std::size_t after = at + kTrailer.size();
        const bool ownStart = at == 0 || IsSpace(bytes[at - 1]) || IsDelimiter(bytes[at - 1]);
        const bool ownEnd = after == bytes.size() || IsSpace(bytes[after]) || IsDelimiter(bytes[after]);
        if (ownStart && ownEnd)
            found.push_back(after);
    }
    return found;
}

std::size_t RecoverStreamLength(std::string_view bytes, std::size_t start, long long declared)
{
    if (start > bytes.size())
        return 0;
    if (declared >= 0 && static_cast<unsigned long long>(declared) <= bytes.size() - start) {
        std::size_t i = start + static_cast<std::size_t>(declared);
        while (i < bytes.size() && IsSpace(bytes[i]))
            ++i;
        if (bytes.compare(i, kEndstream.size(), kEndstream) == 0)
            return static_cast<std::size_t>(declared);
    }
    const std::size_t end = bytes.find(kEndstream, start);
    if (end == std::string_view::npos)
        return 0;
    std::size_t length = end - start;
    // The end of line before "endstream" belongs to the file, not the data.
    if (length > 0 && bytes[start + length - 1] == '\n')
        --length;
    if (length > 0 && bytes[start + length - 1] == '\r')
        --length;
    return length;
}

} // namespace filetools
