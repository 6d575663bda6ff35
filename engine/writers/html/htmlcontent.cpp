/*
 * Writes the HTML pages' content in two ways: writeXML builds elements through the XML layer's
 * element tree, while appendMarkup produces the same text directly, laid out as that layer's
 * pretty printer would lay it out. A section walks its objects and gives each line or picture its
 * indentation level, and each line passes its spans on. If any object is not of the exact expected
 * type, or any text would be changed by the printer, the whole section returns false with `out`
 * restored, so the caller can fall back to writeXML. Positions and sizes are multiplied by the
 * scale only here and turned to text by double2str.
 */
#include "engine/writers/html/htmlcontent.h"

#include "engine/layout/strutil.h"
#include "engine/layout/utf8.h"
#include "engine/writers/xml/ixml.h"

#include <initializer_list>
#include <string_view>
#include <typeinfo>
#include <utility>

namespace {

const std::string kUtf8 = "UTF-8";

// The style of a positioned box; the font size 0 hides the white space
// between the elements inside it.
std::string PositionStyle(double top, double left, double rotation = 0)
{
    std::string style = "position:absolute;top:" + double2str(top) + ";left:" + double2str(left) +
                        ";font-size:0px";
    // An upright box gets no transform at all. A turned one is kept on one line by nowrap and
    // turned about its top-left corner (origin 0 0), the corner that top and left place.
    if (rotation != 0)
        style += ";white-space:nowrap;transform:rotate(" + double2str(rotation) + "deg);transform-origin:0 0";
    return style;
}

// The length of the UTF-8 sequence at `p` (of `left` bytes) when it is well
// formed and holds a character the pretty printer writes unchanged (not
// U+FFFE or U+FFFF, which it leaves out); 0 otherwise.
std::size_t PlainSequence(const unsigned char* p, std::size_t left)
{
    std::size_t n = 0;
    char32_t c = 0;
    // The lead byte fixes the sequence length and gives its payload bits. Starting at 0xC2
    // excludes C0 and C1, which could only encode ASCII overlong; stopping at 0xF4 excludes leads
    // whose sequences exceed U+10FFFF.
    if (p[0] >= 0xC2 && p[0] <= 0xDF) {
        n = 2;
        c = p[0] & 0x1F;
    } else if (p[0] >= 0xE0 && p[0] <= 0xEF) {
        n = 3;
        c = p[0] & 0x0F;
    } else if (p[0] >= 0xF0 && p[0] <= 0xF4) {
        n = 4;
        c = p[0] & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off at the end of the text is refused before any byte past the end is read.
    if (left < n)
        return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (p[i] & 0x3F);
    }
    // Indexed by length, this holds the smallest code point each length may encode, so overlong
    // forms fail: E0 80 80 decodes to 0, which is below 0x800. UTF-16 surrogate values are refused
    // as well.
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < least[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE ||
        c == 0xFFFF)
        return 0;
    return n;
}

} // namespace

bool AppendEscaped(std::string& out, std::string_view text, bool attribute)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    // Each pass copies a run of printable ASCII that needs no escaping in one append, then handles
    // the single byte that ended the run.
    while (i < size) {
        std::size_t start = i;
        while (i < size && p[i] >= 0x20 && p[i] < 0x80 && p[i] != '&' && p[i] != '<' &&
               p[i] != '>' && p[i] != '"')
            ++i;
        out.append(text.data() + start, i - start);
        if (i == size)
            return true;
        const unsigned char c = p[i];
        // A non-ASCII byte starts a multi-byte sequence, which is copied whole and unchanged when
        // it is valid.
        if (c >= 0x80) {
            const std::size_t n = PlainSequence(p + i, size - i);
            if (n == 0)
                return false;
            out.append(text.data() + i, n);
            i += n;
            continue;
        }
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        // In an attribute between double quotes, '>' can stand as it is but '"' must be escaped. A
        // tab becomes a character reference because XML attribute-value normalization would turn a
        // literal tab into a space.
        case '>': out += attribute ? ">" : "&gt;"; break;
        case '"': out += attribute ? "&quot;" : "\""; break;
        case '\t': out += attribute ? "&#x9;" : "\t"; break;
        default: return false;   // line breaks and the other controls
        }
        ++i;
    }
    return true;
}

namespace {

// Builds the markup of one page: elements opened and closed on lines of
// their own, as the pretty printer lays them out.
class Markup {
public:
    explicit Markup(std::string& text) : out(text) {}

    // Starts a new line indented two spaces per level, so level 3 gives six spaces.
    void indent(int level)
    {
        out += '\n';
        out.append(static_cast<std::size_t>(2 * level), ' ');
    }

    // "<name" and the attributes, given in the order of their names.
    bool open(const char* name, std::initializer_list<std::pair<const char*, std::string_view>> attrs)
    {
        // The tag is left unclosed so that the caller adds ">" or "/>". On false, `out` ends in a
        // partial tag, which the section's fail step removes.
        out += '<';
        out += name;
        for (const auto& [attr, value] : attrs) {
            out += ' ';
            out += attr;
            out += "=\"";
            if (!AppendEscaped(out, value, true))
                return false;
            out += '"';
        }
        return true;
    }

    std::string& out;
};

bool IsLean(const ObjectInfo* object, const std::type_info& kind)
{
    // The exact dynamic type is compared, so a subclass, whose own writeXML may write something
    // else, does not pass. A null object fails too.
    return object && typeid(*object) == kind;
}

} // namespace

bool HtmlSection::appendMarkup(std::string& out, int level) const
{
    // Lines, pictures and spans can fail after appending part of their text, so the section cuts
    // `out` back to this size on any failure.
    const std::size_t before = out.size();
    auto fail = [&] {
        out.resize(before);
        return false;
    };
    Markup m(out);
    // Attributes are given sorted by name (border, height, width), the order the printer writes
    // them in.
    if (!m.open("table", {{"border", "0"},
                          {"height", double2str(height * scale)},
                          {"width", double2str(width * scale)}}))
        return fail();
    out += '>';
    m.indent(level + 1);
    out += "<tr>";
    m.indent(level + 2);
    if (objects.empty()) {
        // A cell with no children is self-closed, as the printer writes an empty element.
        out += "<td/>";
    } else {
        out += "<td>";
        for (const auto& owned : objects) {
            const ObjectInfo* object = owned.get();
            // The table sits at `level`, the row at level+1, the cell at level+2 and each object
            // at level+3, each object on a line of its own.
            m.indent(level + 3);
            if (IsLean(object, typeid(HtmlLineInfo))) {
                const auto* line = static_cast<const HtmlLineInfo*>(object);
                if (!line->appendMarkup(m.out, level + 3))
                    return fail();
            } else if (IsLean(object, typeid(HtmlImageInfo))) {
                const auto* image = static_cast<const HtmlImageInfo*>(object);
                if (!image->appendMarkup(m.out, level + 3))
                    return fail();
            } else {
                return fail();
            }
        }
        m.indent(level + 2);
        out += "</td>";
    }
    m.indent(level + 1);
    out += "</tr>";
    m.indent(level);
    out += "</table>";
    return true;
}

HtmlSection::HtmlSection(double s) : scale(s)
{
}

void HtmlSection::writeXML(Tolvik::IXMLElement* parent)
{
    // A null parent or an element that cannot be appended ends the write silently; there is no
    // result to report.
    if (!parent)
        return;
    Tolvik::IXMLElement* table = parent->appendChildElement("table");
    if (!table)
        return;
    table->addAttribute("border", "0", kUtf8);
    table->addAttribute("height", double2str(height * scale), kUtf8);
    table->addAttribute("width", double2str(width * scale), kUtf8);
    Tolvik::IXMLElement* row = table->appendChildElement("tr");
    Tolvik::IXMLElement* cell = row ? row->appendChildElement("td") : nullptr;
    if (!cell)
        return;
    for (const auto& object : objects)
        object->writeXML(cell);
}

HtmlLineInfo::HtmlLineInfo(double s) : scale(s)
{
}

void HtmlLineInfo::writeXML(Tolvik::IXMLElement* parent)
{
    if (!parent)
        return;
    Tolvik::IXMLElement* div = parent->appendChildElement("div");
    if (!div)
        return;
    div->addAttribute("style", PositionStyle(y * scale, x * scale, rotation), kUtf8);
    for (const auto& object : contents)
        object->writeXML(div);
}

bool HtmlLineInfo::appendMarkup(std::string& out, int level) const
{
    Markup m(out);
    if (!m.open("div", {{"style", PositionStyle(y * scale, x * scale, rotation)}}))
        return false;
    // A line with no runs is written as a self-closed div.
    if (contents.empty()) {
        out += "/>";
        return true;
    }
    out += '>';
    for (const auto& owned : contents) {
        const ObjectInfo* object = owned.get();
        // A run of any other exact type is left for the XML layer, so the whole section falls
        // back.
        if (!IsLean(object, typeid(HtmlWordsInfo)))
            return false;
        m.indent(level + 1);
        if (!static_cast<const HtmlWordsInfo*>(object)->appendMarkup(out))
            return false;
    }
    m.indent(level);
    out += "</div>";
    return true;
}

HtmlWordsInfo::HtmlWordsInfo(double s) : scale(s)
{
}

void HtmlWordsInfo::writeXML(Tolvik::IXMLElement* parent)
{
    if (!parent)
        return;
    Tolvik::IXMLElement* span = parent->appendChildElement("span");
    if (!span)
        return;
    span->addAttribute("style", style.toStyle(scale), kUtf8);
    span->setStrValue(content, false);
}

bool HtmlWordsInfo::appendMarkup(std::string& out) const
{
    Markup m(out);
    if (!m.open("span", {{"style", style.toStyle(scale)}}))
        return false;
    out += '>';
    // The run's text is character data, so quotes and tabs pass through and '&', '<' and '>' are
    // escaped.
    if (!AppendEscaped(out, content, false))
        return false;
    out += "</span>";
    return true;
}

HtmlImageInfo::HtmlImageInfo(double s) : scale(s)
{
}

void HtmlImageInfo::SetPosition(double nx, double ny)
{
    x = nx;
    y = ny < 0 ? 0 : ny;
}

void HtmlImageInfo::writeXML(Tolvik::IXMLElement* parent)
{
    if (!parent)
        return;
    Tolvik::IXMLElement* div = parent->appendChildElement("div");
    if (!div)
        return;
    div->addAttribute("style", PositionStyle(y * scale, x * scale), kUtf8);
    Tolvik::IXMLElement* img = div->appendChildElement("img");
    if (!img)
        return;
    // The wide overload takes the path as it is stored, without a conversion to UTF-8 here.
    img->addAttribute(L"src", path);
    img->addAttribute("width", double2str(width * scale), kUtf8);
    img->addAttribute("height", double2str(height * scale), kUtf8);
}

bool HtmlImageInfo::appendMarkup(std::string& out, int level) const
{
    // Code points the narrow text cannot carry as they are: left to the
    // XML layer, which replaces them.
    for (wchar_t c : path) {
        // Where wchar_t is 16 bits wide, a character outside the Basic Multilingual Plane arrives
        // as a surrogate pair, so such a path also goes to writeXML.
        const auto u = static_cast<char32_t>(c);
        if (u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF))
            return false;
    }
    Markup m(out);
    if (!m.open("div", {{"style", PositionStyle(y * scale, x * scale)}}))
        return false;
    out += '>';
    m.indent(level + 1);
    // The img attributes are sorted by name like the table's, and the element is self-closed
    // because it has no children.
    if (!m.open("img", {{"height", double2str(height * scale)},
                        {"src", utf8::FromWide(path)},
                        {"width", double2str(width * scale)}}))
        return false;
    out += "/>";
    m.indent(level);
    out += "</div>";
    return true;
}
