// Fuzz target: the search for the end of an inline image's data over
// arbitrary bytes. It never reads past the end nor asks for a byte after
// the end was reported, and an end it finds is an EI between separators;
// searching again from there goes only forward.
#include "parser/src/inline_image_end.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using parser_detail::IsContentDelimiter;
using parser_detail::IsContentWhite;
using parser_detail::SkipToInlineImageEnd;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::size_t at = 0;
    while (at < size) {
        const std::size_t start = at;
        bool ended = false;
        const auto read = [&]() -> int {
            if (ended)
                std::abort();
            if (at >= size) {
                ended = true;
                return -1;
            }
            return data[at++];
        };
        const auto peek = [&]() -> int { return at < size ? data[at] : -1; };
        if (!SkipToInlineImageEnd(read, peek)) {
            if (at != size)
                std::abort();
            break;
        }
        if (at < start + 2 || data[at - 2] != 'E' || data[at - 1] != 'I')
            std::abort();
        const int before = at - 2 > start ? data[at - 3] : ' ';
        if (!IsContentWhite(before) && before != '>')
            std::abort();
        if (at < size && !IsContentWhite(data[at]) && !IsContentDelimiter(data[at]))
            std::abort();
    }
    return 0;
}
