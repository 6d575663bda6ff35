/*
 * Parses the XML parts of an Office package into a tree of XmlNode elements held by OfficeXml, and
 * gives the Office readers helpers for colours, cell references, part names and package access.
 * load cuts its own copy of the bytes into tokens in place (entities decoded, markers for the tag
 * punctuation), builds the nodes from that token stream, then normalizeNames renames every prefix
 * to the usual prefix of its namespace and keeps a single branch of each mc:AlternateContent. Node
 * names, attribute names and texts point into that buffer or into names_. OfficeReaderContext
 * reads files only below its package folder and forwards text, cells, tables and pictures to a
 * callback together with the address of its current run style.
 */
#include "engine/topdf/officexml.h"

#include "base/utf8.h"
#include "engine/layout/fileutil.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstring>

// ---------------------------------------------------------------------------
// Element nodes

bool XmlNode::is(const char* other) const
{
    // A node without a name, such as the root, matches nothing; the comparison is exact, so it
    // relies on the prefixes normalizeNames has already rewritten.
    return name && std::strcmp(name, other) == 0;
}

std::string_view XmlNode::attr(const char* attrName) const
{
    // The first attribute of that name wins. A missing attribute gives an empty view, the same as
    // an empty value; hasAttr tells the two apart.
    for (const auto& [key, value] : attributes) {
        if (std::strcmp(key, attrName) == 0)
            return value;
    }
    return std::string_view();
}

bool XmlNode::hasAttr(const char* attrName) const
{
    for (const auto& entry : attributes) {
        if (std::strcmp(entry.first, attrName) == 0)
            return true;
    }
    return false;
}

// Reads an optional sign and then the leading digits, stopping at the first other byte: "12pt"
// gives 12, "-7" gives -7, and "" or "abc" give 0.
long long XmlNode::attrNumber(const char* attrName) const
{
    const std::string_view value = attr(attrName);
    std::size_t i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+'))
        negative = value[i++] == '-';
    long long number = 0;
    // Saturates far beyond any size a part may state, so that scaling the
    // number later cannot overflow.
    constexpr long long kLimit = 1LL << 40;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
        number = std::min(kLimit, number * 10 + (value[i] - '0'));
    return negative ? -number : number;
}

const XmlNode* XmlNode::child(const char* childName, bool deep) const
{
    // Without deep, only direct children are searched; with deep, the whole subtree is searched in
    // document order and the first match is returned.
    if (!deep) {
        for (const XmlNode* c = firstChild; c; c = c->nextSibling) {
            if (c->is(childName))
                return c;
        }
        return nullptr;
    }
    // Depth first in document order, without recursion.
    const XmlNode* node = firstChild;
    while (node) {
        if (node->is(childName))
            return node;
        if (node->firstChild) {
            node = node->firstChild;
            continue;
        }
        // Climbs until an ancestor with a next sibling is found; stopping at this node keeps the
        // search inside its own subtree and never moves on to the node's own siblings.
        while (node && node != this && !node->nextSibling)
            node = node->parent;
        if (!node || node == this)
            return nullptr;
        node = node->nextSibling;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Tokens

namespace {

// Kinds of item: text tokens, and the "<", "=", "/", "?" and ">" seen inside tags.
enum Marker : int { kText = 0, kOpen = 1, kEquals = 2, kSlash = 3, kQuestion = 4, kClose = 5 };

// token points into the buffer being tokenized and is null for every marker.
struct Item {
    int marker = kText;
    char* token = nullptr;
};

// A character reference "#65" or "#x41" (without "&" and ";"); 0 when it
// names no character that may stand in text.
std::uint32_t CharacterReference(const char* name, std::size_t length)
{
    // "#65" and "#x41" both give 65. "#" or "#x" with no digits, any byte that is not a digit, a
    // value above 0x10FFFF, a control below 32 or a surrogate gives 0, and the caller then copies
    // the "&" as plain text.
    if (length < 2 || name[0] != '#')
        return 0;
    const bool hex = name[1] == 'x' || name[1] == 'X';
    std::size_t i = hex ? 2 : 1;
    if (i >= length)
        return 0;
    std::uint32_t cp = 0;
    for (; i < length; ++i) {
        const char c = name[i];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return 0;
        cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
        // Checking after every digit keeps cp below 0x10FFFF * 16 + 16, so the multiplication
        // never wraps.
        if (cp > 0x10FFFF)
            return 0;
    }
    if (cp < 32 || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return cp;
}

// Decodes the entities of the token [begin, end) in place, drops bytes
// below 32 and turns every no-break space into two blanks. Returns the new
// end; the caller terminates the token there.
char* DecodeToken(char* begin, char* end)
{
    // Writing may overwrite bytes already read, because each replacement is no longer than the
    // text it replaces, so out never passes in.
    char* out = begin;
    for (char* in = begin; in < end;) {
        const unsigned char c = static_cast<unsigned char>(*in);
        // Control bytes, tab, CR and LF among them, are dropped rather than turned into blanks.
        if (c < 32) {
            ++in;
            continue;
        }
        if (c == '&') {
            // The ";" is looked for only within the 12 bytes after "&", enough for "#x10FFFF" and
            // for every named entity; a "&" without a near ";" stays as it is.
            char* semi = static_cast<char*>(std::memchr(in + 1, ';', static_cast<std::size_t>(std::min<std::ptrdiff_t>(end - in - 1, 12))));
            if (semi) {
                const char* name = in + 1;
                const std::size_t length = static_cast<std::size_t>(semi - name);
                const std::string_view entity(name, length);
                char replacement = 0;
                if (entity == "gt")
                    replacement = '>';
                else if (entity == "lt")
                    replacement = '<';
                else if (entity == "amp")
                    replacement = '&';
                else if (entity == "quot")
                    replacement = '"';
                else if (entity == "apos")
                    replacement = '\'';
                else if (entity == "nbsp")
                    replacement = ' ';
                // "&nbsp;" becomes a single blank here, while "&#160;" is written as the bytes C2
                // A0 and becomes two blanks in the loop below.
                if (replacement) {
                    *out++ = replacement;
                    in = semi + 1;
                    continue;
                }
                // A character reference is never longer than its UTF-8 form
                // plus the "&#;" around it, so it fits in place.
                if (const std::uint32_t cp = CharacterReference(name, length)) {
                    // "&#65;" takes five bytes and writes one; the largest character takes four
                    // bytes for a source of at least eight.
                    out = utf8::Encode(cp, out);
                    in = semi + 1;
                    continue;
                }
            }
        }
        *out++ = *in++;
    }
    // No-break spaces become two blanks, stepping over whole characters so
    // that the bytes C2 A0 inside a longer character are never touched.
    for (char* p = begin; p < out;) {
        const auto lead = static_cast<unsigned char>(*p);
        // The step is clamped to the bytes left, so a sequence cut short at the end cannot carry p
        // past out.
        const std::size_t step = std::min<std::size_t>(utf8::SequenceLength(lead), static_cast<std::size_t>(out - p));
        if (lead == 0xC2 && step == 2 && static_cast<unsigned char>(p[1]) == 0xA0) {
            p[0] = ' ';
            p[1] = ' ';
        }
        p += step;
    }
    return out;
}

// Cuts the bytes into tokens and markers in place. Quoted values are kept
// even when empty, so that an empty attribute value stays a value.
void Tokenize(char* bytes, std::size_t size, std::vector<Item>& items)
{
    // inTag runs from "<" to ">" and inQuotes within a double-quoted value; only double quotes
    // delimit values, an apostrophe is an ordinary byte.
    bool inTag = false;
    bool inQuotes = false;
    char* start = nullptr;   // first byte of the pending token
    // The NUL goes at the decoded end, at worst onto the delimiter that ended the token, whose
    // meaning has already been acted on. With keepEmpty false, a token that decodes to nothing is
    // dropped.
    auto endToken = [&](char* at, bool keepEmpty) {
        if (!start)
            return;
        char* end = DecodeToken(start, at);
        *end = '\0';
        if (end != start || keepEmpty)
            items.push_back({kText, start});
        start = nullptr;
    };
    for (std::size_t i = 0; i < size; ++i) {
        char* p = bytes + i;
        const unsigned char c = static_cast<unsigned char>(*p);
        if (inTag && c == '"') {
            if (inQuotes) {
                if (!start)
                    start = p;
                // keepEmpty holds, so a="" still yields an empty text item after the "=" and the
                // attribute keeps its value.
                endToken(p, true);
            } else {
                endToken(p, false);
                start = p + 1;
                // An empty value: the token begins at the closing quote.
            }
            inQuotes = !inQuotes;
            continue;
        }
        // Inside quotes "<", ">", "=" and "/" are part of the value and produce no marker.
        if (inQuotes)
            continue;
        if (inTag) {
            int marker = -1;
            switch (c) {
            case '/': marker = kSlash; break;
            case '=': marker = kEquals; break;
            case '?': marker = kQuestion; break;
            case '>': marker = kClose; break;
            default: break;
            }
            // Inside a tag every byte up to the blank, 32, separates tokens, as do the four
            // markers.
            if (c <= 32 || marker >= 0) {
                endToken(p, false);
                if (marker >= 0)
                    items.push_back({marker, nullptr});
                if (marker == kClose)
                    inTag = false;
            } else if (!start) {
                start = p;
            }
            continue;
        }
        // Outside a tag the text runs up to the next "<", blanks included, so " x " between tags
        // stays " x ".
        if (c == '<') {
            endToken(p, false);
            items.push_back({kOpen, nullptr});
            inTag = true;
            continue;
        }
        if (!start)
            start = p;
    }
    // The buffer holds one byte past the data for the last terminator.
    endToken(bytes + size, inQuotes);
}

} // namespace

namespace {

// The Office namespaces and the prefix their elements are named by (empty:
// no prefix), the strict variants beside the transitional ones.
const std::pair<std::string_view, std::string_view> kNamespacePrefixes[] = {
    {"http://schemas.openxmlformats.org/wordprocessingml/2006/main", "w"},
    {"http://purl.oclc.org/ooxml/wordprocessingml/main", "w"},
    {"http://schemas.openxmlformats.org/drawingml/2006/main", "a"},
    {"http://purl.oclc.org/ooxml/drawingml/main", "a"},
    {"http://schemas.openxmlformats.org/presentationml/2006/main", "p"},
    {"http://purl.oclc.org/ooxml/presentationml/main", "p"},
    {"http://schemas.openxmlformats.org/officeDocument/2006/relationships", "r"},
    {"http://purl.oclc.org/ooxml/officeDocument/relationships", "r"},
    {"http://schemas.openxmlformats.org/spreadsheetml/2006/main", ""},
    {"http://purl.oclc.org/ooxml/spreadsheetml/main", ""},
    {"http://schemas.openxmlformats.org/package/2006/relationships", ""},
    {"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing", "wp"},
    {"http://purl.oclc.org/ooxml/drawingml/wordprocessingDrawing", "wp"},
    {"http://schemas.openxmlformats.org/drawingml/2006/picture", "pic"},
    {"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing", "xdr"},
    {"http://schemas.openxmlformats.org/drawingml/2006/diagram", "dgm"},
    {"http://schemas.openxmlformats.org/markup-compatibility/2006", "mc"},
    {"http://schemas.microsoft.com/office/drawing/2008/diagram", "dsp"},
    {"http://schemas.microsoft.com/office/word/2010/wordprocessingShape", "wps"},
    {"http://schemas.microsoft.com/office/word/2010/wordprocessingGroup", "wpg"},
    {"http://schemas.microsoft.com/office/word/2010/wordml", "w14"},
    {"http://schemas.microsoft.com/office/drawing/2010/main", "a14"},
    {"urn:schemas-microsoft-com:vml", "v"},
    {"urn:schemas-microsoft-com:office:office", "o"},
    {"urn:schemas-microsoft-com:office:word", "w10"},
};

// Exact comparison of the whole URI; an empty usual prefix still counts as found.
bool UsualPrefix(std::string_view uri, std::string_view& prefix)
{
    for (const auto& known : kNamespacePrefixes) {
        if (known.first == uri) {
            prefix = known.second;
            return true;
        }
    }
    return false;
}

} // namespace

// Lets readers match fixed names whatever prefix a part uses: with xmlns:ns0 bound to the
// wordprocessingml namespace, "ns0:p" becomes "w:p"; with the spreadsheetml namespace as the
// default, "row" stays "row" and "x:row" bound to it becomes "row". Prefixes bound to namespaces
// outside the table are left alone.
void OfficeXml::normalizeNames()
{
    // The prefixes bound where the walk is: (prefix, namespace), innermost
    // last, and for every open element how many it bound.
    std::vector<std::pair<std::string_view, std::string_view>> scope;
    std::vector<std::size_t> bound;
    // The innermost binding of a prefix wins; the empty prefix is the default namespace. False
    // when the prefix is unbound or bound to a namespace the table does not know.
    auto lookup = [&](std::string_view prefix, std::string_view& usual) {
        for (auto it = scope.rbegin(); it != scope.rend(); ++it) {
            if (it->first == prefix)
                return UsualPrefix(it->second, usual);
        }
        return false;
    };
    // The name with its namespace's usual prefix; null when it stays.
    auto rename = [&](const char* name, bool element) -> const char* {
        const std::string_view full(name);
        const std::size_t colon = full.find(':');
        const std::string_view prefix = colon == std::string_view::npos ? std::string_view() : full.substr(0, colon);
        const std::string_view local = colon == std::string_view::npos ? full : full.substr(colon + 1);
        if (!element && prefix.empty())
            return nullptr;   // an attribute without a prefix is in no namespace
        std::string_view usual;
        // A name already carrying its usual prefix keeps its original pointer and adds nothing to
        // names_.
        if (!lookup(prefix, usual) || usual == prefix)
            return nullptr;
        names_.push_back(usual.empty() ? std::string(local) : std::string(usual) + ":" + std::string(local));
        return names_.back().c_str();
    };
    // Requires holds prefixes separated by blanks; every one must be bound to a known namespace.
    // An empty or all-blank value gives false, so a Choice without Requires is never taken.
    auto understood = [&](std::string_view needed) {
        std::size_t at = 0;
        bool any = false;
        while (at < needed.size()) {
            const std::size_t end = std::min(needed.find(' ', at), needed.size());
            std::string_view usual;
            if (end > at) {
                if (!lookup(needed.substr(at, end - at), usual))
                    return false;
                any = true;
            }
            // Steps over the blank; runs of blanks give empty pieces, which are skipped.
            at = end + 1;
        }
        return any;
    };
    WalkXml(
        root(),
        [&](const XmlNode* visited) {
            auto* node = const_cast<XmlNode*>(visited);
            std::size_t count = 0;
            for (const auto& attribute : node->attributes) {
                const std::string_view name(attribute.first);
                // Bindings are collected before any renaming, so the xmlns attributes of an
                // element already apply to its own name and attributes.
                if (name == "xmlns" || name.substr(0, 6) == "xmlns:") {
                    // Both "xmlns" and "xmlns:" bind the empty prefix, the default namespace.
                    scope.emplace_back(name.size() > 6 ? name.substr(6) : std::string_view(), attribute.second);
                    ++count;
                }
            }
            // A count is pushed for every element, zero included, so the leave callback always has
            // its own entry to pop.
            bound.push_back(count);
            if (const char* name = rename(node->name, true))
                node->name = name;
            for (auto& attribute : node->attributes) {
                // Every attribute whose name begins with "xmlns" keeps its name.
                if (std::string_view(attribute.first).substr(0, 5) == "xmlns")
                    continue;
                if (const char* name = rename(attribute.first, false))
                    attribute.first = name;
            }
            // Tested after renaming, so the element matches whatever prefix the
            // markup-compatibility namespace was given in the part.
            if (!node->is("mc:AlternateContent"))
                return;
            XmlNode* chosen = nullptr;
            // The first Choice whose Requires is understood wins; failing that, the first
            // Fallback; failing both, the element loses all its children.
            for (XmlNode* branch = node->firstChild; branch && !chosen; branch = branch->nextSibling) {
                if ((branch->is("mc:Choice") || branch->is("Choice")) && understood(branch->attr("Requires")))
                    chosen = branch;
            }
            for (XmlNode* branch = node->firstChild; branch && !chosen; branch = branch->nextSibling) {
                if (branch->is("mc:Fallback") || branch->is("Fallback"))
                    chosen = branch;
            }
            // The other branches are unlinked and can no longer be reached from the root; the
            // chosen Choice or Fallback element itself stays in the tree between AlternateContent
            // and its content.
            node->firstChild = node->lastChild = chosen;
            if (chosen)
                chosen->nextSibling = nullptr;
        },
        [&](const XmlNode*) {
            // Drops the bindings made by the element being left, restoring the scope of its
            // parent.
            scope.resize(scope.size() - bound.back());
            bound.pop_back();
        });
}

// Replaces any earlier content. A ">" outside a tag or an end tag with no element open stops the
// build at once and returns false before names are normalized; otherwise the tree built so far is
// normalized and the result says whether every element was closed.
bool OfficeXml::load(std::string bytes)
{
    nodes_.clear();
    names_.clear();
    bytes_ = std::move(bytes);
    const std::size_t size = bytes_.size();
    // The extra byte lets Tokenize terminate a token that ends at the last byte of the data.
    bytes_.push_back('\0');
    std::vector<Item> items;
    items.reserve(size / 8 + 4);
    Tokenize(bytes_.data(), size, items);

    // The first node is a nameless root; the elements at the top level of the part are its
    // children.
    nodes_.emplace_back();
    XmlNode* rootNode = &nodes_.front();
    XmlNode* current = rootNode;
    bool inTag = false;
    bool slash = false;
    bool skipTag = false;   // a declaration, comment or processing instruction
    const char* pendingName = nullptr;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        const int previous = i > 0 ? items[i - 1].marker : -1;
        const int next = i + 1 < items.size() ? items[i + 1].marker : -1;
        switch (item.marker) {
        case kOpen: {
            inTag = true;
            slash = false;
            skipTag = false;
            pendingName = nullptr;
            const bool token = next == kText;
            // "<?" and "<!" open no node, so "<?xml ...?>", comments and doctype declarations are
            // skipped up to their ">".
            if (next == kQuestion || (token && items[i + 1].token[0] == '!')) {
                skipTag = true;
            } else if (next != kSlash) {
                nodes_.emplace_back();
                XmlNode* node = &nodes_.back();
                node->parent = current;
                if (current->lastChild)
                    current->lastChild->nextSibling = node;
                else
                    current->firstChild = node;
                current->lastChild = node;
                current = node;
            }
            break;
        }
        case kSlash:
            // A slash anywhere in a tag marks it as closing. For "<a/>" the node was opened at "<"
            // and the ">" pops it at once, which makes it self-closing.
            if (inTag)
                slash = true;
            break;
        case kClose:
            if (!inTag)
                return false;
            if (slash && !skipTag) {
                if (current == rootNode)
                    return false;
                current = current->parent;
            }
            inTag = false;
            break;
        case kText:
            if (!inTag) {
                // A later text replaces an earlier one, so "<t>a<b/>c</t>" leaves t with the text
                // "c" alone.
                current->text = item.token;
            } else if (!slash && !skipTag) {
                // The token right after "<" names the element, a token before "=" names an
                // attribute and the token after "=" is its value; a name with no "=" adds nothing.
                if (previous == kOpen) {
                    current->name = item.token;
                } else if (previous == kEquals) {
                    if (pendingName)
                        current->attributes.emplace_back(pendingName, item.token);
                    pendingName = nullptr;
                } else if (next == kEquals) {
                    pendingName = item.token;
                }
            }
            break;
        default:
            break;
        }
    }
    // A node opened without a name (a "<" followed by a blank) would match
    // nothing and confuse nothing; give it an empty one.
    for (XmlNode& node : nodes_) {
        // A node opened by "<" followed by a blank has no name token.
        if (!node.name && &node != rootNode)
            node.name = "";
    }
    // Complete when every element opened has been closed and no tag is left open at the end of the
    // data.
    const bool whole = current == rootNode && !inTag;
    normalizeNames();
    return whole;
}

// ---------------------------------------------------------------------------
// Colours

namespace {

// An entry of the colour-name table: a name and its six hexadecimal digits.
struct NamedColour {
    const char* name;
    const char* value;
};

// "auto", then the X11 colour names with their X11 values, sorted by name
// after "auto".
const NamedColour kColourNames[] = {
    {"auto", "FFFFFF"}, {"aliceblue", "F0F8FF"}, {"antiquewhite", "FAEBD7"}, {"aqua", "00FFFF"},
    {"aquamarine", "7FFFD4"}, {"azure", "F0FFFF"}, {"beige", "F5F5DC"}, {"bisque", "FFE4C4"},
    {"black", "000000"}, {"blanchedalmond", "FFEBCD"}, {"blue", "0000FF"}, {"blueviolet", "8A2BE2"},
    {"brown", "A52A2A"}, {"burlywood", "DEB887"}, {"cadetblue", "5F9EA0"}, {"chartreuse", "7FFF00"},
    {"chocolate", "D2691E"}, {"coral", "FF7F50"}, {"cornflowerblue", "6495ED"}, {"cornsilk", "FFF8DC"},
    {"crimson", "DC143C"}, {"cyan", "00FFFF"}, {"darkblue", "00008B"}, {"darkcyan", "008B8B"},
    {"darkgoldenrod", "B8860B"}, {"darkgray", "A9A9A9"}, {"darkgreen", "006400"}, {"darkgrey", "A9A9A9"},
    {"darkkhaki", "BDB76B"}, {"darkmagenta", "8B008B"}, {"darkolivegreen", "556B2F"}, {"darkorange", "FF8C00"},
    {"darkorchid", "9932CC"}, {"darkred", "8B0000"}, {"darksalmon", "E9967A"}, {"darkseagreen", "8FBC8F"},
    {"darkslateblue", "483D8B"}, {"darkslategray", "2F4F4F"}, {"darkslategrey", "2F4F4F"}, {"darkturquoise", "00CED1"},
    {"darkviolet", "9400D3"}, {"deeppink", "FF1493"}, {"deepskyblue", "00BFFF"}, {"dimgray", "696969"},
    {"dimgrey", "696969"}, {"dodgerblue", "1E90FF"}, {"firebrick", "B22222"}, {"floralwhite", "FFFAF0"},
    {"forestgreen", "228B22"}, {"fuchsia", "FF00FF"}, {"gainsboro", "DCDCDC"}, {"ghostwhite", "F8F8FF"},
    {"gold", "FFD700"}, {"goldenrod", "DAA520"}, {"gray", "BEBEBE"}, {"green", "00FF00"},
    {"greenyellow", "ADFF2F"}, {"grey", "BEBEBE"}, {"honeydew", "F0FFF0"}, {"hotpink", "FF69B4"},
    {"indianred", "CD5C5C"}, {"indigo", "4B0082"}, {"ivory", "FFFFF0"}, {"khaki", "F0E68C"},
    {"lavender", "E6E6FA"}, {"lavenderblush", "FFF0F5"}, {"lawngreen", "7CFC00"}, {"lemonchiffon", "FFFACD"},
    {"lightblue", "ADD8E6"}, {"lightcoral", "F08080"}, {"lightcyan", "E0FFFF"}, {"lightgoldenrod", "EEDD82"},
    {"lightgoldenrodyellow", "FAFAD2"}, {"lightgray", "D3D3D3"}, {"lightgreen", "90EE90"}, {"lightgrey", "D3D3D3"},
    {"lightpink", "FFB6C1"}, {"lightsalmon", "FFA07A"}, {"lightseagreen", "20B2AA"}, {"lightskyblue", "87CEFA"},
    {"lightslategray", "778899"}, {"lightslategrey", "778899"}, {"lightsteelblue", "B0C4DE"}, {"lightyellow", "FFFFE0"},
    {"lime", "00FF00"}, {"limegreen", "32CD32"}, {"linen", "FAF0E6"}, {"magenta", "FF00FF"},
    {"maroon", "B03060"}, {"mediumaquamarine", "66CDAA"}, {"mediumblue", "0000CD"}, {"mediumorchid", "BA55D3"},
    {"mediumpurple", "9370DB"}, {"mediumseagreen", "3CB371"}, {"mediumslateblue", "7B68EE"}, {"mediumspringgreen", "00FA9A"},
    {"mediumturquoise", "48D1CC"}, {"mediumvioletred", "C71585"}, {"midnightblue", "191970"}, {"mintcream", "F5FFFA"},
    {"mistyrose", "FFE4E1"}, {"moccasin", "FFE4B5"}, {"navajowhite", "FFDEAD"}, {"navy", "000080"},
    {"oldlace", "FDF5E6"}, {"olive", "808000"}, {"olivedrab", "6B8E23"}, {"orange", "FFA500"},
    {"orangered", "FF4500"}, {"orchid", "DA70D6"}, {"palegoldenrod", "EEE8AA"}, {"palegreen", "98FB98"},
    {"paleturquoise", "AFEEEE"}, {"palevioletred", "DB7093"}, {"papayawhip", "FFEFD5"}, {"peachpuff", "FFDAB9"},
    {"peru", "CD853F"}, {"pink", "FFC0CB"}, {"plum", "DDA0DD"}, {"powderblue", "B0E0E6"},
    {"purple", "A020F0"}, {"red", "FF0000"}, {"rosybrown", "BC8F8F"}, {"royalblue", "4169E1"},
    {"saddlebrown", "8B4513"}, {"salmon", "FA8072"}, {"sandybrown", "F4A460"}, {"seagreen", "2E8B57"},
    {"seashell", "FFF5EE"}, {"sienna", "A0522D"}, {"silver", "C0C0C0"}, {"skyblue", "87CEEB"},
    {"slateblue", "6A5ACD"}, {"slategray", "708090"}, {"slategrey", "708090"}, {"snow", "FFFAFA"},
    {"springgreen", "00FF7F"}, {"steelblue", "4682B4"}, {"tan", "D2B48C"}, {"teal", "008080"},
    {"thistle", "D8BFD8"}, {"tomato", "FF6347"}, {"turquoise", "40E0D0"}, {"violet", "EE82EE"},
    {"wheat", "F5DEB3"}, {"white", "FFFFFF"}, {"whitesmoke", "F5F5F5"}, {"yellow", "FFFF00"},
    {"yellowgreen", "9ACD32"}, 
};

// The value 0 to 15 of one hexadecimal digit in either case, or -1 for any other byte.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

std::uint32_t colorFromString(const char* text)
{
    // A null string reads as no colour, 0.
    return text ? colorFromString(std::string_view(text)) : 0;
}

// The result holds red in the low byte, then green, then blue: "FF0000" gives 0x0000FF.
std::uint32_t colorFromString(std::string_view text)
{
    if (text.empty())
        return 0;
    // Names are looked up only when the text begins with a lower-case letter; "auto" counts as
    // white.
    if (text[0] >= 'a' && text[0] <= 'z') {
        for (const NamedColour& entry : kColourNames) {
            if (text == entry.name) {
                text = entry.value;
                break;
            }
        }
    }
    // Six hexadecimal digits; a missing or unreadable digit counts as 0.
    std::uint32_t rgb = 0;
    for (std::size_t i = 0; i < 6; ++i) {
        const int digit = i < text.size() ? HexDigit(text[i]) : -1;
        // "12AB" reads as 12AB00 and gives 0x00AB12; "F" reads as F00000 and gives 0x0000F0.
        rgb = (rgb << 4) | static_cast<std::uint32_t>(digit < 0 ? 0 : digit);
    }
    const std::uint32_t red = (rgb >> 16) & 0xFF;
    const std::uint32_t green = (rgb >> 8) & 0xFF;
    const std::uint32_t blue = rgb & 0xFF;
    return red | (green << 8) | (blue << 16);
}

// Scales the lightness of a colour by factor and shifts it by offset, both in hundred-thousandths,
// keeping hue and saturation. Red 0x0000FF with factor 50000: sum 255, lightness 127, chroma 127 *
// 255 / 255 = 127, high 127 and low 0, giving 0x00007F.
std::uint32_t applyLumMod(std::uint32_t colour, long long factor, long long offset)
{
    long long channel[3] = {colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF};
    const long long maxValue = std::max({channel[0], channel[1], channel[2]});
    const long long minValue = std::min({channel[0], channel[1], channel[2]});
    const long long sum = maxValue + minValue;
    // Black cannot change under scaling alone and comes back as given.
    if (sum == 0 && offset == 0)
        return colour;
    // The clamps keep every product below about 5.1e9, far inside long long.
    factor = std::clamp(factor, 0LL, 10000000LL);
    offset = std::clamp(offset, -100000LL, 100000LL);
    // Lightness as the sum of the largest and smallest channel (0 to 510).
    const long long lightness = std::clamp(sum * factor / 100000 + 510 * offset / 100000, 0LL, 510LL);
    // The chroma a lightness allows is its distance to the nearer end; chroma over sumSpan, the
    // saturation, stays as it was.
    const long long lightSpan = lightness < 256 ? lightness : 512 - lightness;
    const long long sumSpan = sum < 256 ? sum : 512 - sum;
    const long long chroma = sumSpan > 0 ? lightSpan * (maxValue - minValue) / sumSpan : 0;
    const long long high = (lightness + chroma) / 2;
    const long long low = (lightness - chroma) / 2;
    std::uint32_t result = 0;
    for (int i = 0; i < 3; ++i) {
        long long value = 0;
        // A grey has no chroma; every channel becomes half the lightness.
        if (maxValue == minValue)
            value = lightness / 2;
        else if (channel[i] == maxValue)
            value = high;
        else if (channel[i] == minValue)
            value = low;
        else
            value = low + chroma * (channel[i] - minValue) / (maxValue - minValue);
        result |= static_cast<std::uint32_t>(std::clamp(value, 0LL, 255LL)) << (8 * i);
    }
    return result;
}

// ---------------------------------------------------------------------------
// Cells, part names and numbers

bool ParseCellRef(std::string_view ref, int& column, int& row, std::size_t* used)
{
    // Upper-case letters then digits: "B12" gives column 2, row 12 and used 3, "AA1" gives column
    // 27. Lower-case letters, "$", a row of 0 or a part beyond 16384 columns or 1048576 rows give
    // false; used counts the bytes read, so the caller finds what follows.
    constexpr long long kMaxColumn = 16384;
    constexpr long long kMaxRow = 1048576;
    std::size_t i = 0;
    long long col = 0;
    for (; i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z'; ++i) {
        col = col * 26 + (ref[i] - 'A' + 1);
        // Checked after every letter and digit, so col and r stay below 27 times their limit.
        if (col > kMaxColumn)
            return false;
    }
    const std::size_t letters = i;
    long long r = 0;
    for (; i < ref.size() && ref[i] >= '0' && ref[i] <= '9'; ++i) {
        r = r * 10 + (ref[i] - '0');
        if (r > kMaxRow)
            return false;
    }
    if (letters == 0 || i == letters || r == 0)
        return false;
    column = static_cast<int>(col);
    row = static_cast<int>(r);
    if (used)
        *used = i;
    return true;
}

// "B2" alone gives a range of one cell; "C3:A1" is stored as A1:C3 because reversed corners are
// swapped. Any other byte than ":" after the first reference gives false.
bool ParseCellRange(std::string_view ref, CellRange& range)
{
    std::size_t used = 0;
    if (!ParseCellRef(ref, range.firstColumn, range.firstRow, &used))
        return false;
    if (used >= ref.size()) {
        range.lastColumn = range.firstColumn;
        range.lastRow = range.firstRow;
        return true;
    }
    if (ref[used] != ':' || !ParseCellRef(ref.substr(used + 1), range.lastColumn, range.lastRow))
        return false;
    if (range.lastColumn < range.firstColumn)
        std::swap(range.lastColumn, range.firstColumn);
    if (range.lastRow < range.firstRow)
        std::swap(range.lastRow, range.firstRow);
    return true;
}

std::string ResolvePartName(const std::string& baseFolder, std::string_view target)
{
    // A ":" (a scheme or a drive) or a backslash refuses the target.
    if (target.empty() || target.find(':') != std::string_view::npos || target.find('\\') != std::string_view::npos)
        return std::string();
    std::vector<std::string> parts;
    // Splits on "/", drops empty and "." parts and lets ".." remove the last part; false when ".."
    // would climb above the package root.
    auto push = [&](std::string_view path) {
        std::size_t start = 0;
        while (start <= path.size()) {
            std::size_t slash = path.find('/', start);
            if (slash == std::string_view::npos)
                slash = path.size();
            const std::string_view part = path.substr(start, slash - start);
            start = slash + 1;
            if (part.empty() || part == ".")
                continue;
            if (part == "..") {
                if (parts.empty())
                    return false;   // above the package
                parts.pop_back();
                continue;
            }
            parts.emplace_back(part);
        }
        return true;
    };
    // A target that begins with "/" names the part from the package root.
    if (target.front() != '/' && !push(baseFolder))
        return std::string();
    if (!push(target) || parts.empty())
        return std::string();
    std::string name;
    for (const std::string& part : parts) {
        if (!name.empty())
            name += '/';
        name += part;
    }
    return name;
}

// "word/document.xml" gives "word/"; a name without a slash gives "".
std::string PartFolder(const std::string& part)
{
    const std::size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// "word/document.xml" gives "word/_rels/document.xml.rels".
std::string RelationshipsOf(const std::string& part)
{
    const std::string folder = PartFolder(part);
    return folder + "_rels/" + part.substr(folder.size()) + ".rels";
}

// ---------------------------------------------------------------------------
// Reader context

OfficeReaderContext::OfficeReaderContext(std::string packageFolder) : folder(std::move(packageFolder))
{
    // The trailing slash lets readPart join folder and name directly; an empty folder stays empty
    // and names are then taken from the working directory.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
}

bool OfficeReaderContext::readPart(const std::string& name, std::string& bytes) const
{
    bytes.clear();
    // Any ".." in the name is refused, even inside a longer part; bytes is already cleared, so
    // every failure leaves it empty.
    if (name.empty() || name.find("..") != std::string::npos)
        return false;
    const std::string path = folder + name;
    // Only regular files of the package, never a link placed there.
    struct stat st;
    // lstat reports a link itself rather than what it points to, so links and anything not a
    // regular file are refused.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return ReadWholeFile(path, bytes);
}

// True whenever the part could be read, even when its XML is incomplete; the result of load is not
// passed on.
bool OfficeReaderContext::loadPart(const std::string& name, OfficeXml& xml) const
{
    std::string bytes;
    if (!readPart(name, bytes))
        return false;
    xml.load(std::move(bytes));
    return true;
}

// Missing part: false. A part without a top element: true with nothing added. Each child of the
// top element is taken whatever its name; Id maps to the raw, unresolved Target, and a repeated Id
// keeps the later one.
bool OfficeReaderContext::readRelationships(const std::string& name,
                                            std::map<std::string, std::string>& map) const
{
    OfficeXml xml;
    if (!loadPart(name, xml))
        return false;
    const XmlNode* top = xml.top();
    if (!top)
        return true;
    for (const XmlNode* c = top->firstChild; c; c = c->nextSibling) {
        // External targets (web addresses) name no part of the package.
        if (c->attr("TargetMode") == "External")
            continue;
        map[std::string(c->attr("Id"))] = std::string(c->attr("Target"));
    }
    return true;
}

std::string OfficeReaderContext::relatedPart(const std::string& part, std::string_view type) const
{
    OfficeXml xml;
    // An empty part name stands for the package itself, whose relationships are in "_rels/.rels".
    if (!loadPart(part.empty() ? std::string("_rels/.rels") : RelationshipsOf(part), xml) || !xml.top())
        return std::string();
    for (const XmlNode* c = xml.top()->firstChild; c; c = c->nextSibling) {
        const std::string_view relType = c->attr("Type");
        // The type must end with "/" and the given name: "officeDocument" matches a type ending in
        // "/officeDocument" but not one ending in "xofficeDocument". The first match wins.
        if (!c->is("Relationship") || c->attr("TargetMode") == "External" || relType.size() <= type.size() ||
            relType.substr(relType.size() - type.size()) != type || relType[relType.size() - type.size() - 1] != '/')
            continue;
        // The target is resolved against the folder of the part, the package root for the package
        // itself.
        return ResolvePartName(PartFolder(part), c->attr("Target"));
    }
    return std::string();
}

// The part the package relationships mark as the main document, or usual when none does.
std::string OfficeReaderContext::mainPart(const std::string& usual) const
{
    std::string part = relatedPart(std::string(), "officeDocument");
    return part.empty() ? usual : part;
}

bool OfficeReaderContext::sendPicture(const std::string& name) const
{
    std::string bytes;
    // The size cap keeps the length within the int passed to the callback.
    if (!readPart(name, bytes) || bytes.size() < 2 || bytes.size() > 0x7FFFFFFF)
        return false;
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    const auto b1 = static_cast<unsigned char>(bytes[1]);
    // The code passed on: 0 JPEG, 1 GIF, 2 PNG, 3 BMP, told apart by the first two bytes only.
    unsigned type = 0;
    if (b0 == 0xFF && b1 == 0xD8)
        type = 0;
    else if (b0 == 'G' && b1 == 'I')
        type = 1;
    else if (b0 == 0x89 && b1 == 0x50)
        type = 2;
    else if (b0 == 'B' && b1 == 'M')
        type = 3;
    else
        return false;
    // True for a recognised picture whether or not a callback is set.
    if (callback)
        callback(user, bytes.data(), static_cast<int>(bytes.size()), CE_PICTURE, type);
    return true;
}

// Inside a table, a partial reset keeps the cell's background colour and vertical anchor, so runs
// started within a cell keep the cell's look.
void OfficeReaderContext::resetRun(bool full)
{
    const RunStyle kept = style;
    style = RunStyle();
    if (inTable && !full) {
        style.backColour = kept.backColour;
        style.vAnchor = kept.vAnchor;
    }
}

// len carries an operation code for some events, as sendTable shows.
void OfficeReaderContext::send(unsigned code, int len, std::uintptr_t arg) const
{
    if (callback)
        callback(user, nullptr, len, code, arg);
}

void OfficeReaderContext::sendText(const char* utf8) const
{
    // A length of 0 marks NUL-terminated text; empty text sends nothing. The argument is the
    // address of the current style, whose contents change as the reader updates it.
    if (callback && utf8 && *utf8)
        callback(user, utf8, 0, CE_TEXT_UTF8, reinterpret_cast<std::uintptr_t>(&style));
}

void OfficeReaderContext::sendText(std::string_view utf8) const
{
    if (callback && !utf8.empty()) {
        // Text longer than INT_MAX bytes is sent cut to INT_MAX bytes.
        const auto len = static_cast<int>(std::min<std::size_t>(utf8.size(), INT_MAX));
        callback(user, utf8.data(), len, CE_TEXT_UTF8, reinterpret_cast<std::uintptr_t>(&style));
    }
}

void OfficeReaderContext::sendNextCell() const
{
    // The cell event carries the current style by address.
    send(CE_NEXT_CELL, 0, reinterpret_cast<std::uintptr_t>(&style));
}

void OfficeReaderContext::sendTable(int op, long long value) const
{
    // The value is clamped to the signed 32-bit range and passed as its bit pattern: -1 arrives as
    // 0xFFFFFFFF, and casting that back to a 32-bit signed value gives -1 again; op travels in the
    // len argument.
    value = std::clamp<long long>(value, -0x7FFFFFFFLL, 0x7FFFFFFFLL);
    send(CE_TABLE, op, static_cast<std::uintptr_t>(static_cast<std::uint32_t>(static_cast<std::int32_t>(value))));
}
