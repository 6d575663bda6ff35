// Fuzz target: the reader of page tree node types over arbitrary bytes.
// Every input must end with an answer, without reading outside the buffer;
// a type it answers must still be answered once bytes follow the object.
#include "parser/src/page_node.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

using parser_detail::PageNode;
using parser_detail::ReadPageNode;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The object number and generation the table would give: those written
    // at the start of the seeds, or any from the first two bytes.
    const PageNode seeded = ReadPageNode(data, size, 7, 0);
    if (size >= 2)
        ReadPageNode(data + 2, size - 2, data[0], data[1]);
    if (seeded != PageNode::Unknown) {
        std::vector<std::uint8_t> more(data, data + size);
        more.insert(more.end(), {'\n', '8', ' ', '0', ' ', 'o', 'b', 'j'});
        if (ReadPageNode(more.data(), more.size(), 7, 0) != seeded)
            std::abort();
    }
    return 0;
}
