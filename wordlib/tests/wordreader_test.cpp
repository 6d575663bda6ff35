// The Word 97-2003 reader: documents saved by LibreOffice read as antiword
// reads them, run properties, tables and fields, documents built here for
// the cases LibreOffice does not write, and damaged files.
#include "wordlib/iscrivlet.h"
#include "wordlib/wordreader.h"

#include "docbuilder.h"
#include "engine/layout/utf8.h"
#include "memfile.h"
#include "tests/support/testutil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

using namespace scrivlet;
using namespace scrivlet::testdoc;

namespace {

const std::string kFixtures = std::string(TRANCEL_SOURCE_DIR) + "/wordlib/tests/fixtures/";

// One content event as the reader sent it, with its data copied.
struct Event {
    // The kind of content event, compared against the CE_ constants.
    unsigned code = 0;
    int len = 0;
    // For text, cell and row events this holds a pointer to a RunStyle. For pictures it holds the
    // picture kind, and for CE_TABLE the operation's value.
    std::uintptr_t arg = 0;
    // Filled only for text, cell and row events, up to the first zero unit.
    std::u16string text;
    // A copy of the RunStyle that arg pointed to, so checks made after reading still see it; it
    // stays default-constructed when arg is zero.
    RunStyle style;
    // Filled only for CE_PICTURE events that come with data and a positive length.
    std::vector<std::uint8_t> bytes;
};

// Collects every event in arrival order. Pointers returned by TextEvent point into events and stay
// valid only while events is not changed.
struct Recorder {
    std::vector<Event> events;

    // The callback handed to the reader. user must be the Recorder that was passed alongside it,
    // because it is cast back without any check.
    static void Receive(void* user, const void* data, int len, unsigned code, std::uintptr_t arg)
    {
        Event e;
        e.code = code;
        e.len = len;
        e.arg = arg;
        // Only these three codes are read as styled text. len is not used for the text: the copy
        // stops at the first zero unit, and null data gives empty text.
        if (code == CE_TEXT_UTF16 || code == CE_NEXT_CELL || code == CE_ROW_END) {
            if (arg)
                e.style = *reinterpret_cast<const RunStyle*>(arg);
            for (auto* p = static_cast<const char16_t*>(data); p && *p; ++p)
                e.text.push_back(*p);
        } else if (code == CE_PICTURE && data && len > 0) {
            auto* p = static_cast<const std::uint8_t*>(data);
            e.bytes.assign(p, p + len);
        }
        static_cast<Recorder*>(user)->events.push_back(std::move(e));
    }

    // The text as lines: text events, line ends, cells and rows.
    std::string Text() const
    {
        // Line ends and row ends become newlines, and next-cell events become spaces. For example,
        // cells "x" and "y" followed by a row end give "x y\n".
        std::u16string all;
        for (const Event& e : events) {
            if (e.code == CE_TEXT_UTF16)
                all += e.text;
            else if (e.code == CE_LINE_END || e.code == CE_ROW_END)
                all += u'\n';
            else if (e.code == CE_NEXT_CELL)
                all += u' ';
        }
        // Paragraph marks and line breaks inside text events also become newlines, so Words()
        // splits "para\rnext" into two words.
        for (char16_t& c : all) {
            if (c == 0x0D || c == 0x0B)
                c = u'\n';
        }
        // Each UTF-16 unit is widened on its own before the conversion to UTF-8.
        std::wstring w(all.begin(), all.end());
        return utf8::FromWide(w);
    }

    // The first text event holding `needle`.
    const Event* TextEvent(const std::u16string& needle) const
    {
        // Matches a substring, not the whole text, so the first event containing the needle wins.
        // A later exact match is never reached.
        for (const Event& e : events) {
            if (e.code == CE_TEXT_UTF16 && e.text.find(needle) != std::u16string::npos)
                return &e;
        }
        return nullptr;
    }
};

// Splits on any whitespace, so "A  b\nc" gives {"A", "b", "c"}. Empty or all-space text gives an
// empty list.
std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string w;
    while (in >> w)
        out.push_back(w);
    return out;
}

Recorder ReadFile(const std::string& path)
{
    // Reads through the public entry point, so a file that cannot be opened or is not a Word
    // document simply leaves the recorder empty.
    Recorder r;
    const std::wstring wide = utf8::ToWide(path);
    IScrivlet::readword03(wide.c_str(), L"", &Recorder::Receive, &r);
    return r;
}

Recorder ReadBytes(const std::string& bytes, bool* loaded = nullptr)
{
    // Drives the parser directly on bytes in memory. Content is emitted even when open() fails, so
    // tests can check what still arrives from a document that did not fully load.
    Recorder r;
    MemFile file(bytes);
    WordBinaryFileParser parser;
    // The file must be set before open(), and the callback before emitWordContent().
    parser.setFile(&file);
    const bool ok = parser.open("");
    if (loaded)
        *loaded = ok;
    parser.setCallback(&Recorder::Receive, &r);
    parser.emitWordContent();
    return r;
}

// antiword's words of a document, without its table rulings, picture marks
// and the brackets around note numbers.
std::vector<std::string> AntiwordWords(const std::string& path)
{
    // Starts at -1 so it reads as a failure unless Run stores an exit status of 0.
    int status = -1;
    std::string out = testutil::Run("antiword -m UTF-8.txt -w 0 '" + path + "'", &status);
    EXPECT_EQ(status, 0) << path;
    std::vector<std::string> words;
    for (std::string w : Words(out)) {
        std::string kept;
        // Drops the characters antiword prints around cells and note numbers, so "[1]" becomes "1"
        // and "|cell|" becomes "cell".
        for (char c : w) {
            if (c != '|' && c != '[' && c != ']')
                kept.push_back(c);
        }
        // Words left empty, the "pic" marker and runs of dashes such as "----" are table rulings
        // or picture marks, not text.
        if (kept.empty() || kept == "pic" || kept.find_first_not_of('-') == std::string::npos)
            continue;
        words.push_back(kept);
    }
    return words;
}

// Removes only the first occurrence of each word in drop, keeping the order of the rest. A word
// listed twice removes two copies, and a word that is not found changes nothing.
std::vector<std::string> Without(std::vector<std::string> words, const std::vector<std::string>& drop)
{
    for (const std::string& d : drop) {
        auto it = std::find(words.begin(), words.end(), d);
        if (it != words.end())
            words.erase(it);
    }
    return words;
}

// For CE_TABLE events, len carries the operation (TABLE_COLUMN, TABLE_BORDERS) and arg carries its
// value.
std::vector<std::pair<unsigned, int>> TableOps(const Recorder& r)
{
    std::vector<std::pair<unsigned, int>> ops;
    for (const Event& e : r.events) {
        if (e.code == CE_TABLE)
            ops.push_back({static_cast<unsigned>(e.len), static_cast<int>(e.arg)});
    }
    return ops;
}

} // namespace

// --- documents saved by LibreOffice ----------------------------------------------

TEST(WordReaderFixtures, TextEqualsAntiword)
{
    // antiword shows hidden text; the reader leaves it out.
    const struct {
        const char* file;
        // Words antiword prints that the reader must leave out; each is removed once from
        // antiword's list.
        std::vector<std::string> hidden;
    } cases[] = {
        {"lo-writer.doc", {}},
        {"lo-reader.doc", {"words", "hidden"}},
        {"lo-eightbit.doc", {}},
    };
    for (const auto& c : cases) {
        const std::string path = kFixtures + c.file;
        const Recorder r = ReadFile(path);
        std::vector<std::string> expected = AntiwordWords(path);
        expected = Without(expected, c.hidden);
        // Comparing word lists makes differences in spacing and line breaks between the two
        // outputs irrelevant.
        EXPECT_EQ(Words(r.Text()), expected) << c.file << "\n" << r.Text();
    }
}

TEST(WordReaderFixtures, EightBitTextIsCodePage1252)
{
    const Recorder r = ReadFile(kFixtures + "lo-eightbit.doc");
    // The curly quotes, the dash and the euro sign lie where code page 1252 differs from Latin-1,
    // so a Latin-1 decoding would fail this search.
    EXPECT_NE(r.Text().find("Café é “x” — € 5 naïve."), std::string::npos) << r.Text();
}

TEST(WordReaderFixtures, RunAndParagraphProperties)
{
    const Recorder r = ReadFile(kFixtures + "lo-reader.doc");
    // One expected style per run of the fixture, looked up by the first text event containing the
    // text.
    const struct {
        std::u16string text;
        std::uint8_t bold, strike;
        std::uint32_t back;
        std::int32_t align;
    } cases[] = {
        {u"Bold by style", 1, 0, 0xFFFFFF, 0},
        {u"not bold here", 0, 0, 0xFFFFFF, 0},
        {u", bold again.", 1, 0, 0xFFFFFF, 0},
        {u"highlighted", 0, 0, 0x00FFFF, 3},
        {u"struck", 0, 1, 0xFFFFFF, 3},
    };
    // ASSERT stops at the first run that is missing, because the remaining checks would
    // dereference a null pointer.
    for (const auto& c : cases) {
        const Event* e = r.TextEvent(c.text);
        ASSERT_NE(e, nullptr) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(e->style.bold, c.bold) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(e->style.strikeOut, c.strike) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(e->style.backColour, c.back) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(e->style.align, c.align) << std::string(c.text.begin(), c.text.end());
    }
    // The heading's style makes it bold and larger than the body.
    const Event* heading = r.TextEvent(u"Reader heading");
    const Event* body = r.TextEvent(u"Bold by style");
    ASSERT_TRUE(heading && body);
    EXPECT_EQ(heading->style.bold, 1);
    EXPECT_GT(heading->style.fontSize, body->style.fontSize);
    // The link's character style underlines it.
    const Event* link = r.TextEvent(u"the site");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->style.underline, 1);
    // Field instructions, hidden text, headers and footers are not shown.
    for (const char* absent : {"HYPERLINK", "hidden", "Header", "Footer"})
        EXPECT_EQ(r.Text().find(absent), std::string::npos) << absent;
}

TEST(WordReaderFixtures, TablesArriveAsTableEvents)
{
    // Each table opens with a column of 0 and borders of 1, then lists one width per cell. The
    // widths of both tables add up to the same total: 3212 + 3213 + 3213 = 9638 and 4818 + 4820 =
    // 9638.
    const Recorder r = ReadFile(kFixtures + "lo-reader.doc");
    // Two tables: begin, borders, one column per cell edge pair (twips).
    const std::vector<std::pair<unsigned, int>> expected = {
        {TABLE_COLUMN, 0}, {TABLE_BORDERS, 1}, {TABLE_COLUMN, 3212}, {TABLE_COLUMN, 3213}, {TABLE_COLUMN, 3213},
        {TABLE_COLUMN, 0}, {TABLE_BORDERS, 1}, {TABLE_COLUMN, 4818}, {TABLE_COLUMN, 4820},
    };
    EXPECT_EQ(TableOps(r), expected);

    // Cells end with next-cell events, rows with row ends, each table with
    // a table end; the cells carry the row's shading.
    std::vector<unsigned> codes;
    // Keeps every code numerically between CE_LINE_END and CE_TABLE_END except CE_TABLE, so the
    // check depends on which codes that range holds.
    for (const Event& e : r.events) {
        if (e.code >= CE_LINE_END && e.code <= CE_TABLE_END && e.code != CE_TABLE)
            codes.push_back(e.code);
    }
    // The first table has 2 rows of 3 cells: one line end, 2 × 4 cell and row codes, then one
    // table end, making 10 codes. The second table's single row of two cells adds 5 more.
    std::vector<unsigned> table1 = {CE_LINE_END};
    for (int row = 0; row < 2; ++row)
        table1.insert(table1.end(), {CE_NEXT_CELL, CE_NEXT_CELL, CE_NEXT_CELL, CE_ROW_END});
    table1.push_back(CE_TABLE_END);
    std::vector<unsigned> table2 = {CE_LINE_END, CE_NEXT_CELL, CE_NEXT_CELL, CE_ROW_END, CE_TABLE_END};
    std::vector<unsigned> expectedCodes = table1;
    expectedCodes.insert(expectedCodes.end(), table2.begin(), table2.end());
    EXPECT_EQ(codes, expectedCodes);

    // Every cell event must carry a shading pointer; the shading values themselves are not
    // compared.
    for (const Event& e : r.events) {
        if (e.code != CE_NEXT_CELL)
            continue;
        const unsigned char* shading = e.style.cellShading;
        ASSERT_NE(shading, nullptr);
    }
    const Event* cell = r.TextEvent(u"alpha");
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(cell->style.cellShading, nullptr);
}

// Inline pictures arrive where their characters stand, each with its
// kind; ImageMagick tells what the delivered bytes are. In lo-reader.doc a
// hyperlink, whose target is a special character of its own, comes right
// before the pictures: it must not take the first picture's place. The
// GIF is stored as a PNG by LibreOffice.
TEST(WordReaderFixtures, PicturesArriveInPlaceWithTheirKinds)
{
    const struct {
        const char* file;
        // Each picture is paired with the text of the last text event before it and with
        // identify's output.
        std::vector<std::pair<std::u16string, std::string>> pictures;   // text before, kind and size
    } cases[] = {
        {"lo-reader.doc", {{u" then ", "PNG 32x24"}, {u" and ", "JPEG 40x30"}, {u" and ", "PNG 16x16"}}},
        // Floating pictures, their blips in the document stream.
        {"lo-writer.doc", {{u"Inline picture: ", "PNG 32x32"}, {u" after it.\r", "JPEG 64x48"}}},
        {"lo-drawing.doc", {{u"", "JPEG 40x30"}}},
    };
    // Every picture is written to the same file in this directory, overwriting the previous one.
    testutil::TempDir dir;
    for (const auto& c : cases) {
        const Recorder r = ReadFile(kFixtures + c.file);
        std::vector<std::pair<std::u16string, std::string>> got;
        std::u16string before;
        for (const Event& e : r.events) {
            if (e.code == CE_TEXT_UTF16) {
                // Only text events reset this, so two pictures with no text between them share the
                // same preceding text.
                before = e.text;
                continue;
            }
            if (e.code != CE_PICTURE)
                continue;
            const std::filesystem::path file = dir.path() / "picture";
            testutil::WriteFile(file, std::string(e.bytes.begin(), e.bytes.end()));
            // The format string gives the image format and its size, for example "PNG 32x24".
            const std::string kind = testutil::Run("identify -format '%m %wx%h' " + testutil::Quote(file.string()));
            // The kind is expected to be 0 for JPEG and 2 for everything else; the non-JPEG
            // pictures in these fixtures are PNG.
            EXPECT_EQ(e.arg, kind.rfind("JPEG", 0) == 0 ? 0u : 2u) << c.file << " " << kind;
            got.push_back({before, kind});
        }
        EXPECT_EQ(got, c.pictures) << c.file;
    }
    // The link really is a field object of the "Data" stream.
    MemFile file(testutil::ReadFile(kFixtures + "lo-reader.doc"));
    WordBinaryFileParser parser;
    parser.setFile(&file);
    parser.open("");
    ASSERT_EQ(parser.objects().size(), 1u);
    EXPECT_EQ(parser.objects()[0].fieldKind, kFieldHyperlink);
}

// --- documents built here ----------------------------------------------------------

namespace {

// Para takes its fields in the order runs, style index, paragraph properties, while P takes the
// properties before the style index so the index can default to 0.
Para P(std::vector<TextRun> runs, PropertyList papx = {}, std::uint16_t istd = 0)
{
    return Para{std::move(runs), istd, std::move(papx)};
}

} // namespace

TEST(WordReaderBuilt, CharacterPropertiesFollowTheirOperands)
{
    // A bold paragraph style; runs turn bold off, take the style's value,
    // or the opposite of it.
    Doc doc;
    // The style sets bold with operand 1 and its own size. Runs then override or refer to these
    // values.
    doc.styles = Styles({Style(1, 0x0FFF, {S(0x0835, {1}), S(0x4A43, {24, 0})})});
    // Bold operand 0x80 takes the style's value (b stays bold), and 0x81 takes its opposite (c is
    // not bold). Where an operand is repeated, as in e and j, the last value wins. The colour
    // bytes 0x11, 0x22, 0x33 of h read low byte first as 0x332211, while i, whose fourth byte is
    // 0xFF, yields 0.
    doc.paras = {P({
        {u"a", {S(0x0835, {0}), S(0x4A43, {40, 0})}},
        {u"b", {S(0x0835, {0x80})}},
        {u"c", {S(0x0835, {0x81})}},
        {u"d", {S(0x0836, {1}), S(0x0837, {1}), S(0x2A3E, {1})}},
        {u"e", {S(0x0836, {1}), S(0x0836, {0})}},
        {u"f", {S(0x2A0C, {8})}},
        {u"g", {S(0x2A0C, {17})}},
        {u"h", {S(0x6870, {0x11, 0x22, 0x33, 0}), S(0x6877, {1, 2, 3, 0})}},
        {u"j", {S(0x2A3E, {1}), S(0x0837, {1}), S(0x2A3E, {0}), S(0x0837, {0})}},
        {u"i\r", {S(0x6870, {0x11, 0x22, 0x33, 0xFF})}},
    })};
    // Expected per letter, as traced in the case table: f's operand 8 gives a grey background of
    // 0x404040 while g's 17 leaves white, and only a carries a size different from the style's.
    const Recorder r = ReadBytes(doc.build());
    const struct {
        char16_t c;
        std::uint8_t bold, italic, strike, underline;
        std::int32_t size;
        std::uint32_t back, colour;
    } cases[] = {
        {u'a', 0, 0, 0, 0, 24, 0xFFFFFF, 0},
        {u'b', 1, 0, 0, 0, 14, 0xFFFFFF, 0},
        {u'c', 0, 0, 0, 0, 14, 0xFFFFFF, 0},
        {u'd', 1, 1, 1, 1, 14, 0xFFFFFF, 0},
        {u'e', 1, 0, 0, 0, 14, 0xFFFFFF, 0},
        {u'f', 1, 0, 0, 0, 14, 0x404040, 0},
        {u'g', 1, 0, 0, 0, 14, 0xFFFFFF, 0},
        {u'h', 1, 0, 0, 0, 14, 0xFFFFFF, 0x332211},
        {u'j', 1, 0, 0, 0, 14, 0xFFFFFF, 0},
        {u'i', 1, 0, 0, 0, 14, 0xFFFFFF, 0},
    };
    for (const auto& c : cases) {
        // Single-letter needles are safe here because each run's text is one distinct letter,
        // apart from i's paragraph mark.
        const Event* e = r.TextEvent(std::u16string(1, c.c));
        ASSERT_NE(e, nullptr) << char(c.c);
        EXPECT_EQ(e->style.bold, c.bold) << char(c.c);
        EXPECT_EQ(e->style.italic, c.italic) << char(c.c);
        EXPECT_EQ(e->style.strikeOut, c.strike) << char(c.c);
        EXPECT_EQ(e->style.underline, c.underline) << char(c.c);
        EXPECT_EQ(e->style.fontSize, c.size) << char(c.c);
        EXPECT_EQ(e->style.backColour, c.back) << char(c.c);
        EXPECT_EQ(e->style.colour, c.colour) << char(c.c);
    }
    // The underline colour operand 1, 2, 3, 0 is read low byte first, giving 0x030201.
    EXPECT_EQ(r.TextEvent(u"h")->style.underlineColour, 0x030201u);
}

namespace {

// Concatenates the parts in order; an empty list gives empty bytes.
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// An OfficeArt record: version and instance, type, then the body.
Bytes Art(unsigned ver, unsigned instance, std::uint16_t type, const Bytes& body)
{
    // The first 16 bits pack the version in the low four bits and the instance above it: version 2
    // with instance 75 gives 2 | 75 << 4 = 0x4B2. The type and then the body length follow.
    Bytes header(8);
    Store16(header.data(), static_cast<std::uint16_t>(ver | (instance << 4)));
    Store16(header.data() + 2, type);
    Store32(header.data() + 4, static_cast<std::uint32_t>(body.size()));
    return Cat({header, body});
}

// A picture entry of the "Data" stream: the picture header (with a name
// when mm is 0x66), the picture shape, then the picture-store records.
Bytes PictureEntryBytes(std::uint16_t mm, const Bytes& records)
{
    // A 68-byte header whose own size, 68, sits at offset 4 and mm at offset 6. The entry's total
    // length is written at offset 0 once everything has been appended.
    Bytes picf(68, 0);
    Store16(picf.data() + 4, 68);
    Store16(picf.data() + 6, mm);
    // The name is a length byte of 3 followed by "pic".
    const Bytes name = mm == 0x66 ? Bytes{3, 'p', 'i', 'c'} : Bytes{};
    // The shape is 24 bytes: an 8-byte header around an inner record of 8 header bytes plus 8 zero
    // bytes. An entry with mm 0x64 is therefore 68 + 24 bytes plus its records.
    const Bytes shape = Art(0xF, 0, 0xF004, Art(2, 75, 0xF00A, Bytes(8, 0)));
    Bytes out = Cat({picf, name, shape, records});
    Store32(out.data(), static_cast<std::uint32_t>(out.size()));
    return out;
}

// A single property whose 4-byte operand is the entry's offset in the "Data" stream.
PropertyList PicAt(std::size_t offset)
{
    Bytes op(4);
    Store32(op.data(), static_cast<std::uint32_t>(offset));
    return {S(0x6A03, op)};
}

} // namespace

// Every picture character takes the next picture entry it points to: an
// entry holding only a metafile sends nothing and keeps its place, a
// hyperlink's object character takes none, two characters may share an
// entry, and entries that do not read send nothing.
TEST(WordReaderBuilt, PicturesOfTheDataStreamByCharacter)
{
    // The JPEG starts with FF D8 and ends with FF D9, and the PNG starts with the PNG signature.
    // Each is expected back byte for byte.
    const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3, 4, 0xFF, 0xD9};
    const Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 9};
    const Bytes uid(16, 0x22);
    // Every blip begins with the same 16-byte uid. The metafile blip is followed by zeros only and
    // is expected to produce no picture.
    const Bytes emfBlip = Art(0, 0x3D4, 0xF01A, Cat({uid, Bytes(34 + 40, 0)}));
    const Bytes pngBlip = Art(0, 0x6E0, 0xF01E, Cat({uid, Bytes{0xFF}, png}));
    const Bytes jpegBlip = Art(0, 0x46A, 0xF01D, Cat({uid, Bytes{0xFF}, jpeg}));
    // The 36-byte fixed part carries the kind in its first two bytes and the blip's size at offset
    // 20. The record's instance is also the kind.
    auto fbse = [](unsigned kind, const Bytes& blip) {
        Bytes fixed(36, 0);
        fixed[0] = fixed[1] = static_cast<std::uint8_t>(kind);
        Store32(fixed.data() + 20, static_cast<std::uint32_t>(blip.size()));
        return Art(2, kind, 0xF007, Cat({fixed, blip}));
    };
    Doc doc;
    // Each entry's offset is taken before it is appended so that PicAt can point at its start.
    const std::size_t emfAt = doc.data.size();
    doc.data = Cat({doc.data, PictureEntryBytes(0x64, fbse(2, emfBlip))});
    const std::size_t pngAt = doc.data.size();
    doc.data = Cat({doc.data, PictureEntryBytes(0x64, fbse(6, pngBlip))});
    const std::size_t jpegAt = doc.data.size();
    // This entry has a name and holds the JPEG blip directly, without the fbse wrapper.
    doc.data = Cat({doc.data, PictureEntryBytes(0x66, jpegBlip)});
    // A bitmap: 2 x 1 pixels of 24 bits, its row padded to 8 bytes.
    Bytes dib(40, 0);
    // The header size is 40, the width 2 and the height 1, with 1 plane at offset 12 and 24 bits
    // per pixel at offset 14. One row is 2 × 3 = 6 pixel bytes, padded to 8.
    Store32(dib.data(), 40);
    Store32(dib.data() + 4, 2);
    Store32(dib.data() + 8, 1);
    dib[12] = 1;
    dib[14] = 24;
    dib = Cat({dib, Bytes{0, 0, 255, 0, 255, 0, 0, 0}});
    const std::size_t dibAt = doc.data.size();
    doc.data = Cat({doc.data, PictureEntryBytes(0x64, fbse(7, Art(0, 0x7A8, 0xF01F, Cat({uid, Bytes{0xFF}, dib}))))});
    // The expected BMP adds a 14-byte file header: its size field is 14 + 48 = 62 and its pixel
    // offset is 54 = 14 + 40.
    Bytes bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0};
    Store32(bmp.data() + 2, static_cast<std::uint32_t>(14 + dib.size()));
    bmp = Cat({bmp, dib});
    // An entry whose length runs past the stream.
    const std::size_t hugeAt = doc.data.size();
    doc.data = Cat({doc.data, PictureEntryBytes(0x64, fbse(6, pngBlip))});
    // Overwrites the length field at the entry's start so the entry claims about 2 GB, far past
    // the end of the stream.
    Store32(doc.data.data() + hugeAt, 0x7FFFFFF0);

    // The hyperlink's object character points at offset 0, the metafile entry, and is expected to
    // give no picture.
    PropertyList link = PicAt(0);
    link.push_back(S(0x0806, {1}));
    // Traced against the expected list: the metafile and link characters give nothing, both
    // characters pointing at pngAt give the PNG, jpegAt gives the JPEG with kind 0 and dibAt gives
    // the BMP with kind 3. The oversized entry and the offset past the stream give nothing, and
    // the last jpegAt gives the JPEG again.
    doc.paras = {P({
        {u"a", {}},
        {u"\x01", PicAt(emfAt)},
        {u"b", {}},
        {u"\x01", link},
        {u"\x01\x01", PicAt(pngAt)},
        {u"c", {}},
        {u"\x01", PicAt(jpegAt)},
        {u"\x01", PicAt(dibAt)},
        {u"d", {}},
        {u"\x01", PicAt(hugeAt)},
        {u"\x01", PicAt(0xFFFFFF00)},
        {u"\x01", PicAt(jpegAt)},
        {u"e\r", {}},
    })};
    const Recorder r = ReadBytes(doc.build());
    std::vector<std::pair<std::string, Bytes>> got;
    for (const Event& e : r.events) {
        // Pictures are keyed by their kind and text by its UTF-8 form, so one list checks both the
        // order and the content.
        if (e.code == CE_PICTURE)
            got.push_back({std::to_string(e.arg), e.bytes});
        else if (e.code == CE_TEXT_UTF16)
            got.push_back({utf8::FromWide(std::wstring(e.text.begin(), e.text.end())), {}});
    }
    const std::vector<std::pair<std::string, Bytes>> expected = {
        {"a", {}}, {"b", {}}, {"2", png}, {"2", png}, {"c", {}}, {"0", jpeg}, {"3", bmp}, {"d", {}}, {"0", jpeg},
        {"e\r", {}},
    };
    EXPECT_EQ(got, expected);
}

TEST(WordReaderBuilt, FieldInstructionsAndHiddenTextAreNotShown)
{
    Doc doc;
    // Only results and text outside fields survive: the HYPERLINK and PAGE instructions, the
    // nested field inside PAGE's instruction and the field without a separator all vanish. " gone"
    // is hidden by its run property.
    doc.paras = {P({
        {u"A \x13 HYPERLINK \"x\" \x14", {}},
        {u"shown", {}},
        {u"\x15 B \x13 PAGE \x13 nested \x15\x14", {}},
        {u"3", {}},
        {u"\x15", {}},
        {u" gone", {S(0x083C, {1})}},
        {u" C\x13 no separator \x15 D\r", {}},
    })};
    const Recorder r = ReadBytes(doc.build());
    EXPECT_EQ(Words(r.Text()), (std::vector<std::string>{"A", "shown", "B", "3", "C", "D"})) << r.Text();
}

TEST(WordReaderBuilt, FailingOptionalTablesKeepTheText)
{
    // A style sheet the reader refuses, a section list that points nowhere
    // and bookmarks past the table stream: the text still arrives.
    Doc doc;
    doc.paras = {P({{u"Still here\r", {}}})};
    // Edits the built word and table streams after the builder has laid them out.
    doc.damage = [](Bytes& word, Bytes& table) {
        const std::uint32_t end = static_cast<std::uint32_t>(table.size());
        // The 4 bytes appended at the table stream's end are too short to be a style sheet.
        table.insert(table.end(), {2, 0, 0, 0});   // a truncated style sheet
        Doc::SetPair(word, kStshf, end, 4);
        Doc::SetPair(word, 6, 0, 0xFFFF);           // sections past the stream
        Doc::SetPair(word, 22, 0xFFFFFFF0, 8);      // bookmarks past the stream
    };
    // Starts true so the check shows that open() really reported the failure.
    bool loaded = true;
    const Recorder r = ReadBytes(doc.build(), &loaded);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(Words(r.Text()), (std::vector<std::string>{"Still", "here"}));
}

TEST(WordReaderBuilt, BadInputsGiveNoOrPartialEventsInBoundedTime)
{
    Doc doc;
    // A two-run paragraph, a table row as a cell paragraph plus a row-end paragraph, then a
    // closing paragraph.
    doc.paras = {P({{u"Hello ", {S(0x0835, {1})}}, {u"world\r", {}}}),
                 P({{u"cell\x07", {}}}, {S(0x2416, {1})}),
                 P({{u"\x07", {}}}, {S(0x2416, {1}), S(0x2417, {1})}),
                 P({{u"end\r", {}}})};
    const std::string good = doc.build();
    // The undamaged document must read fully first, so any loss in the cases below comes from the
    // damage.
    ASSERT_EQ(Words(ReadBytes(good).Text()), (std::vector<std::string>{"Hello", "world", "cell", "end"}));

    // Each case damages its own copy of doc.
    auto damaged = [&](std::function<void(Bytes&, Bytes&)> fn) {
        Doc d = doc;
        d.damage = std::move(fn);
        return d.build();
    };
    const struct {
        const char* name;
        std::string bytes;
        bool anyText;
    } cases[] = {
        {"empty", "", false},
        {"not a compound file", std::string(4096, 'x'), false},
        {"truncated compound file", good.substr(0, good.size() / 2), false},
        {"wrong magic", damaged([](Bytes& w, Bytes&) { w[0] = 0; }), false},
        {"encrypted", damaged([](Bytes& w, Bytes&) { w[11] |= 0x01; }), false},
        {"Word 95", damaged([](Bytes& w, Bytes&) { Store16(w.data() + 2, 0x65); }), false},
        {"FIB cut short", damaged([](Bytes& w, Bytes&) { w.resize(100); }), false},
        {"huge pair count", damaged([](Bytes& w, Bytes&) { Store16(w.data() + kFcLcbAt - 2, 0xFFFF); }), true},
        {"huge csw", damaged([](Bytes& w, Bytes&) { Store16(w.data() + 32, 0xFFFF); }), false},
        {"piece table past the stream", damaged([](Bytes& w, Bytes&) { Doc::SetPair(w, kClx, 0xFFFFFF00, 0x1000); }), false},
        {"piece table of huge length", damaged([](Bytes& w, Bytes& t) { Doc::SetPair(w, kClx, 0, 0xFFFFFFFF); (void)t; }), false},
        {"huge character count",
         damaged([](Bytes& w, Bytes& t) {
             // The piece table's offset comes from the kClx pair; the pairs start at kFcLcbAt and
             // are 8 bytes each.
             std::uint32_t fc = Load32(w.data() + kFcLcbAt + 8 * kClx);
             Store32(t.data() + fc + 5 + 4, 0x7FFFFFFF);
         }),
         false},
        {"piece text past the stream",
         damaged([](Bytes& w, Bytes& t) {
             std::uint32_t fc = Load32(w.data() + kFcLcbAt + 8 * kClx);
             Store32(t.data() + fc + 5 + 8 + 2, 0x3FFFFF00);
         }),
         false},
        {"pages past the stream",
         damaged([](Bytes& w, Bytes& t) {
             std::uint32_t fc = Load32(w.data() + kFcLcbAt + 8 * kBteChpx);
             Store32(t.data() + fc + 8, 0x3FFFFF);
         }),
         false},
        {"run limits out of order",
         damaged([](Bytes& w, Bytes&) {
             // These cases take the run page as the second block of kFkpSize bytes from the
             // stream's end and the paragraph page as the last.
             const std::size_t page = w.size() - 2 * kFkpSize;
             Store32(w.data() + page + 4, 0xFFFFFFF0);
         }),
         true},
        {"paragraph page garbage",
         damaged([](Bytes& w, Bytes&) {
             const std::size_t page = w.size() - kFkpSize;
             // Fills the page with i × 37 modulo 256 but stops before the last byte, leaving the
             // page's count as built.
             for (std::size_t i = 0; i + 1 < kFkpSize; ++i)
                 w[page + i] = static_cast<std::uint8_t>(i * 37);
         }),
         true},
        {"text at the stream's start, no usable runs",
         damaged([](Bytes& w, Bytes& t) {
             std::uint32_t fc = Load32(w.data() + kFcLcbAt + 8 * kClx);
             Store32(t.data() + fc + 5 + 8 + 2, 0);
             const std::size_t page = w.size() - 2 * kFkpSize;
             // The page's last byte is its count, and the loop sets count + 1 limits, one more
             // than that count. The paragraph pair is then zeroed as well.
             for (std::size_t k = 0; k <= w[page + kFkpSize - 1]; ++k)
                 Store32(w.data() + page + 4 * k, 0xFFFFFFF0);
             Doc::SetPair(w, kBtePapx, 0, 0);
         }),
         true},
        {"no table stream", damaged([](Bytes& w, Bytes&) { w[11] &= ~0x02; }), false},
        {"truncated table stream", damaged([](Bytes&, Bytes& t) { t.resize(3); }), false},
    };
    for (const auto& c : cases) {
        // In this thread's processor time, which a loaded machine does not
        // stretch.
        const auto start = testutil::ThreadTime();
        const Recorder r = ReadBytes(c.bytes);
        const auto seconds = std::chrono::duration<double>(testutil::ThreadTime() - start).count();
        EXPECT_LT(seconds, 5.0) << c.name;
        EXPECT_EQ(!Words(r.Text()).empty(), c.anyText) << c.name << ": " << r.Text();
    }
}

TEST(WordReaderBuilt, NoEventsWithoutWordDocumentStream)
{
    // A compound file saved by LibreOffice Calc: no "WordDocument".
    const Recorder r = ReadFile(kFixtures + "lo-calc.xls");
    // A compound file without a "WordDocument" stream and a path that does not exist must both
    // produce no events at all.
    EXPECT_TRUE(r.events.empty());
    const Recorder missing = ReadFile(kFixtures + "no-such-file.doc");
    EXPECT_TRUE(missing.events.empty());
}

TEST(WordReaderBuilt, TableDefinitionOfManyColumns)
{
    // Thirteen columns take the table definition past 255 bytes: its count
    // is 16 bits wide, and the border sprm after it still reads.
    constexpr std::size_t kColumns = 13;
    Bytes def;
    // 1 + 2 × 14 + 20 × 13 + 1 = 290, which is more than 255. It is stored low byte first as 0x22,
    // 0x01.
    const std::size_t cb = 1 + 2 * (kColumns + 1) + 20 * kColumns + 1;
    def.push_back(static_cast<std::uint8_t>(cb));
    def.push_back(static_cast<std::uint8_t>(cb >> 8));
    def.push_back(kColumns);
    // 14 cell edges at steps of 500, from 0 to 6500, each stored as 16 bits low byte first.
    for (std::size_t c = 0; c <= kColumns; ++c) {
        def.push_back(static_cast<std::uint8_t>(500 * c));
        def.push_back(static_cast<std::uint8_t>((500 * c) >> 8));
    }
    def.resize(def.size() + 20 * kColumns, 0);
    // A length byte of 24 followed by 24 bytes of border data.
    Bytes borders(1 + 24, 0);
    borders[0] = 24;
    borders[1 + 1] = 1;   // the top border is a single line

    std::vector<TextRun> cells;
    for (std::size_t c = 0; c < kColumns; ++c)
        cells.push_back({u"c\x07", {}});
    Doc doc;
    doc.paras = {P({{u"before\r", {}}}), P(cells, {S(0x2416, {1})}),
                 P({{u"\x07", {}}}, {S(0x2416, {1}), S(0x2417, {1}), S(0xD608, def), S(0xD605, borders)}),
                 P({{u"after\r", {}}})};
    const Recorder r = ReadBytes(doc.build());
    // Each column's width is the gap between adjacent edges, 500, which shows the definition was
    // read at its full 16-bit length.
    std::vector<std::pair<unsigned, int>> expected = {{TABLE_COLUMN, 0}, {TABLE_BORDERS, 1}};
    for (std::size_t c = 0; c < kColumns; ++c)
        expected.push_back({TABLE_COLUMN, 500});
    EXPECT_EQ(TableOps(r), expected);
    // "after" must still be the last word, so reading continued past the long property.
    EXPECT_EQ(Words(r.Text()).back(), "after");
}

TEST(WordReaderBuilt, TwoTablesAndAnOpenTableAtTheEnd)
{
    // One row is a paragraph of two cells followed by a row-end paragraph.
    auto row = [](const char16_t* a, const char16_t* b) {
        return std::vector<Para>{P({{a, {}}, {u"\x07", {}}, {b, {}}, {u"\x07", {}}}, {S(0x2416, {1})}),
                                 P({{u"\x07", {}}}, {S(0x2416, {1}), S(0x2417, {1})})};
    };
    Doc doc;
    for (auto& p : row(u"a", u"b"))
        doc.paras.push_back(p);
    doc.paras.push_back(P({{u"between\r", {}}}));
    for (auto& p : row(u"c", u"d"))
        doc.paras.push_back(p);
    const Recorder r = ReadBytes(doc.build());
    std::vector<unsigned> codes;
    for (const Event& e : r.events)
        codes.push_back(e.code);
    // Without a table definition, each table still opens with a line end and two table operations.
    // "between\r" arrives as plain text after the first table's end.
    const std::vector<unsigned> expected = {
        CE_LINE_END, CE_TABLE, CE_TABLE, CE_TEXT_UTF16, CE_NEXT_CELL, CE_TEXT_UTF16, CE_NEXT_CELL, CE_ROW_END,
        CE_TABLE_END, CE_TEXT_UTF16,
        CE_LINE_END, CE_TABLE, CE_TABLE, CE_TEXT_UTF16, CE_NEXT_CELL, CE_TEXT_UTF16, CE_NEXT_CELL, CE_ROW_END,
        // The document ends inside the table: the table is still closed.
        CE_TABLE_END,
    };
    EXPECT_EQ(codes, expected);
}

TEST(WordReaderBuilt, AlignmentFromTheParagraphAndItsStyles)
{
    // Style 1 centres, style 2 (based on 1) aligns right; a paragraph's
    // own alignment wins over its style's.
    Doc doc;
    // Traced against the cases: operand 1 shows as align 2 and operand 2 as align 3. The
    // paragraph's own operand 0 wins over its style and gives 0, and the other property with
    // operand 3 gives 4.
    doc.styles = Styles({Style(1, 0x0FFF, {}), Style(1, 0, {}, {S(0x2461, {1})}), Style(1, 1, {}, {S(0x2461, {2})})});
    doc.paras = {P({{u"plain\r", {}}}, {}, 0), P({{u"centred\r", {}}}, {}, 1), P({{u"right\r", {}}}, {}, 2),
                 P({{u"left\r", {}}}, {S(0x2461, {0})}, 2), P({{u"justified\r", {}}}, {S(0x2403, {3})}, 0)};
    const Recorder r = ReadBytes(doc.build());
    const std::pair<std::u16string, std::int32_t> cases[] = {
        {u"plain", 0}, {u"centred", 2}, {u"right", 3}, {u"left", 0}, {u"justified", 4}};
    for (const auto& [text, align] : cases) {
        const Event* e = r.TextEvent(text);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->style.align, align) << std::string(text.begin(), text.end());
    }
}

TEST(WordReaderBuilt, PiecesArriveInTextOrderWhateverTheirPlaceInTheStream)
{
    // Runs the same check with 8-bit and with 16-bit text.
    for (const bool eightBit : {false, true}) {
        Doc doc;
        doc.eightBit = eightBit;
        doc.secondPiece = 2;
        doc.paras = {P({{u"first ", {S(0x0835, {1})}}, {u"para\r", {}}}), P({{u"second para\r", {}}}, {S(0x2461, {1})}),
                     P({{u"third ", {}}, {u"para\r", {S(0x0836, {1})}}}), P({{u"fourth\r", {}}})};
        const Recorder r = ReadBytes(doc.build());
        EXPECT_EQ(Words(r.Text()),
                  (std::vector<std::string>{"first", "para", "second", "para", "third", "para", "fourth"}));
        ASSERT_TRUE(r.TextEvent(u"first") && r.TextEvent(u"second") && r.TextEvent(u"para\r"));
        EXPECT_EQ(r.TextEvent(u"first")->style.bold, 1);
        EXPECT_EQ(r.TextEvent(u"second")->style.align, 2);
        // Searches for an exact match and keeps the last one: TextEvent would return the first
        // paragraph's "para\r" instead, and the exact comparison also skips "second para\r".
        const Event* third = nullptr;
        for (const Event& e : r.events) {
            if (e.code == CE_TEXT_UTF16 && e.text == u"para\r")
                third = &e;
        }
        ASSERT_NE(third, nullptr);
        EXPECT_EQ(third->style.italic, 1);
    }
}

