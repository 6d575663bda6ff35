// The reading order of text that a page draws from the left where it
// stands in right-to-left script: the digits, brackets and punctuation
// that the page draws around and between right-to-left letters.
#pragma once

#include <string>
#include <string_view>

// The characters of `drawn` (UTF-8, as they stand on the page from left to
// right) in the order a right-to-left line reads them: from the right,
// except that a number (digits, with single separators between them) is
// read from its left. Brackets keep their characters: a reader mirrors
// them again where it sets them from the right.
std::string ReadFromTheRight(std::string_view drawn);

// The bytes of the number that `text` begins with (digits, with single
// separators between them); 0 when it begins with none.
std::size_t LeadingNumber(std::string_view text);
