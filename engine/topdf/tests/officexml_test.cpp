// The Office 2007 readers below the PDF typesetter: the small XML reader,
// colours, cell references and part names, and the content events that
// each reader sends for small packages held in memory.
#include "engine/topdf/officexml.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

namespace {

// --- XML reader ----------------------------------------------------------

TEST(OfficeXml, BuildsElementsAttributesAndTexts)
{
    // One load covers a declaration, a comment before the root, a quoted value holding markup
    // characters, an empty value, entities, numeric references and a self-closing element, so
    // every assertion below reads the same tree.
    OfficeXml xml;
    ASSERT_TRUE(xml.load(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!-- a comment -->"
        "<w:document a=\"x y = / > z\" empty=\"\" after=\"1\"><w:p><w:t>a &amp; b</w:t><w:br/>"
        "<w:t>&quot;q&quot; &lt;&gt; &copy; &#65;&#x42;</w:t></w:p></w:document>"));
    // top() gives the document's first element; the ASSERT stops the test before a null tree is
    // dereferenced.
    const XmlNode* doc = xml.top();
    ASSERT_NE(doc, nullptr);
    EXPECT_STREQ(doc->name, "w:document");
    // A quoted value holds blanks, "=", "/" and ">" without effect; an
    // empty value stays a value of its own attribute.
    EXPECT_EQ(doc->attr("a"), "x y = / > z");
    EXPECT_TRUE(doc->hasAttr("empty"));
    EXPECT_EQ(doc->attr("empty"), "");
    EXPECT_EQ(doc->attr("after"), "1");
    // A missing attribute also reads as empty, so only hasAttr tells the declared "empty" apart
    // from "missing".
    EXPECT_EQ(doc->attr("missing"), "");
    const XmlNode* p = doc->child("w:p");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(doc->nextSibling, nullptr) << "the comment made an element";
    const XmlNode* t = p->child("w:t");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->textView(), "a & b");
    // A self-closing element is a leaf between its siblings.
    ASSERT_NE(t->nextSibling, nullptr);
    EXPECT_STREQ(t->nextSibling->name, "w:br");
    EXPECT_EQ(t->nextSibling->firstChild, nullptr);
    // Two sibling steps lead from the first w:t past w:br to the second w:t. Named entities other
    // than the XML ones stay as written ("&copy;"), while decimal "&#65;" and hex "&#x42;" become
    // "A" and "B".
    EXPECT_EQ(t->nextSibling->nextSibling->textView(), "\"q\" <> &copy; AB");
    // With true, child searches below the direct children, so from the document element it reaches
    // the w:t inside w:p and returns that same node.
    EXPECT_EQ(doc->child("w:t", true), t);
}

TEST(OfficeXml, NoBreakSpacesBecomeBlanksAcrossWholeCharacters)
{
    struct Case {
        std::string text, expected;
    };
    // The scan steps over each character by its own length: after a
    // two-byte "é" the no-break space right behind it is still found, and
    // a token ending in a short character is never read past its end.
    const std::vector<Case> cases = {
        {"a\xC2\xA0" "b", "a  b"},
        {"\xC3\xA9\xC2\xA0x", "\xC3\xA9  x"},
        {"\xE2\x82\xAC\xC2\xA0\xF0\x9F\x98\x80\xC2\xA0", "\xE2\x82\xAC  \xF0\x9F\x98\x80  "},
        {"\xC3\xA9", "\xC3\xA9"},
        {"x&nbsp;y\ttab", "x ytab"},
    };
    // Each two-byte no-break space becomes two blanks, so the text keeps its byte length. The
    // entity &nbsp; becomes one blank and the tab is dropped, which gives "x ytab". The lone "é"
    // case ends right after a multi-byte character.
    for (const Case& c : cases) {
        OfficeXml xml;
        // Each case is wrapped in one <t> element, so the top element's text is exactly the
        // converted case.
        ASSERT_TRUE(xml.load("<t>" + c.text + "</t>"));
        EXPECT_EQ(xml.top()->textView(), c.expected) << c.text;
    }
}

TEST(OfficeXml, MalformedMarkupEndsTheTreeSafely)
{
    // Mismatched closers, an unterminated quote, stray brackets, extra closers, a lone "<", a
    // quoted "<" outside any tag, attributes without names, and a thousand unmatched "<" followed
    // by a thousand ">".
    const std::vector<std::string> inputs = {
        "<a><b></a></b></c></d>", "<a x=\"unterminated>", ">>><<<", "<a/></a></a>", "<", "\"<\"", "<a =\"v\" =>",
        std::string(1000, '<') + std::string(1000, '>'),
    };
    for (const std::string& input : inputs) {
        OfficeXml xml;
        // The result of load is ignored. Whatever tree is left must still be walkable, and that is
        // all this loop checks.
        xml.load(input);
        WalkXml(xml.root(), [](const XmlNode*) {}, [](const XmlNode*) {});
    }
    // A deep document is walked and searched without recursion.
    std::string deep;
    // 200000 nested <d> elements, none closed, with one <leaf/> at the bottom; a recursive walk
    // would go this deep on the stack.
    for (int i = 0; i < 200000; ++i)
        deep += "<d>";
    deep += "<leaf/>";
    OfficeXml xml;
    xml.load(deep);
    int count = 0;
    WalkXml(xml.root(), [&](const XmlNode*) { ++count; }, [](const XmlNode*) {});
    // The first callback runs once per element: 200000 <d> plus the leaf give 200001.
    EXPECT_EQ(count, 200001);
    // The descendant search has to pass all 200000 levels to reach the leaf.
    EXPECT_NE(xml.root()->child("leaf", true), nullptr);
}

TEST(OfficeColours, NamesAndDigits)
{
    // Colours come back with the first hex pair in the low byte: "FF0000" and the name "red" both
    // give 0x0000FF, and "00ff80" gives 0x80FF00. Lowercase digits are read too. "auto" gives
    // white and an empty text gives 0.
    const std::vector<std::pair<std::string, std::uint32_t>> cases = {
        {"red", 0x0000FF},   {"FF0000", 0x0000FF}, {"00ff80", 0x80FF00}, {"auto", 0xFFFFFF},
        {"maroon", 0x6030B0}, {"gray", 0xBEBEBE},  {"", 0},               {"#FF0000", 0x00F00F},
        {"Red", 0x00D00E},
    };
    for (const auto& [text, colour] : cases)
        EXPECT_EQ(colorFromString(text), colour) << text;
    // A null C string is accepted and gives 0, like the empty text.
    EXPECT_EQ(colorFromString(static_cast<const char*>(nullptr)), 0u);
    // Lightness scaling: 50% of a mid grey halves it; black stays black.
    EXPECT_EQ(applyLumMod(0x808080, 50000), 0x404040u);
    EXPECT_EQ(applyLumMod(0, 50000), 0u);
    EXPECT_EQ(applyLumMod(0x0000FF, 100000), 0x0000FFu);
    // Raised by an offset (a tint): a pale version of the colour, its hue
    // kept; black with an offset becomes grey; nothing leaves the range.
    EXPECT_EQ(applyLumMod(colorFromString("EEECE1"), 40000, 60000), 0xF3F7F8u);
    EXPECT_EQ(applyLumMod(colorFromString("1F497D"), 20000, 80000), 0xF1D9C6u);   // C6D9F1
    // A 50% offset raises black to the grey 0x7F7F7F. Modulating white by 150% with a full offset
    // stays at white rather than overflowing.
    EXPECT_EQ(applyLumMod(0, 100000, 50000), 0x7F7F7Fu);
    EXPECT_EQ(applyLumMod(0xFFFFFF, 150000, 100000), 0xFFFFFFu);
}

TEST(OfficeCells, ReferencesPastZZ)
{
    struct Case {
        const char* ref;
        bool ok;
        int column, row;
    };
    // Letters count like base 26 without a zero: Z is 26, AA is 27, AZ is 52, ZZ is 26*26+26 = 702
    // and AAA is 703. XFD1048576 (column 16384) is the last valid cell. One column or row further
    // fails, as do a lone column, a lone row, lowercase letters and row 0.
    const std::vector<Case> cases = {
        {"A1", true, 1, 1},      {"Z9", true, 26, 9},       {"AA1", true, 27, 1},  {"AZ2", true, 52, 2},
        {"ZZ3", true, 702, 3},   {"AAA4", true, 703, 4},    {"XFD1048576", true, 16384, 1048576},
        {"XFE1", false, 0, 0},   {"A1048577", false, 0, 0}, {"A", false, 0, 0},    {"12", false, 0, 0},
        {"a1", false, 0, 0},     {"A0", false, 0, 0},
    };
    for (const Case& c : cases) {
        // The outputs are compared only when parsing succeeds, so a failed parse need not set
        // them.
        int column = 0, row = 0;
        EXPECT_EQ(ParseCellRef(c.ref, column, row), c.ok) << c.ref;
        if (c.ok) {
            EXPECT_EQ(std::make_pair(column, row), std::make_pair(c.column, c.row)) << c.ref;
        }
    }
    CellRange range;
    // The corners come in mixed order (row 3 before row 2). The range comes back ordered: columns
    // C..AB are 3..28 and rows are 2..3.
    ASSERT_TRUE(ParseCellRange("C3:AB2", range));
    EXPECT_EQ(range.firstColumn, 3);
    EXPECT_EQ(range.lastColumn, 28);
    EXPECT_EQ(range.firstRow, 2);
    EXPECT_EQ(range.lastRow, 3);
}

TEST(OfficeParts, TargetsStayInsideThePackage)
{
    // Each case is a base folder, a relationship target and the resolved part name. Targets are
    // relative to the folder, a leading "/" starts at the package root and is dropped, and ".."
    // climbs one folder. Climbing above the root, a URL, a drive path or an empty target gives the
    // empty name.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"word/", "media/image1.png", "word/media/image1.png"},
        {"ppt/slides/", "../media/image2.jpeg", "ppt/media/image2.jpeg"},
        {"word/", "/word/media/a.png", "word/media/a.png"},
        {"word/", "../../etc/passwd", ""},
        {"word/", "media/../../../x", ""},
        {"word/", "http://example.org/a.png", ""},
        {"word/", "C:\\x.png", ""},
        {"word/", "", ""},
    };
    for (const auto& [base, target, part] : cases)
        EXPECT_EQ(ResolvePartName(base, target), part) << target;
}

// --- Readers on packages in memory ---------------------------------------

struct Event {
    // The callback's own values. What len and arg mean depends on code; for CE_TABLE, len names
    // the table property and arg holds its value.
    unsigned code = 0;
    int len = 0;
    // The reader's pointer is kept next to any copy, so a test can check that several events point
    // at the same bytes.
    const void* data = nullptr;
    std::uintptr_t arg = 0;
    // Filled only for text and picture events.
    std::string text;
    // A copy of the RunStyle passed through arg with text and cell-end events; it stays default
    // for other codes.
    RunStyle style;
};

// Serves parts from an in-memory map by exact name and records, in order, every content event a
// reader sends.
class MemoryPackage : public OfficeReaderContext {
public:
    // A name not in the map gives false, which the readers meet as a missing part.
    bool readPart(const std::string& name, std::string& bytes) const override
    {
        const auto it = parts.find(name);
        if (it == parts.end())
            return false;
        bytes = it->second;
        return true;
    }

    // Runs one reader over the current parts and returns the events it sent, in the order sent.
    std::vector<Event> run(void (*reader)(OfficeReaderContext&))
    {
        std::vector<Event> events;
        // The lambda captures nothing; the event vector reaches it only through the user pointer
        // set below.
        callback = [](void* user, const void* data, int len, unsigned code, std::uintptr_t arg) {
            Event e;
            e.code = code;
            e.len = len;
            e.arg = arg;
            e.data = data;
            // With len 0 or less the text is read up to its terminating zero; otherwise exactly
            // len bytes are taken, which may stop inside a longer buffer.
            if (code == CE_TEXT_UTF8)
                e.text = len > 0 ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(len))
                                 : std::string(static_cast<const char*>(data));
            // Picture bytes are kept as text so tests can tell pictures apart by their leading
            // bytes.
            if (code == CE_PICTURE && data && len > 0)
                e.text = std::string(static_cast<const char*>(data), static_cast<std::size_t>(len));
            // arg holds the address of the reader's current RunStyle. It is copied at once because
            // the reader keeps changing that style.
            if (code == CE_TEXT_UTF8 || code == CE_NEXT_CELL)
                e.style = *reinterpret_cast<const RunStyle*>(arg);
            static_cast<std::vector<Event>*>(user)->push_back(e);
        };
        // Both user and callback are set on every run, so one package can be run again after its
        // parts change.
        user = &events;
        reader(*this);
        return events;
    }

    std::map<std::string, std::string> parts;
};

// Returns the first text event whose text matches exactly, or null. A text sent in several pieces
// is not found.
const Event* FindText(const std::vector<Event>& events, const std::string& text)
{
    for (const Event& e : events) {
        if (e.code == CE_TEXT_UTF8 && e.text == text)
            return &e;
    }
    return nullptr;
}

// Keeps the events of one code. A len of 0 or more also filters on len, which for CE_TABLE picks
// one property such as TABLE_COLUMN.
std::vector<Event> Of(const std::vector<Event>& events, unsigned code, int len = -1)
{
    std::vector<Event> out;
    for (const Event& e : events) {
        if (e.code == code && (len < 0 || e.len == len))
            out.push_back(e);
    }
    return out;
}

// Prefixes are written but no namespaces are declared, so tests built on it rely on the w: prefix
// alone.
std::string Docx(const std::string& body)
{
    return "<w:document><w:body>" + body + "</w:body></w:document>";
}

// Parts are found through the relationships of the package and of its
// parts, whichever namespace names their types; external targets and
// types that only end alike do not count.
TEST(OfficeParts, RelatedPartsByType)
{
    MemoryPackage pkg;
    // Without "_rels/.rels" the given default name comes back unchanged.
    EXPECT_EQ(pkg.mainPart("word/document.xml"), "word/document.xml");
    // r1 is external, r2's type only ends in "officeDocument" after a longer word, and r3 uses the
    // purl namespace with a target starting at the root.
    pkg.parts["_rels/.rels"] =
        "<Relationships><Relationship Id=\"r1\" Type=\"http://x/relationships/officeDocument\" "
        "TargetMode=\"External\" Target=\"http://example.com/a.xml\"/>"
        "<Relationship Id=\"r2\" Type=\"http://x/relationships/notofficeDocument\" Target=\"no.xml\"/>"
        "<Relationship Id=\"r3\" Type=\"http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument\" "
        "Target=\"/content/main.xml\"/></Relationships>";
    // Only r3 counts, and its leading "/" is dropped.
    EXPECT_EQ(pkg.mainPart("word/document.xml"), "content/main.xml");
    pkg.parts["content/_rels/main.xml.rels"] =
        "<Relationships><Relationship Id=\"a\" Type=\"http://x/styles\" Target=\"../look/s.xml\"/></Relationships>";
    // The relationships of content/main.xml live in content/_rels. "../look/s.xml" climbs out of
    // content/ to look/s.xml.
    EXPECT_EQ(pkg.relatedPart("content/main.xml", "styles"), "look/s.xml");
    EXPECT_EQ(pkg.relatedPart("content/main.xml", "sharedStrings"), "");
    EXPECT_EQ(PartFolder("content/main.xml"), "content/");
    // A part at the package root has an empty folder, and its relationships sit in the root _rels
    // folder.
    EXPECT_EQ(PartFolder("main.xml"), "");
    EXPECT_EQ(RelationshipsOf("main.xml"), "_rels/main.xml.rels");
}

TEST(DocxReader, RunPropertiesAndAutomaticColour)
{
    MemoryPackage pkg;
    // The paragraph is centred and its mark is bold. The runs set auto colour with size 24; red
    // with a dark yellow highlight and italics; and a removed highlight, bold turned off and
    // single underline.
    pkg.parts["word/document.xml"] = Docx(
        "<w:p><w:pPr><w:jc w:val=\"center\"/><w:rPr><w:b/></w:rPr></w:pPr>"
        "<w:r><w:rPr><w:color w:val=\"auto\"/><w:sz w:val=\"24\"/></w:rPr><w:t>auto</w:t></w:r>"
        "<w:r><w:rPr><w:color w:val=\"FF0000\"/><w:highlight w:val=\"darkYellow\"/><w:i/></w:rPr><w:t>red</w:t></w:r>"
        "<w:r><w:rPr><w:highlight w:val=\"none\"/><w:b w:val=\"false\"/><w:u w:val=\"single\"/></w:rPr><w:t>plain</w:t></w:r>"
        "</w:p>");
    const std::vector<Event> events = pkg.run(readDocxToPdf);
    const Event* automatic = FindText(events, "auto");
    ASSERT_NE(automatic, nullptr);
    // The automatic colour is black, never white on the white page.
    EXPECT_EQ(automatic->style.colour, 0u);
    EXPECT_EQ(automatic->style.fontSize, 14);
    EXPECT_EQ(automatic->style.align, 2);
    EXPECT_EQ(automatic->style.bold, 0) << "the paragraph mark's bold formats no text";
    const Event* red = FindText(events, "red");
    ASSERT_NE(red, nullptr);
    // "FF0000" arrives byte-swapped, as colorFromString gives it, and the darkYellow highlight
    // becomes the back colour 0x008080.
    EXPECT_EQ(red->style.colour, 0x0000FFu);
    EXPECT_EQ(red->style.backColour, 0x008080u);
    EXPECT_EQ(red->style.italic, 1);
    EXPECT_EQ(red->style.fontSize, 12) << "run properties reset after each run";
    const Event* plain = FindText(events, "plain");
    ASSERT_NE(plain, nullptr);
    // Highlight "none" sets the back colour to white, and w:b with value false keeps bold off.
    EXPECT_EQ(plain->style.backColour, 0xFFFFFFu);
    EXPECT_EQ(plain->style.bold, 0);
    EXPECT_EQ(plain->style.underline, 1);
    // One paragraph ends in exactly one line end.
    EXPECT_EQ(Of(events, CE_LINE_END).size(), 1u);
}

// Elements are known by their namespace, not their prefix, and of
// alternate content one branch is read: the first choice whose namespaces
// are known, else the fallback.
TEST(DocxReader, NamespacesAndAlternateContent)
{
    // The document binds prefix x, not w, to this namespace, so elements are only recognised
    // through their namespace.
    const std::string w = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
    const std::string mc = "http://schemas.openxmlformats.org/markup-compatibility/2006";
    const std::string wps = "http://schemas.microsoft.com/office/word/2010/wordprocessingShape";
    // Builds a paragraph whose alternate content has a choice requiring the given prefix and a
    // fallback, each a single run.
    auto alternate = [&](const std::string& needed, const std::string& choice, const std::string& fallback) {
        return "<x:p><mc:AlternateContent><mc:Choice Requires=\"" + needed + "\"><x:r><x:t>" + choice +
               "</x:t></x:r></mc:Choice><mc:Fallback><x:r><x:t>" + fallback +
               "</x:t></x:r></mc:Fallback></mc:AlternateContent></x:p>";
    };
    MemoryPackage pkg;
    // "prefixed" uses x:, and "defaulted" declares the wordprocessing namespace as default and has
    // no prefix. The wps choice names a declared namespace; the zz choice names one that is not
    // declared.
    pkg.parts["word/document.xml"] =
        "<x:document xmlns:x=\"" + w + "\" xmlns:mc=\"" + mc + "\" xmlns:wps=\"" + wps + "\"><x:body>"
        "<x:p><x:r><x:rPr><x:b/><x:color x:val=\"FF0000\"/></x:rPr><x:t>prefixed</x:t></x:r></x:p>"
        "<p xmlns=\"" + w + "\"><r><t>defaulted</t></r></p>" +
        alternate("wps", "known choice", "unused fallback") + alternate("zz", "unknown choice", "taken fallback") +
        "</x:body></x:document>";
    const std::vector<Event> events = pkg.run(readDocxToPdf);
    const Event* prefixed = FindText(events, "prefixed");
    ASSERT_NE(prefixed, nullptr);
    EXPECT_EQ(prefixed->style.bold, 1);
    EXPECT_EQ(prefixed->style.colour, 0x0000FFu) << "a prefixed attribute is read";
    EXPECT_NE(FindText(events, "defaulted"), nullptr);
    EXPECT_NE(FindText(events, "known choice"), nullptr);
    EXPECT_EQ(FindText(events, "unused fallback"), nullptr);
    EXPECT_EQ(FindText(events, "unknown choice"), nullptr);
    EXPECT_NE(FindText(events, "taken fallback"), nullptr);
    // Four texts are expected: prefixed, defaulted, the known choice and the taken fallback. Both
    // encodings count, so a branch read twice would still show.
    std::size_t texts = 0;
    for (const Event& e : events)
        texts += e.code == CE_TEXT_UTF8 || e.code == CE_TEXT_UTF16;
    EXPECT_EQ(texts, 4u) << "every text once";
}

TEST(DocxReader, TableEvents)
{
    MemoryPackage pkg;
    // Two grid columns of 2000 and 3001 twips. Row 1 is 360 twips high; its first cell restarts a
    // vertical merge and has a size-4 top border, 99CCFF shading and centred content, and its
    // second cell is 50 percent wide. Row 2 continues the merge. Row 3 has one auto-width cell
    // spanning both columns.
    pkg.parts["word/document.xml"] = Docx(
        "<w:tbl><w:tblGrid><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"3001\"/></w:tblGrid>"
        "<w:tr><w:trPr><w:trHeight w:val=\"360\"/></w:trPr>"
        "<w:tc><w:tcPr><w:tcW w:w=\"2000\" w:type=\"dxa\"/><w:vMerge w:val=\"restart\"/>"
        "<w:tcBorders><w:top w:val=\"single\" w:sz=\"4\"/></w:tcBorders>"
        "<w:shd w:fill=\"99CCFF\"/><w:vAlign w:val=\"center\"/></w:tcPr>"
        "<w:p><w:r><w:t>one</w:t></w:r><w:r><w:t>two</w:t></w:r></w:p></w:tc>"
        "<w:tc><w:tcPr><w:tcW w:w=\"50\" w:type=\"pct\"/></w:tcPr><w:p><w:r><w:t>right</w:t></w:r></w:p></w:tc></w:tr>"
        "<w:tr><w:tc><w:tcPr><w:vMerge/></w:tcPr><w:p/></w:tc><w:tc><w:p/></w:tc></w:tr>"
        "<w:tr><w:tc><w:tcPr><w:tcW w:w=\"0\" w:type=\"auto\"/><w:gridSpan w:val=\"2\"/></w:tcPr><w:p/></w:tc></w:tr>"
        "</w:tbl><w:p><w:r><w:t>after</w:t></w:r></w:p>");
    const std::vector<Event> events = pkg.run(readDocxToPdf);
    const std::vector<Event> table = Of(events, CE_TABLE);
    ASSERT_GE(table.size(), 3u);
    // The first column event carries 0 and comes before the grid's widths.
    EXPECT_EQ(table[0].len, TABLE_COLUMN);
    EXPECT_EQ(table[0].arg, 0u);
    // Twips become table units of 1/18 point.
    EXPECT_EQ(table[1].arg, 1800u);
    // 3001 twips * 18 / 20 = 2700.9, sent rounded as 2701. In the same way 2000 gives 1800 and the
    // 360-twip row gives 324.
    EXPECT_EQ(table[2].arg, 2701u);
    EXPECT_EQ(Of(events, CE_TABLE, TABLE_ROW_HEIGHT).at(0).arg, 324u);
    // The border size 4 is sent unchanged.
    EXPECT_EQ(Of(events, CE_TABLE, TABLE_BORDERS).at(0).arg, 4u);
    const std::vector<Event> widths = Of(events, CE_TABLE, TABLE_CELL_WIDTH);
    ASSERT_EQ(widths.size(), 3u);
    EXPECT_EQ(widths[0].arg, 1800u);
    EXPECT_EQ(widths[1].arg, 0u) << "a percentage is no width in table units";
    // A cell spanning the grid's columns says so whatever its width.
    const std::vector<Event> spans = Of(events, CE_TABLE, TABLE_SPAN);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].arg, 2u);
    // restart, then a continuation written without a value.
    const std::vector<Event> merges = Of(events, CE_TABLE, TABLE_VMERGE);
    ASSERT_EQ(merges.size(), 2u);
    // "restart" is sent as 3, and a continuation as 2.
    EXPECT_EQ(merges[0].arg, 3u);
    EXPECT_EQ(merges[1].arg, 2u);
    // The shading lasts for every run of its cell and becomes the cell's.
    EXPECT_EQ(FindText(events, "one")->style.backColour, 0xFFCC99u);
    EXPECT_EQ(FindText(events, "two")->style.backColour, 0xFFCC99u);
    // Vertical centring is sent as vAnchor 2.
    EXPECT_EQ(FindText(events, "two")->style.vAnchor, 2);
    const std::vector<Event> cells = Of(events, CE_NEXT_CELL);
    // Two cells in row 1, two in row 2 and one spanning cell in row 3 give five cell ends.
    ASSERT_EQ(cells.size(), 5u);
    EXPECT_EQ(cells[0].style.backColour, 0xFFCC99u);
    // The second cell has no shading, so the first cell's fill does not carry over.
    EXPECT_EQ(cells[1].style.backColour, 0xFFFFFFu);
    EXPECT_EQ(Of(events, CE_ROW_END).size(), 3u);
    EXPECT_EQ(Of(events, CE_TABLE_END).size(), 1u);
    // The paragraph after the table is back on white.
    EXPECT_EQ(FindText(events, "after")->style.backColour, 0xFFFFFFu);
}

TEST(DocxReader, PicturesOnlyOfKnownKindsFromInsideThePackage)
{
    MemoryPackage pkg;
    // rId1 is PNG, rId2 a TIFF header, rId3 a target with no part, rId4 a target climbing out of
    // the package and rId5 JPEG. The body also refers to rId6, which has no relationship.
    pkg.parts["word/_rels/document.xml.rels"] =
        "<Relationships><Relationship Id=\"rId1\" Target=\"media/a.png\"/>"
        "<Relationship Id=\"rId2\" Target=\"media/b.tif\"/>"
        "<Relationship Id=\"rId3\" Target=\"media/missing.png\"/>"
        "<Relationship Id=\"rId4\" Target=\"../../outside.png\"/>"
        "<Relationship Id=\"rId5\" Target=\"media/c.jpeg\"/></Relationships>";
    pkg.parts["word/media/a.png"] = std::string("\x89PNG\r\n\x1a\n", 8);
    // Built from a C string, this holds the bytes up to the embedded zero.
    pkg.parts["word/media/b.tif"] = "II*\0";
    pkg.parts["word/media/c.jpeg"] = "\xFF\xD8\xFF";
    // From word/, "../../outside.png" climbs above the root and resolves to the empty name, so
    // this part is never read.
    pkg.parts["outside.png"] = std::string("\x89PNG", 4);
    std::string body;
    // Six drawings, one for each id from 1 to 6, each in its own paragraph.
    for (int i = 1; i <= 6; ++i)
        body += "<w:p><w:r><w:drawing><a:blip r:embed=\"rId" + std::to_string(i) + "\"/></w:drawing></w:r></w:p>";
    pkg.parts["word/document.xml"] = Docx(body);
    const std::vector<Event> pictures = Of(pkg.run(readDocxToPdf), CE_PICTURE);
    // Only a.png and c.jpeg become pictures, in body order.
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0].arg, 2u);   // PNG
    EXPECT_EQ(pictures[1].arg, 0u);   // JPEG
    // Without relationships the text still comes.
    pkg.parts.erase("word/_rels/document.xml.rels");
    // The same drawings, now without relationships, plus one text paragraph.
    pkg.parts["word/document.xml"] = Docx(body + "<w:p><w:r><w:t>text</w:t></w:r></w:p>");
    const std::vector<Event> events = pkg.run(readDocxToPdf);
    EXPECT_TRUE(Of(events, CE_PICTURE).empty());
    EXPECT_NE(FindText(events, "text"), nullptr);
}

// Wraps rows in sheetData and appends extra, such as mergeCells, after it.
std::string Sheet(const std::string& rows, const std::string& extra = std::string())
{
    return "<worksheet><sheetData>" + rows + "</sheetData>" + extra + "</worksheet>";
}

TEST(XlsxReader, CellsColumnsAndMergedRanges)
{
    MemoryPackage pkg;
    // Two shared strings: "first", and a rich string in two runs, "ri" and "ch", which arrives
    // joined as "rich".
    pkg.parts["xl/sharedStrings.xml"] = "<sst><si><t>first</t></si><si><r><t>ri</t></r><r><t>ch</t></r></si></sst>";
    // Row 1 holds shared 0 in A, the number 3 in C and shared index 9 in D, past the two strings.
    // Row 2 holds shared 1 in B and "hidden" in C. Row 3 holds an empty B and "x" in D. B2:C3 is
    // merged.
    pkg.parts["xl/worksheets/sheet1.xml"] = Sheet(
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"C1\"><v>3</v></c><c r=\"D1\" t=\"s\"><v>9</v></c></row>"
        "<row r=\"2\"><c r=\"B2\" t=\"s\"><v>1</v></c><c r=\"C2\"><v>hidden</v></c></row>"
        "<row r=\"3\"><c r=\"B3\"/><c r=\"D3\"><v>x</v></c></row>",
        "<mergeCells><mergeCell ref=\"B2:C3\"/></mergeCells>");
    const std::vector<Event> events = pkg.run(readXlsxToPdf);
    EXPECT_EQ(Of(events, CE_NEW_PAGE).size(), 1u);
    // Sheets are sent with borders, as 1.
    EXPECT_EQ(Of(events, CE_TABLE, TABLE_BORDERS).at(0).arg, 1u);
    // Four columns of the default width, then the cells.
    std::vector<Event> columns = Of(events, CE_TABLE, TABLE_COLUMN);
    ASSERT_EQ(columns.size(), 5u);
    // An opening column event comes first, then the four columns A..D, each of default width 1072.
    EXPECT_EQ(columns[4].arg, 1072u);
    // Row 1: A, the empty B, C, D (an index past the table shows itself).
    EXPECT_NE(FindText(events, "first"), nullptr);
    // A shared index past the table shows as its own digits.
    EXPECT_NE(FindText(events, "9"), nullptr);
    EXPECT_NE(FindText(events, "rich"), nullptr);
    EXPECT_EQ(FindText(events, "hidden"), nullptr) << "a merged range shows its first cell only";
    const std::vector<Event> widths = Of(events, CE_TABLE, TABLE_CELL_WIDTH);
    ASSERT_EQ(widths.size(), 2u);
    // The merged cell covers B and C, so its width is 2 * 1072 = 2144.
    EXPECT_EQ(widths[0].arg, 2144u);
    const std::vector<Event> merges = Of(events, CE_TABLE, TABLE_VMERGE);
    ASSERT_EQ(merges.size(), 1u);
    EXPECT_EQ(merges[0].arg, 2u);
    // Per row: the columns not covered by a wide cell end in a next-cell.
    EXPECT_EQ(Of(events, CE_NEXT_CELL).size(), 4u + 3u + 3u);
    // Row 1 has four cells A..D; rows 2 and 3 have A, the wide B..C and D, three each.
    EXPECT_EQ(Of(events, CE_ROW_END).size(), 3u);
    EXPECT_EQ(Of(events, CE_TABLE_END).size(), 1u);
}

// Sheets come in the workbook's order; a listed sheet that is missing is
// left out and the ones after it still come.
TEST(XlsxReader, SheetsInWorkbookOrder)
{
    MemoryPackage pkg;
    // The workbook lists c, b, a for rId3, rId2, rId1. sheet2 has no part, and rId3's target
    // starts at the root.
    pkg.parts["xl/workbook.xml"] = "<workbook><sheets><sheet name=\"c\" r:id=\"rId3\"/><sheet name=\"b\" "
                                   "r:id=\"rId2\"/><sheet name=\"a\" r:id=\"rId1\"/></sheets></workbook>";
    pkg.parts["xl/_rels/workbook.xml.rels"] =
        "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId2\" Target=\"worksheets/sheet2.xml\"/>"
        "<Relationship Id=\"rId3\" Target=\"/xl/worksheets/sheet3.xml\"/></Relationships>";
    pkg.parts["xl/worksheets/sheet1.xml"] = Sheet("<row r=\"1\"><c r=\"A1\"><v>first</v></c></row>");
    pkg.parts["xl/worksheets/sheet3.xml"] = Sheet("<row r=\"1\"><c r=\"A1\"><v>third</v></c></row>");
    const std::vector<Event> events = pkg.run(readXlsxToPdf);
    // One page for each of the two sheets that exist.
    EXPECT_EQ(Of(events, CE_NEW_PAGE).size(), 2u);
    std::vector<std::string> texts;
    for (const Event& e : Of(events, CE_TEXT_UTF8))
        texts.push_back(e.text);
    // Sheet c (sheet3, "third") comes before sheet a (sheet1, "first").
    EXPECT_EQ(texts, (std::vector<std::string>{"third", "first"}));
}

TEST(XlsxReader, StyleIndexesAreChecked)
{
    MemoryPackage pkg;
    // s=1 and s=2 point into the formats added later, s=7 points past them, and AAA1's style index
    // is too large for a 32-bit int.
    pkg.parts["xl/worksheets/sheet1.xml"] =
        Sheet("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>a</v></c><c r=\"B1\" s=\"7\"><v>b</v></c>"
              "<c r=\"C1\" s=\"2\"><v>c</v></c><c r=\"AAA1\" s=\"99999999999\"><v>far</v></c></row>");
    // No styles at all: every cell converts with the reset style.
    std::vector<Event> events = pkg.run(readXlsxToPdf);
    ASSERT_NE(FindText(events, "far"), nullptr);
    // AAA is column 703, so 703 column events follow the opening one.
    EXPECT_EQ(Of(events, CE_TABLE, TABLE_COLUMN).size(), 1u + 703u);
    EXPECT_EQ(FindText(events, "b")->style.backColour, 0xFFFFFFu);

    // Fonts: size 10, then bold size 14 in ARGB red. Fills: none, gray125 with no colour, and
    // solid with indexed colour 5. Formats: plain; font 1 with fill 2, right and centred; and font
    // 9 (past the fonts) with fill 1 and wrapping.
    pkg.parts["xl/styles.xml"] =
        "<styleSheet><fonts><font><sz val=\"10\"/></font><font><b/><sz val=\"14\"/><color rgb=\"FFFF0000\"/></font></fonts>"
        "<fills><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>"
        "<fill><patternFill patternType=\"solid\"><fgColor indexed=\"5\"/></patternFill></fill></fills>"
        "<cellXfs><xf fontId=\"0\" fillId=\"0\"/><xf fontId=\"1\" fillId=\"2\"><alignment horizontal=\"right\" "
        "vertical=\"center\"/></xf><xf fontId=\"9\" fillId=\"1\"><alignment wrapText=\"1\"/></xf></cellXfs></styleSheet>";
    events = pkg.run(readXlsxToPdf);
    const Event* a = FindText(events, "a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->style.bold, 1);
    EXPECT_EQ(a->style.fontSize, 14);
    // The ARGB value loses its alpha and is byte-swapped like every other colour.
    EXPECT_EQ(a->style.colour, 0x0000FFu);
    EXPECT_EQ(a->style.backColour, 0x00FFFFu);
    // "right" is sent as align 3 and vertical "center" as vAnchor 2.
    EXPECT_EQ(a->style.align, 3);
    EXPECT_EQ(a->style.vAnchor, 2);
    EXPECT_EQ(a->style.clipToLine, 1) << "wrap text off keeps one line";
    const Event* c = FindText(events, "c");
    ASSERT_NE(c, nullptr);
    // A font index past the table keeps the reset font; a pattern fill
    // without a colour paints nothing (no black cells).
    EXPECT_EQ(c->style.bold, 0);
    EXPECT_EQ(c->style.backColour, 0xFFFFFFu);
    EXPECT_EQ(c->style.clipToLine, 0);
    // Index 7 is past the three formats, so b keeps the reset white.
    EXPECT_EQ(FindText(events, "b")->style.backColour, 0xFFFFFFu);
}

// A shared string is sent from where it is kept, not copied per cell, and
// only as far as a cell holds it (32,767 characters, a whole character
// last). Cells wrap their text only when their format says so.
TEST(XlsxReader, SharedStringsAreReferredToAndCutAtACellsLength)
{
    MemoryPackage pkg;
    std::string longText;
    // Grows to 60000 bytes (45000 characters), past the 32767 characters a cell holds.
    while (longText.size() < 60000)
        longText += "\xc3\xa7" "a ";   // "ça ": 4 bytes, 3 characters
    pkg.parts["xl/sharedStrings.xml"] = "<sst><si><t>" + longText + "</t></si><si><t>short</t></si></sst>";
    std::string rows;
    // Fifty rows. Column A holds the long string, with style 1 (wrapping) on even rows and no
    // style on odd rows. Column B holds "short" with style 0.
    for (int r = 1; r <= 50; ++r)
        rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\" t=\"s\"" +
                (r % 2 ? "" : " s=\"1\"") + "><v>0</v></c><c r=\"B" + std::to_string(r) +
                "\" t=\"s\" s=\"0\"><v>1</v></c></row>";
    pkg.parts["xl/worksheets/sheet1.xml"] = Sheet(rows);
    pkg.parts["xl/styles.xml"] =
        "<styleSheet><cellXfs><xf/><xf><alignment wrapText=\"1\"/></xf></cellXfs></styleSheet>";
    const std::vector<Event> events = pkg.run(readXlsxToPdf);
    std::vector<Event> shared;
    for (const Event& e : Of(events, CE_TEXT_UTF8)) {
        if (e.text != "short")
            shared.push_back(e);
    }
    ASSERT_EQ(shared.size(), 50u);
    // 32767 / 3 = 10922 whole groups: 32766 characters in 43688 bytes. One more two-byte "ç" gives
    // 43690 bytes and 32767 characters.
    const std::size_t cut = 32767 / 3 * 4 + 2;   // whole "ça " groups, then "\xc3\xa7"
    for (const Event& e : shared) {
        // All fifty events point at the same stored bytes.
        EXPECT_EQ(e.data, shared.front().data);
        EXPECT_EQ(e.text, longText.substr(0, cut));
    }
    // Row 1 (no style) clips, and row 2 (style 1) wraps. "short" has style 0, a format without
    // wrapping, so it clips as well.
    EXPECT_EQ(shared[0].style.clipToLine, 1) << "no wrapping without a format that asks for it";
    EXPECT_EQ(shared[1].style.clipToLine, 0);
    EXPECT_EQ(FindText(events, "short")->style.clipToLine, 1);
}

std::string Presentation(const std::string& size, const std::string& slides)
{
    // The size element, when given, goes after the slide list.
    return "<p:presentation><p:sldIdLst>" + slides + "</p:sldIdLst>" + size + "</p:presentation>";
}

// A theme whose first dark colour is 112233.
const std::string kDarkTheme =
    "<a:theme><a:themeElements><a:clrScheme><a:dk1><a:srgbClr val=\"112233\"/></a:dk1></a:clrScheme>"
    "</a:themeElements></a:theme>";

// A layout that places the title at (10, 20) points, 500 x 100, on slides
// of 10000 units a point; with the background picture of relationship
// `background` when not empty.
std::string TitleLayout(const std::string& background)
{
    return "<p:sldLayout><p:cSld>" +
           (background.empty() ? std::string()
                               : "<p:bg><p:bgPr><a:blipFill><a:blip r:embed=\"" + background +
                                     "\"/></a:blipFill></p:bgPr></p:bg>") +
           "<p:spTree><p:sp><p:nvSpPr><p:nvPr><p:ph type=\"title\"/></p:nvPr></p:nvSpPr>"
           "<p:spPr><a:xfrm><a:off x=\"100000\" y=\"200000\"/><a:ext cx=\"5000000\" cy=\"1000000\"/></a:xfrm>"
           "</p:spPr></p:sp></p:spTree></p:cSld></p:sldLayout>";
}

// A relationships part: id, type (the last word of its URI) and target of
// each relationship.
std::string Rels(const std::vector<std::array<std::string, 3>>& list)
{
    // A default namespace puts every Relationship element in the package relationships namespace.
    std::string xml = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (const auto& [id, type, target] : list)
        xml += "<Relationship Id=\"" + id + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
               "relationships/" + type + "\" Target=\"" + target + "\"/>";
    return xml + "</Relationships>";
}

TEST(PptxReader, SlideSizeAndPlacesInPoints)
{
    struct Case {
        std::string size;
        int width, height;
    };
    // The width is always 792 points and the height keeps the slide's proportions. 9144000 x
    // 6858000 is 4:3, giving 594. 792 * 5670000 / 10080000 = 445.5 is sent as 445. Zero, tiny,
    // negative or missing sizes fall back to 792 x 612.
    const std::vector<Case> cases = {
        {"<p:sldSz cx=\"10080000\" cy=\"5670000\"/>", 792, 445},
        {"<p:sldSz cx=\"9144000\" cy=\"6858000\"/>", 792, 594},
        {"<p:sldSz cx=\"0\" cy=\"0\"/>", 792, 612},
        {"<p:sldSz cx=\"500\" cy=\"700\"/>", 792, 612},
        {"<p:sldSz cx=\"9144000\" cy=\"-5\"/>", 792, 612},
        {"", 792, 612},
    };
    for (const Case& c : cases) {
        MemoryPackage pkg;
        pkg.parts["ppt/presentation.xml"] = Presentation(c.size, "");
        // Not listed in the presentation and without a layout, the slide is still read. Its one
        // shape is placed by its own transform, and its run has size 3200 and bold.
        pkg.parts["ppt/slides/slide1.xml"] =
            "<p:sld><p:cSld><p:spTree><p:sp><p:spPr><a:xfrm><a:off x=\"1000000\" y=\"1000000\"/>"
            "<a:ext cx=\"2000000\" cy=\"500000\"/></a:xfrm></p:spPr><p:txBody><a:p><a:r><a:rPr sz=\"3200\" b=\"1\"/>"
            "<a:t>Title</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sld>";
        const std::vector<Event> events = pkg.run(readPptxToPdf);
        const std::vector<Event> size = Of(events, CE_PAGE_SIZE);
        ASSERT_EQ(size.size(), 1u) << c.size;
        EXPECT_EQ(size[0].len, c.width) << c.size;
        EXPECT_EQ(static_cast<int>(size[0].arg), c.height) << c.size;
        EXPECT_EQ(Of(events, CE_NEW_PAGE).size(), 1u);
        const Event* title = FindText(events, "Title");
        ASSERT_NE(title, nullptr);
        // Run size 3200 is in hundredths of a point, so 32.
        EXPECT_EQ(title->style.fontSize, 32);
        EXPECT_EQ(title->style.bold, 1);
        const std::vector<Event> moves = Of(events, CE_MOVE_TO);
        ASSERT_EQ(moves.size(), 1u);
        // Positions are in page points with y counted from the bottom, so the shape's y stays
        // below the page height.
        EXPECT_GT(moves[0].len, 0);
        EXPECT_LT(static_cast<int>(moves[0].arg), c.height);
    }
}

TEST(PptxReader, MissingSlidesAndSelfReferringDrawings)
{
    MemoryPackage pkg;
    // Three slides are listed, but slide2 has no part.
    pkg.parts["ppt/presentation.xml"] =
        Presentation("", "<p:sldId r:id=\"rId1\"/><p:sldId r:id=\"rId2\"/><p:sldId r:id=\"rId3\"/>");
    pkg.parts["ppt/_rels/presentation.xml.rels"] = Rels(
        {{"rId1", "slide", "slides/slide1.xml"}, {"rId2", "slide", "slides/slide2.xml"}, {"rId3", "slide", "slides/slide3.xml"}});
    // The slide holds a relIds element without a data reference; its relationships name one
    // diagram drawing.
    pkg.parts["ppt/slides/slide1.xml"] = "<p:sld><a:p><a:r><a:t>one</a:t></a:r></a:p><dgm:relIds/></p:sld>";
    pkg.parts["ppt/slides/_rels/slide1.xml.rels"] = Rels({{"rId5", "diagramDrawing", "../diagrams/drawing1.xml"}});
    // The drawing names a diagram itself: it is walked once.
    pkg.parts["ppt/diagrams/drawing1.xml"] = "<dsp:drawing><a:t>inside</a:t><dgm:relIds/></dsp:drawing>";
    pkg.parts["ppt/slides/slide3.xml"] = "<p:sld><a:p><a:r><a:t>three</a:t></a:r></a:p></p:sld>";
    const std::vector<Event> events = pkg.run(readPptxToPdf);
    EXPECT_EQ(Of(events, CE_NEW_PAGE).size(), 2u) << "the missing middle slide is left out, the last one kept";
    EXPECT_NE(FindText(events, "three"), nullptr);
    int inside = 0;
    for (const Event& e : events)
        inside += e.code == CE_TEXT_UTF8 && e.text == "inside";
    // The drawing also holds relIds, yet its text arrives once.
    EXPECT_EQ(inside, 1);
}

TEST(PptxReader, PlaceholdersInheritFromLayoutAndMaster)
{
    MemoryPackage pkg;
    // 7920000 wide gives 792 points, so 10000 units a point; the layout's offset of 100000, 200000
    // becomes 10, 20 points.
    pkg.parts["ppt/presentation.xml"] = Presentation("<p:sldSz cx=\"7920000\" cy=\"6120000\"/>", "");
    // The slide's title placeholder has text but no position or formatting of its own.
    pkg.parts["ppt/slides/slide1.xml"] =
        "<p:sld><p:cSld><p:spTree><p:sp><p:nvSpPr><p:nvPr><p:ph type=\"title\"/></p:nvPr></p:nvSpPr>"
        "<p:txBody><a:p><a:r><a:t>Heading</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sld>";
    pkg.parts["ppt/slides/_rels/slide1.xml.rels"] = Rels({{"rId1", "slideLayout", "../slideLayouts/slideLayout2.xml"}});
    pkg.parts["ppt/slideLayouts/_rels/slideLayout2.xml.rels"] =
        Rels({{"rId1", "slideMaster", "../slideMasters/slideMaster1.xml"}});
    pkg.parts["ppt/slideLayouts/slideLayout2.xml"] = TitleLayout("");
    pkg.parts["ppt/slideMasters/_rels/slideMaster1.xml.rels"] = Rels({{"rId9", "theme", "../theme/theme3.xml"}});
    // clrMap maps tx1 to dk1. The title style sets size 4400, bold, centred and colour tx1.
    pkg.parts["ppt/slideMasters/slideMaster1.xml"] =
        "<p:sldMaster><p:clrMap tx1=\"dk1\"/><p:txStyles><p:titleStyle><a:lvl1pPr algn=\"ctr\"><a:defRPr sz=\"4400\" "
        "b=\"1\"><a:solidFill><a:schemeClr val=\"tx1\"/></a:solidFill></a:defRPr></a:lvl1pPr></p:titleStyle>"
        "</p:txStyles></p:sldMaster>";
    pkg.parts["ppt/theme/theme3.xml"] = kDarkTheme;
    const std::vector<Event> events = pkg.run(readPptxToPdf);
    const Event* heading = FindText(events, "Heading");
    ASSERT_NE(heading, nullptr);
    // 4400 becomes 44, "ctr" becomes align 2, and tx1 resolves through dk1 to the theme's 112233,
    // sent as 0x332211.
    EXPECT_EQ(heading->style.fontSize, 44);
    EXPECT_EQ(heading->style.bold, 1);
    EXPECT_EQ(heading->style.align, 2);
    EXPECT_EQ(heading->style.colour, 0x332211u);
    const std::vector<Event> moves = Of(events, CE_MOVE_TO);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].len, 10);
    // 20 points from the top becomes 612 - 20 from the bottom of the 612-point page.
    EXPECT_EQ(static_cast<int>(moves[0].arg), 612 - 20);
    const std::vector<Event> boxes = Of(events, CE_BOX_SIZE);
    ASSERT_EQ(boxes.size(), 1u);
    // The layout's extent of 5000000 x 1000000 becomes a 500 x 100 box.
    EXPECT_EQ(boxes[0].len, 500);
    EXPECT_EQ(boxes[0].arg, 100u);
}

// Every part of a presentation is found through relationships, whatever
// its name: the presentation through the package's, its slides in the
// order of its list (absolute and relative targets), each slide's layout,
// the layout's master and the master's theme (targets leading out of their
// folders), pictures of slides and layouts, and each diagram's own drawing
// through the diagram's data. Relationships of other types do not count.
TEST(PptxReader, PartsAreFoundThroughRelationships)
{
    MemoryPackage pkg;
    pkg.parts["_rels/.rels"] = Rels({{"r1", "officeDocument", "/deck/show.xml"}});
    pkg.parts["deck/show.xml"] =
        Presentation("<p:sldSz cx=\"7920000\" cy=\"6120000\"/>", "<p:sldId r:id=\"s2\"/><p:sldId r:id=\"s1\"/>");
    // s1's "pages/one.xml" is relative to deck/, giving deck/pages/one.xml. s2's "/pages/two.xml"
    // starts at the root.
    pkg.parts["deck/_rels/show.xml.rels"] = Rels({{"s1", "slide", "pages/one.xml"}, {"s2", "slide", "/pages/two.xml"}});
    const std::string slideBody = "<p:cSld><p:spTree><p:sp><p:nvSpPr><p:nvPr><p:ph type=\"title\"/></p:nvPr></p:nvSpPr>"
                                  "<p:txBody><a:p><a:r><a:t>";
    pkg.parts["deck/pages/one.xml"] = "<p:sld>" + slideBody + "first</a:t></a:r></a:p></p:txBody></p:sp>"
                                      "<p:pic><p:blipFill><a:blip r:embed=\"p\"/></p:blipFill></p:pic>"
                                      "<p:graphicFrame><dgm:relIds r:dm=\"d2\"/></p:graphicFrame>"
                                      "</p:spTree></p:cSld></p:sld>";
    // A "slideLayoutish" type that only starts like the layout type, the real layout, a picture, a
    // drawing d1 not tied to the frame, the frame's data d2, and the drawing d3 that the data
    // names.
    pkg.parts["deck/pages/_rels/one.xml.rels"] =
        Rels({{"x", "slideLayoutish", "../../forms/wrong.xml"}, {"l", "slideLayout", "../../forms/plain.xml"},
              {"p", "image", "../../art/dot.png"}, {"d1", "diagramDrawing", "../../dia/drawn1.xml"},
              {"d2", "diagramData", "../../dia/data2.xml"}, {"d3", "diagramDrawing", "../../dia/drawn2.xml"}});
    // The data's extension names d3, so drawn2 is shown and drawn1 is not.
    pkg.parts["dia/data2.xml"] =
        "<dgm:dataModel><dgm:extLst><a:ext><dsp:dataModelExt relId=\"d3\"/></a:ext></dgm:extLst></dgm:dataModel>";
    pkg.parts["dia/drawn1.xml"] = "<dsp:drawing><a:t>wrong drawing</a:t></dsp:drawing>";
    pkg.parts["dia/drawn2.xml"] = "<dsp:drawing><a:t>own drawing</a:t></dsp:drawing>";
    pkg.parts["pages/two.xml"] = "<p:sld>" + slideBody + "second</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sld>";
    // Slide two reaches the same layout through an absolute target.
    pkg.parts["pages/_rels/two.xml.rels"] = Rels({{"l", "slideLayout", "/forms/plain.xml"}});
    pkg.parts["forms/plain.xml"] = TitleLayout("b");
    // From forms/, "../looks/master.xml" gives looks/master.xml and "../art/back.png" gives
    // art/back.png.
    pkg.parts["forms/_rels/plain.xml.rels"] =
        Rels({{"m", "slideMaster", "../looks/master.xml"}, {"b", "image", "../art/back.png"}});
    pkg.parts["looks/master.xml"] =
        "<p:sldMaster><p:clrMap tx1=\"dk1\"/><p:txStyles><p:titleStyle><a:lvl1pPr><a:defRPr sz=\"4000\">"
        "<a:solidFill><a:schemeClr val=\"tx1\"/></a:solidFill></a:defRPr></a:lvl1pPr></p:titleStyle></p:txStyles>"
        "</p:sldMaster>";
    // The theme's absolute target lies at the package root.
    pkg.parts["looks/_rels/master.xml.rels"] = Rels({{"t", "theme", "/colours.xml"}});
    pkg.parts["colours.xml"] = kDarkTheme;
    pkg.parts["art/dot.png"] = std::string("\x89PNG dot", 8);
    pkg.parts["art/back.png"] = std::string("\x89PNG back", 9);

    const std::vector<Event> events = pkg.run(readPptxToPdf);
    std::vector<std::string> order;
    for (const Event& e : events) {
        if (e.code == CE_NEW_PAGE)
            order.push_back("page");
        else if (e.code == CE_TEXT_UTF8)
            order.push_back(e.text);
        else if (e.code == CE_PICTURE)
            order.push_back(e.text);
    }
    // s2 comes before s1. Each page starts with the layout's background picture, then the title;
    // slide one follows with its picture and its diagram's own drawing, and "wrong drawing" never
    // appears.
    const std::vector<std::string> expected = {"page",  "\x89PNG back", "second",       "page",
                                               "\x89PNG back", "first", "\x89PNG dot", "own drawing"};
    EXPECT_EQ(order, expected);
    for (const char* title : {"first", "second"}) {
        const Event* e = FindText(events, title);
        ASSERT_NE(e, nullptr);
        // Both titles take size 4000 (40) and the theme colour through the layout's master.
        EXPECT_EQ(e->style.fontSize, 40) << title;
        EXPECT_EQ(e->style.colour, 0x332211u) << title;
    }
    const std::vector<Event> moves = Of(events, CE_MOVE_TO);
    ASSERT_GE(moves.size(), 2u);
    // The first page places its title from the layout: 10 points across, 612 - 20 up.
    EXPECT_EQ(moves[0].len, 10);
    EXPECT_EQ(static_cast<int>(moves[0].arg), 612 - 20);
}

// A slide's table becomes a ruled table: its grid's columns and its rows'
// heights in table units (1/18 point), a cell end after each cell's text,
// a row end after each row, the table's end after the last.
TEST(PptxReader, TablesBecomeTables)
{
    MemoryPackage pkg;
    pkg.parts["ppt/presentation.xml"] = Presentation("<p:sldSz cx=\"7920000\" cy=\"6120000\"/>", "");
    // A frame holding a two-column, two-row table, followed by a shape with the text "after".
    pkg.parts["ppt/slides/slide1.xml"] =
        "<p:sld><p:cSld><p:spTree><p:graphicFrame><p:xfrm><a:off x=\"100000\" y=\"100000\"/>"
        "<a:ext cx=\"3000000\" cy=\"600000\"/></p:xfrm><a:graphic><a:graphicData><a:tbl>"
        "<a:tblGrid><a:gridCol w=\"1000000\"/><a:gridCol w=\"2000000\"/></a:tblGrid>"
        "<a:tr h=\"300000\"><a:tc><a:txBody><a:p><a:r><a:rPr sz=\"900\"/><a:t>a1</a:t></a:r></a:p></a:txBody></a:tc>"
        "<a:tc><a:txBody><a:p><a:r><a:t>b1</a:t></a:r></a:p></a:txBody></a:tc></a:tr>"
        "<a:tr h=\"300000\"><a:tc><a:txBody><a:p><a:r><a:t>a2</a:t></a:r></a:p></a:txBody></a:tc>"
        "<a:tc><a:txBody><a:p><a:r><a:t>b2</a:t></a:r></a:p></a:txBody></a:tc></a:tr>"
        "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>"
        "<p:sp><p:txBody><a:p><a:r><a:t>after</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sld>";
    const std::vector<Event> events = pkg.run(readPptxToPdf);
    std::vector<std::string> seen;
    for (const Event& e : events) {
        if (e.code == CE_TABLE)
            seen.push_back("table " + std::to_string(e.len) + " " + std::to_string(static_cast<std::int32_t>(e.arg)));
        else if (e.code == CE_TEXT_UTF8)
            seen.push_back(e.text);
        else if (e.code == CE_NEXT_CELL)
            seen.push_back("cell");
        else if (e.code == CE_ROW_END)
            seen.push_back("row");
        else if (e.code == CE_TABLE_END)
            seen.push_back("end");
    }
    const std::string column = std::to_string(TABLE_COLUMN), borders = std::to_string(TABLE_BORDERS),
                      height = std::to_string(TABLE_ROW_HEIGHT);
    // At 10000 units a point, 1000000 is 100 points, or 1800 table units, and 2000000 gives 3600.
    // Rows of 300000 are 30 points, or 540. The opening column (0) and borders (1) come before the
    // widths.
    const std::vector<std::string> expected = {
        "table " + column + " 0", "table " + borders + " 1", "table " + column + " 1800", "table " + column + " 3600",
        "table " + height + " 540", "a1", "cell", "b1", "cell", "row",
        "table " + height + " 540", "a2", "cell", "b2", "cell", "row", "end", "end", "after", "end"};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(FindText(events, "a1")->style.fontSize, 9);
    EXPECT_EQ(FindText(events, "b1")->style.fontSize, 12) << "each cell begins with the default size";
}

} // namespace
