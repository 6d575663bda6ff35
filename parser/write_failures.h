// Files that could not be written (no room left, a folder gone, an I/O
// error), recorded for the whole process. A picture or page whose file
// cannot be written is left out by the code that makes it, just as one the
// PDF cannot give; a job compares the count at its end with the one at its
// start to tell the two apart and fails the item, never reporting done for
// output that was lost. Jobs run one after another in a process; one job's
// failures are those counted between its start and its end.
#pragma once

#include "parser/parser.h"

#include <string>

namespace write_failures {

struct Failure {
    std::string path;   // the file (or folder) that could not be written
    int error = 0;      // the errno value that said why
};

// Notes that `path` could not be written, with `error` (errno). Thread-safe.
PARSER_API void Note(const std::string& path, int error);

// How many writes have failed in this process so far.
PARSER_API unsigned long Count();

// The first write that failed after Count() was `mark`: the cause, where
// the failures after it may only follow from it. Of many failures since,
// the earliest still kept. Empty path and error 0 when none has failed.
PARSER_API Failure FirstSince(unsigned long mark);

} // namespace write_failures
