// Why a source of a merge, or the file of the edge cutter, was left out or
// lost pages: the kind, which the desktop program turns into a row's
// reason, and the words that say what could not be read.
#pragma once

#include <string>

namespace filetools {

enum class SourceFault {
    None,
    Unreadable,    // the file cannot be opened or read
    NeedsPassword, // encrypted, and no password was given
    WrongPassword, // encrypted, and the password given does not open it
    Damaged,       // read, but not as a whole document (no page, lost pages)
    Unsupported,   // a picture of a kind or an extension the merge does not take
};

struct SourceProblem {
    SourceFault fault = SourceFault::None;
    std::string detail; // "FILE: what could not be read" (UTF-8)
};

} // namespace filetools
