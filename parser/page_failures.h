// Pages that failed by themselves because they passed a limit of the work a
// page may take (nested too deep, drawing too much or for too long),
// recorded for the whole process with the limit as their reason. The page
// is left out (a blank page, no picture) and the rest of its document is
// converted: a caller that reports on a job compares the count at the
// item's start and end and names the pages that were left out, and why.
#pragma once

#include "parser/parser.h"

#include <string>
#include <vector>

namespace page_failures {

struct Failure {
    std::string file;     // the PDF, as the parser was given it (UTF-8)
    int page = 0;         // from 1
    std::string reason;   // the limit the page passed
};

// Notes that page `page` (from 1) of `file` failed for `reason`. Thread-safe.
PARSER_API void Note(const std::string& file, int page, const std::string& reason);

// How many pages have failed in this process so far.
PARSER_API unsigned long Count();

// The pages that failed after Count() was `mark`, in the order noted; of
// many, the last few kept.
PARSER_API std::vector<Failure> Since(unsigned long mark);

} // namespace page_failures
