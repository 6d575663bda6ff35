#include "page_node.h"

#include <cstdint>
#include <string_view>

namespace parser_detail {
namespace {

// Dictionaries and arrays nested deeper than this are left to MuPDF.
constexpr int kMaxNesting = 32;
// Digits of a number the reader takes as an integer; longer ones are left
// to MuPDF, whose reading of them would have to be matched.
constexpr std::size_t kMaxDigits = 9;
// MuPDF refuses names of 127 bytes or more, and reads numbers no longer
// than its token buffer: longer names and words are left to it.
constexpr std::size_t kMaxName = 100;
constexpr std::size_t kMaxWord = 64;

// What each byte is to the lexer: white space, a delimiter, or neither
// (a regular character).
enum : unsigned char { kRegular = 0, kWhite = 1, kDelimiter = 2 };

struct ByteClasses {
    unsigned char of[256] = {};
    constexpr ByteClasses()
    {
        for (unsigned char c : {'\0', '\t', '\n', '\f', '\r', ' '})
            of[c] = kWhite;
        for (unsigned char c : {'(', ')', '<', '>', '[', ']', '{', '}', '/', '%'})
            of[c] = kDelimiter;
    }
};
constexpr ByteClasses kClasses;

bool IsWhite(unsigned char c) { return kClasses.of[c] == kWhite; }
bool IsRegular(unsigned char c) { return kClasses.of[c] == kRegular; }

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

bool IsHexDigit(unsigned char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

enum class Tok {
    End,     // the bytes ran out
    Bad,     // anything the reader does not take
    Int,
    Real,
    Name,
    String,
    Value,   // true, false, null
    R,
    Obj,
    EndObj,
    OpenArray,
    CloseArray,
    OpenDict,
    CloseDict,
};

struct Token {
    Tok kind = Tok::Bad;
    std::string_view text;   // a name without its slash, a number's digits
    long value = 0;          // of an Int
};

class Lexer {
public:
    Lexer(const unsigned char* bytes, std::size_t size) : p_(bytes), n_(size) {}

    std::size_t Mark() const { return at_; }
    void Reset(std::size_t mark) { at_ = mark; }

    Token Next()
    {
        SkipWhite();
        Token t;
        if (at_ >= n_) {
            t.kind = Tok::End;
            return t;
        }
        const unsigned char c = p_[at_];
        switch (c) {
        case '/': {
            const std::size_t start = ++at_;
            while (at_ < n_ && IsRegular(p_[at_])) {
                // Names with escaped characters are left to MuPDF.
                if (p_[at_] == '#')
                    return t;
                ++at_;
            }
            if (at_ - start > kMaxName)
                return t;
            t.kind = Tok::Name;
            t.text = Text(start, at_);
            return t;
        }
        case '(':
            t.kind = SkipLiteralString();
            return t;
        case '<':
            if (at_ + 1 < n_ && p_[at_ + 1] == '<') {
                at_ += 2;
                t.kind = Tok::OpenDict;
                return t;
            }
            t.kind = SkipHexString();
            return t;
        case '>':
            if (at_ + 1 < n_ && p_[at_ + 1] == '>') {
                at_ += 2;
                t.kind = Tok::CloseDict;
            } else if (at_ + 1 >= n_) {
                t.kind = Tok::End;
            }
            return t;
        case '[':
            ++at_;
            t.kind = Tok::OpenArray;
            return t;
        case ']':
            ++at_;
            t.kind = Tok::CloseArray;
            return t;
        default:
            break;
        }
        if (!IsRegular(c))
            return t;   // ')', '{', '}'
        const std::size_t start = at_;
        while (at_ < n_ && IsRegular(p_[at_]))
            ++at_;
        if (at_ >= n_) {
            // A word cut off by the end of the bytes may go on beyond them.
            t.kind = Tok::End;
            return t;
        }
        if (at_ - start > kMaxWord)
            return t;
        return Word(Text(start, at_));
    }

private:
    std::string_view Text(std::size_t from, std::size_t to) const
    {
        return std::string_view(reinterpret_cast<const char*>(p_ + from), to - from);
    }

    void SkipWhite()
    {
        while (at_ < n_) {
            if (IsWhite(p_[at_])) {
                ++at_;
            } else if (p_[at_] == '%') {
                while (at_ < n_ && p_[at_] != '\n' && p_[at_] != '\r')
                    ++at_;
            } else {
                break;
            }
        }
    }

    // From '(' to the ')' that closes it: parentheses nest, a backslash
    // takes the byte after it.
    Tok SkipLiteralString()
    {
        int depth = 0;
        while (at_ < n_) {
            const unsigned char c = p_[at_++];
            if (c == '\\') {
                if (at_ >= n_)
                    break;
                ++at_;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')' && --depth == 0) {
                return Tok::String;
            }
        }
        return Tok::End;
    }

    // From '<' to '>', hexadecimal digits and white space only.
    Tok SkipHexString()
    {
        ++at_;
        while (at_ < n_) {
            const unsigned char c = p_[at_++];
            if (c == '>')
                return Tok::String;
            if (!IsHexDigit(c) && !IsWhite(c))
                return Tok::Bad;
        }
        return Tok::End;
    }

    // A number or keyword; digits, an optional sign and one decimal point
    // make a number.
    static Token Word(std::string_view w)
    {
        Token t;
        t.text = w;
        const unsigned char first = static_cast<unsigned char>(w[0]);
        if (!IsDigit(first) && first != '+' && first != '-' && first != '.') {
            if (w == "R")
                t.kind = Tok::R;
            else if (w == "obj")
                t.kind = Tok::Obj;
            else if (w == "endobj")
                t.kind = Tok::EndObj;
            else if (w == "true" || w == "false" || w == "null")
                t.kind = Tok::Value;
            return t;   // another keyword: Bad
        }
        std::size_t i = first == '+' || first == '-' ? 1 : 0;
        std::size_t digits = 0, points = 0;
        long value = 0;
        for (; i < w.size(); ++i) {
            const auto c = static_cast<unsigned char>(w[i]);
            if (IsDigit(c)) {
                ++digits;
                if (points == 0 && digits <= kMaxDigits)
                    value = value * 10 + (c - '0');
            } else if (c == '.') {
                ++points;
            } else {
                return t;   // no number
            }
        }
        if (digits == 0 || points > 1)
            return t;
        if (points == 1) {
            t.kind = Tok::Real;
            return t;
        }
        if (digits > kMaxDigits)
            return t;
        t.kind = Tok::Int;
        t.value = first == '-' ? -value : value;
        return t;
    }

    const unsigned char* p_;
    std::size_t n_;
    std::size_t at_ = 0;
};

bool SkipValue(Lexer& lex, int depth);

// The rest of a dictionary after its "<<", as MuPDF reads one: names as
// keys, each with a value.
bool SkipDict(Lexer& lex, int depth)
{
    if (depth > kMaxNesting)
        return false;
    for (;;) {
        const Token key = lex.Next();
        if (key.kind == Tok::CloseDict)
            return true;
        if (key.kind != Tok::Name || !SkipValue(lex, depth))
            return false;
    }
}

// The rest of an array after its "[": "a b R" is a reference wherever two
// integers stand before the R (MuPDF refuses an R anywhere else).
bool SkipArray(Lexer& lex, int depth)
{
    if (depth > kMaxNesting)
        return false;
    int ints = 0;
    for (;;) {
        const Token t = lex.Next();
        switch (t.kind) {
        case Tok::CloseArray:
            return true;
        case Tok::Int:
            ints = ints < 2 ? ints + 1 : 2;
            break;
        case Tok::R:
            if (ints != 2)
                return false;
            ints = 0;
            break;
        case Tok::Real:
        case Tok::Name:
        case Tok::String:
        case Tok::Value:
            ints = 0;
            break;
        case Tok::OpenArray:
            ints = 0;
            if (!SkipArray(lex, depth + 1))
                return false;
            break;
        case Tok::OpenDict:
            ints = 0;
            if (!SkipDict(lex, depth + 1))
                return false;
            break;
        default:
            return false;
        }
    }
}

// One value of a dictionary entry. An integer is a reference when an
// integer and R follow it, a number when the next key or the end of the
// dictionary does; MuPDF reads anything else after it with a warning, and
// so it is refused.
bool SkipValue(Lexer& lex, int depth)
{
    const Token t = lex.Next();
    switch (t.kind) {
    case Tok::Int: {
        const std::size_t mark = lex.Mark();
        const Token next = lex.Next();
        if (next.kind == Tok::Name || next.kind == Tok::CloseDict) {
            lex.Reset(mark);
            return true;
        }
        return next.kind == Tok::Int && lex.Next().kind == Tok::R;
    }
    case Tok::Real:
    case Tok::Name:
    case Tok::String:
    case Tok::Value:
        return true;
    case Tok::OpenArray:
        return SkipArray(lex, depth + 1);
    case Tok::OpenDict:
        return SkipDict(lex, depth + 1);
    default:
        return false;
    }
}

} // namespace

PageNode ReadPageNode(const unsigned char* bytes, std::size_t size, int num, int gen)
{
    if (!bytes)
        return PageNode::Unknown;
    Lexer lex(bytes, size);
    const Token n = lex.Next();
    const Token g = lex.Next();
    if (n.kind != Tok::Int || n.value != num || g.kind != Tok::Int || g.value != gen ||
        lex.Next().kind != Tok::Obj || lex.Next().kind != Tok::OpenDict)
        return PageNode::Unknown;
    PageNode type = PageNode::Unknown;
    bool typed = false;
    for (;;) {
        const Token key = lex.Next();
        if (key.kind == Tok::CloseDict)
            break;
        if (key.kind != Tok::Name)
            return PageNode::Unknown;
        if (key.text != "Type") {
            if (!SkipValue(lex, 0))
                return PageNode::Unknown;
            continue;
        }
        // A second /Type would replace the first: left to MuPDF.
        const Token value = lex.Next();
        if (typed || value.kind != Tok::Name)
            return PageNode::Unknown;
        typed = true;
        type = value.text == "Page" ? PageNode::Page
             : value.text == "Pages" ? PageNode::Pages
                                     : PageNode::Unknown;
    }
    // A page node is a plain dictionary: a stream, or anything else after
    // it, is left to MuPDF.
    if (lex.Next().kind != Tok::EndObj)
        return PageNode::Unknown;
    return type;
}

} // namespace parser_detail
