// The parser's names for the shared UTF-8 codec of base/utf8.h: wide
// strings (UTF-32 on Linux) of the public interface to and from the UTF-8
// that MuPDF and the file system take, and the characters of page text as
// they are appended to a word.
#pragma once

#include "base/utf8.h"

#include <string>
#include <string_view>

namespace parser_detail {

// Appends one code point. Negative values add nothing; surrogates and values
// beyond U+10FFFF become U+FFFD.
inline void AppendUtf8(std::string& out, int codePoint)
{
    if (codePoint >= 0)
        utf8::Append(out, static_cast<char32_t>(codePoint));
}

// Wide to UTF-8 (utf8::FromWide).
inline std::string ToUtf8(std::wstring_view wide)
{
    return utf8::FromWide(wide);
}

// UTF-8 to wide (utf8::ToWide): every malformed, overlong or out-of-range
// sequence becomes one U+FFFD and decoding resumes at the next byte.
inline std::wstring FromUtf8(std::string_view text)
{
    return utf8::ToWide(text);
}

} // namespace parser_detail
