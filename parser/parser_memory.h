// The memory the PDF library holds, for callers that size their work by
// it: the page pipeline starts its threads while their memory stays a small
// share of the process's, and hands a thread's memory back when it ends.
#pragma once

#include "parser/parser.h"

#include <cstddef>

class PARSER_API ParserMemory {
public:
    // The bytes the PDF library holds for the calling thread's parsers and
    // drawings: their files' tables, fonts and parsed objects.
    static std::size_t HeldOnThisThread();
    // Hands the memory the allocator holds free back to the system: for a
    // thread whose parser read many pages and is gone.
    static void ReleaseFree();
};
