// The Word 97-2003 writer: documents filled by hand as the builder fills
// them, checked by independent readers (olefile for the streams, antiword,
// wvHtml and LibreOffice for the text, LibreOffice's ODT for pictures and
// links), the default data files, and the writer's own refusals.
#include "wordlib/wordreader.h"
#include "wordlib/wordwriter.h"

#include "docfill.h"
#include "memfile.h"
#include "tests/support/testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace scrivlet;
using namespace scrivlet::testfill;
using testutil::Quote;


namespace {

// This is the Python helper that Streams runs. For each stream it extracts, it prints one line:
// the file's name in the temporary folder, a tab, then the stream's name as hex.
const std::string kOleStreams = TRANCEL_SOURCE_DIR "/wordlib/tests/ole_streams.py";
// prepare reads the default data files from this folder. DefaultFilesReadBackByteForByte also
// requires DataFolder() to return exactly this path, trailing slash included.
const std::string kDataDir = TRANCEL_BINARY_DIR "/lib/Data/";

// The streams of a compound file by name, as olefile reads them.
std::map<std::string, std::string> Streams(const std::string& file)
{
    // The extracted files are read into memory before this folder goes out of scope and is
    // removed.
    testutil::TempDir dir;
    int status = 0;
    const std::string list =
        testutil::Run("/usr/bin/python3 " + Quote(kOleStreams) + " " + Quote(file) + " " + Quote(dir.str()), &status);
    std::map<std::string, std::string> out;
    // When the script fails, the map comes back empty, so a later at() throws and the test fails.
    if (status != 0)
        return out;
    std::istringstream lines(list);
    std::string line;
    while (std::getline(lines, line)) {
        // On a line with no tab, find gives npos and npos + 1 wraps to 0. Both the hex and the
        // file name then become the whole line.
        const std::size_t tab = line.find('\t');
        const std::string hex = line.substr(tab + 1);
        std::string name;
        // Every four hex digits give one character, made from the first two, so "57006f00" becomes
        // "Wo". A trailing group of fewer than four digits is dropped.
        for (std::size_t i = 0; i + 3 < hex.size(); i += 4)
            name.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        out[name] = testutil::ReadFile(dir.path() / line.substr(0, tab));
    }
    return out;
}

// Reads four bytes at `at`; the caller must keep at + 4 within s.
std::uint32_t U32(const std::string& s, std::size_t at)
{
    return Load32(reinterpret_cast<const std::uint8_t*>(s.data()) + at);
}

// This is the offset of the FIB's first fc/lcb pair in WordDocument. Pair n's fc is at 154 + 8n
// and its lcb 4 bytes later, so pair 2 gives 170 and 174.
constexpr std::size_t kPairs = 154;

std::uint32_t PairFc(const std::string& word, std::size_t pair)
{
    return U32(word, kPairs + 8 * pair);
}
std::uint32_t PairLcb(const std::string& word, std::size_t pair)
{
    return U32(word, kPairs + 8 * pair + 4);
}

// Saves a prepared, filled writer to `path`.
bool Save(WordBinaryFileWriter& w, const std::string& path)
{
    return w.save(path);
}

// Each run of blanks, line ends, tabs or form feeds becomes one space, and leading and trailing
// blanks go. For example, "  a\r\n b " becomes "a b". This lets readers that wrap or break lines
// differently give equal strings.
std::string Collapse(const std::string& s)
{
    std::string out;
    // Starting as if a space had just been written is what drops leading whitespace.
    bool space = true;
    for (char c : s) {
        const bool ws = c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f';
        if (ws) {
            if (!space)
                out.push_back(' ');
            space = true;
        } else {
            out.push_back(c);
            space = false;
        }
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

std::string AntiwordText(const std::string& path)
{
    return Collapse(testutil::Run("antiword -m UTF-8.txt -w 0 " + Quote(path) + " 2>/dev/null"));
}

std::string WvText(const std::string& path, const testutil::TempDir& dir)
{
    int status = 0;
    // wvHtml writes wv.html into the temporary folder. If it fails, the empty string makes the
    // text comparison fail.
    testutil::Run("cd " + Quote(dir.str()) + " && wvHtml --charset=utf-8 " + Quote(path) + " wv.html >/dev/null 2>&1", &status);
    if (status != 0)
        return std::string();
    // The body's text with its entities decoded, by Python's HTML module.
    return Collapse(testutil::Run(
        "/usr/bin/python3 -c 'import html,re,sys; t=open(sys.argv[1],encoding=\"utf-8\").read(); "
        "t=re.sub(r\"(?s)<!--.*?-->\",\" \",t); t=t[t.find(\"<body\"):]; "
        "print(html.unescape(re.sub(r\"<[^>]*>\",\" \",t)))' " +
        Quote(dir.str() + "wv.html")));
}

// Converts into its own folder, dir/lo-<to>, and returns the first file found there, or an empty
// string if there is none. Each call is expected to produce a single file.
std::string LibreOffice(const std::string& path, const std::string& to, const testutil::TempDir& dir)
{
    const std::string out = dir.str() + "lo-" + to;
    testutil::LibreOfficeRun(dir.str() + "lo-profile", "--convert-to " + Quote(to) + " --outdir " + Quote(out) + " " +
                                                          Quote(path));
    for (const auto& e : std::filesystem::directory_iterator(out))
        return e.path().string();
    return std::string();
}

TEST(WordWriterLayout, TextOnlyDocumentHasTwoStreamsFirstPageAt1024AndWordDop)
{
    testutil::TempDir dir;
    // 61 characters and the paragraph mark: the longest text whose pages
    // still start at 1024.
    const std::u16string text = std::u16string(61, u'x') + u"\r";
    WordBinaryFileWriter w;
    ASSERT_TRUE(w.prepare(kDataDir));
    // The last argument chooses 16-bit text, as OracleCase's unicode flag does further down.
    FillText(w, {{text, {}}}, true);
    const std::string path = dir.str() + "short.doc";
    ASSERT_TRUE(Save(w, path));

    const auto streams = Streams(path);
    std::vector<std::string> names;
    for (const auto& s : streams)
        names.push_back(s.first);
    // std::map walks its keys in sorted order, and '1' sorts before 'W'. The list also shows that
    // a text-only save writes no "Data" stream.
    EXPECT_EQ(names, (std::vector<std::string>{"1Table", "WordDocument"}));
    const std::string& word = streams.at("WordDocument");
    const std::string& table = streams.at("1Table");
    // The stream must reach at least the end of the character page at 1024, which is 1024 + 512
    // bytes.
    ASSERT_GE(word.size(), 1536u);

    // The first word is the magic that the reader's loadFib demands before it reads anything else.
    EXPECT_EQ(Load16(reinterpret_cast<const std::uint8_t*>(word.data())), 0xA5EC);
    // The text right after the 900-byte FIB.
    EXPECT_EQ(word.substr(900, 4), std::string("x\0x\0", 4));
    // The first character page at 1024: PlcBteChpx's first page number.
    const std::uint32_t bte = PairFc(word, kFibPlcfBteChpx);
    // A PlcBteChpx of 12 bytes holds one page: two 4-byte FCs, then one 4-byte page number, so
    // that number sits at bte + 8.
    ASSERT_EQ(PairLcb(word, kFibPlcfBteChpx), 12u);
    EXPECT_EQ(U32(table, bte + 8) * 512, 1024u);
    // 500 bytes is the DOP size the reader takes when the FIB has no FibRgCswNew.
    EXPECT_EQ(PairLcb(word, kFibDop), 500u);
    // The 32-bit value at byte 64 of the stream must be a whole number of 512-byte pages.
    const std::uint32_t cbMac = U32(word, 64);
    EXPECT_EQ(cbMac % 512, 0u);
    const std::uint32_t sed = PairFc(word, kFibPlcfSed);
    // A one-section PlcfSed has two 4-byte CPs, then the Sed. The Sed's SEPX offset starts 2 bytes
    // into it, hence sed + 8 + 2.
    EXPECT_GE(cbMac, U32(table, sed + 8 + 2));   // at least the SEPX's offset
    // No drawing, no Data: their pairs stay 0.
    for (std::size_t pair : {kFibDggInfo, kFibPlcSpaMom, kFibPlcftxbxTxt, kFibPlcfTxbxBkd, kFibStshfOrig}) {
        EXPECT_EQ(PairFc(word, pair), 0u) << pair;
        EXPECT_EQ(PairLcb(word, pair), 0u) << pair;
    }

    // One more character moves the pages to the next 512 boundary.
    WordBinaryFileWriter longer;
    ASSERT_TRUE(longer.prepare(kDataDir));
    // With the extra "y" the text is 63 characters, or 126 bytes. Since 900 + 126 = 1026 passes
    // 1024, the character page must move to page 3, at 1536.
    FillText(longer, {{u"y" + text, {}}}, true);
    const std::string path2 = dir.str() + "longer.doc";
    ASSERT_TRUE(Save(longer, path2));
    const auto s2 = Streams(path2);
    EXPECT_EQ(U32(s2.at("1Table"), PairFc(s2.at("WordDocument"), kFibPlcfBteChpx) + 8) * 512, 1536u);
}

TEST(WordWriterLayout, EmptyDocumentKeepsAPieceTable)
{
    MemFile file;
    WordBinaryFileWriter w;
    ASSERT_TRUE(w.prepare(kDataDir));
    FillText(w, {}, true);
    // With the in-memory file set, save is given an empty path and still has to succeed.
    w.setFile(&file);
    ASSERT_TRUE(w.save(""));
    // Even with no text the piece table keeps one piece, running from CP 0 to CP 0.
    EXPECT_EQ(w.clx.pieces.cps, (std::vector<std::uint32_t>{0, 0}));
}

// name labels the trace and the file; unicode selects 16-bit or 8-bit text; expected is what every
// reader must show once Collapse has run on it.
struct OracleCase {
    const char* name;
    bool unicode;
    std::vector<testfill::Run> runs;
    std::string expected;
};

TEST(WordWriterOracles, AntiwordWvAndLibreOfficeReadTheText)
{
    // Sprm 0x0835 is the reader's kCFBold, and operand 1 turns bold on in its Toggle.
    const PropertyList bold = {Sprm{0x0835, {1}}};
    const std::vector<OracleCase> cases = {
        {"unicode", true,
         {{u"Hello ", {}}, {u"bold", bold}, {u" world.\r", {}}, {u"Grüße aus Köln, ½ €\r", {}}},
         "Hello bold world. Grüße aus Köln, ½ €"},
        {"eightbit", false,
         {{u"Plain ", {}}, {u"eight", bold}, {u" bit text.\r", {}}, {u"Grüße aus Köln, ½.\r", {}}},
         "Plain eight bit text. Grüße aus Köln, ½."},
    };
    // Each case gets its own TempDir, so the LibreOffice output folders of the two cases never
    // meet.
    for (const OracleCase& c : cases) {
        SCOPED_TRACE(c.name);
        testutil::TempDir dir;
        WordBinaryFileWriter w;
        ASSERT_TRUE(w.prepare(kDataDir));
        FillText(w, c.runs, c.unicode);
        const std::string path = dir.str() + c.name + ".doc";
        ASSERT_TRUE(Save(w, path));
        // Collapse turns the paragraph marks into spaces, so both paragraphs compare as one line.
        EXPECT_EQ(AntiwordText(path), c.expected);
        EXPECT_EQ(WvText(path, dir), c.expected);
        const std::string txt = LibreOffice(path, "txt:Text (encoded):UTF8", dir);
        ASSERT_FALSE(txt.empty());
        std::string lo = testutil::ReadFile(txt);
        // LibreOffice's text export may begin with a UTF-8 byte order mark, which the comparison
        // would otherwise see as text.
        if (lo.rfind("\xEF\xBB\xBF", 0) == 0)
            lo = lo.substr(3);
        EXPECT_EQ(Collapse(lo), c.expected);
    }
}

std::vector<std::uint8_t> ReadBytes(const std::string& path)
{
    const std::string s = testutil::ReadFile(path);
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

// A HYPERLINK field to `url` showing `shown`, its object in the "Data"
// stream: the runs, the field PLC and the object entry.
std::vector<testfill::Run> AddLink(DocData& doc, const std::u16string& url, const std::u16string& shown,
                                   std::uint32_t at)
{
    ObjectEntry o;
    o.fieldKind = kFieldHyperlink;
    o.data.hfdClassId = {0xD0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11, 0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
    o.data.object.streamVersion = 2;
    o.data.object.flags = kHlHasMoniker | 0x02;
    o.data.object.moniker.clsid = kUrlMonikerId;
    auto moniker = std::make_unique<URLMoniker>();
    moniker->url = url;
    o.data.object.moniker.moniker = std::move(moniker);
    // The object's index in doc.objects becomes the operand of the object character's
    // kSprmCPicLocation.
    const auto index = static_cast<std::uint32_t>(doc.objects.size());
    doc.objects.push_back(std::move(o));
    doc.drawingContent = true;

    const std::u16string code = u" HYPERLINK \"" + url + u"\" ";
    const std::uint32_t sep = at + 1 + static_cast<std::uint32_t>(code.size()) + 1;
    const std::uint32_t end = sep + 1 + static_cast<std::uint32_t>(shown.size());
    // The PLC needs one CP more than it has items. The caller adds that closing CP once the whole
    // text is filled.
    doc.plcfFldMom.cps.insert(doc.plcfFldMom.cps.end(), {at, sep, end});
    // The marks are begin, separator and end, matching the reader's kFieldBegin, kFieldSeparator
    // and kFieldEnd. The reader takes the field's kind from the begin entry.
    doc.plcfFldMom.items.push_back(Fld{0x13, kFieldHyperlink});
    doc.plcfFldMom.items.push_back(Fld{0x14, 0xFF});
    doc.plcfFldMom.items.push_back(Fld{0x15, 0x80});
    // kSprmCFData with 1 makes the reader treat the character as a field object, not a picture.
    // The 4-byte location operand is what lets IsPictureRun see it at all.
    const PropertyList object = {Sprm{kSprmCFData, {1}}, Op32(kSprmCPicLocation, index), Sprm{kSprmCFSpec, {1}}};
    return {{u"\x13", {}}, {code, {}}, {u"\x01", object}, {u"\x14" + shown, {}}, {u"\x15", {}}};
}

// A picture and a link survive LibreOffice's conversion to ODT; antiword
// reads the text around them.
TEST(WordWriterOracles, PictureAndLinkSurviveConversionToOdt)
{
    testutil::TempDir dir;
    const std::vector<std::uint8_t> jpeg = ReadBytes(TRANCEL_SOURCE_DIR "/wordlib/tests/fixtures/red.jpg");
    WordBinaryFileWriter w;
    ASSERT_TRUE(w.prepare(kDataDir));
    std::vector<testfill::Run> runs = {{u"Before the picture ", {}}};
    runs.push_back(AddPicture(w, jpeg, 1440, 1080));
    runs.push_back({u" after it.\rSee ", {}});
    // The link's begin mark lands at the CP equal to the total length of all runs before it, the
    // picture character included.
    std::uint32_t at = 0;
    for (const auto& r : runs)
        at += static_cast<std::uint32_t>(r.text.size());
    for (auto& r : AddLink(w, u"http://example.com/page", u"the example", at))
        runs.push_back(std::move(r));
    runs.push_back({u" here.\r", {}});
    FillText(w, runs, true);
    // This is the closing CP of the field PLC: the full text length, filled in only after
    // FillText.
    w.plcfFldMom.cps.push_back(static_cast<std::uint32_t>(w.text.size()));
    const std::string path = dir.str() + "picture.doc";
    ASSERT_TRUE(Save(w, path));

    const auto streams = Streams(path);
    // The three streams are 1Table, WordDocument and Data; the picture and the link need the
    // third.
    ASSERT_EQ(streams.size(), 3u);
    ASSERT_TRUE(streams.count("Data"));
    // The picture run's location is the entry's offset in "Data".
    ASSERT_EQ(w.pictureOffsets(), (std::vector<std::uint32_t>{0}));
    ASSERT_EQ(w.objectOffsets().size(), 1u);
    const std::string& data = streams.at("Data");
    // The picture entry starts with its own length, which the reader also reads as lcb. That
    // length equals the link's offset, so the link follows the picture with no gap.
    EXPECT_EQ(U32(data, 0), w.objectOffsets()[0]);   // the picture's lcb ends where the link starts
    EXPECT_NE(data.find(std::string(reinterpret_cast<const char*>(jpeg.data()), jpeg.size())), std::string::npos);

    // Both entries read back: the picture's JPEG, the link's address; the
    // picture entry writes again to the same bytes.
    const std::vector<std::uint8_t> dataBytes(data.begin(), data.end());
    PictureEntry picture;
    ASSERT_TRUE(readPictureEntry(dataBytes, 0, picture));
    EXPECT_EQ(picture.shape.shape.recInstance(), 75);
    ASSERT_EQ(picture.blips.size(), 1u);
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    ASSERT_TRUE(picture.blips[0].picture() && picture.blips[0].picture()->pictureBytes(bytes, size));
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + size), jpeg);
    std::vector<std::uint8_t> rewritten;
    VectorSink sink(rewritten);
    StreamOut out(sink, 0);
    ASSERT_TRUE(writePICFAndOfficeArtData(picture, out));
    // Writing the parsed picture again must give exactly the bytes before the link's offset.
    EXPECT_EQ(rewritten, std::vector<std::uint8_t>(dataBytes.begin(), dataBytes.begin() + w.objectOffsets()[0]));
    ByteReader linkIn(dataBytes.data() + w.objectOffsets()[0], dataBytes.size() - w.objectOffsets()[0]);
    HyperlinkDataEntry link;
    ASSERT_TRUE(readHyperlinkData(linkIn, kFieldHyperlink, link));
    auto* url = dynamic_cast<URLMoniker*>(link.object.moniker.moniker.get());
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(url->url, u"http://example.com/page");

    // 18 is the length of "Before the picture".
    EXPECT_EQ(AntiwordText(path).substr(0, 18), "Before the picture");

    const std::string odt = LibreOffice(path, "odt", dir);
    ASSERT_FALSE(odt.empty());
    int status = 0;
    const std::string content = testutil::Run("unzip -p " + Quote(odt) + " content.xml", &status);
    ASSERT_EQ(status, 0);
    EXPECT_NE(content.find("<draw:image"), std::string::npos) << content;
    EXPECT_NE(content.find("xlink:href=\"http://example.com/page\""), std::string::npos) << content;
    EXPECT_NE(content.find("the example"), std::string::npos);
    const std::string list = testutil::Run("unzip -l " + Quote(odt));
    // A "Pictures/" entry in the package listing shows the image was stored inside the ODT, not
    // only referred to.
    EXPECT_NE(list.find("Pictures/"), std::string::npos) << list;
}

// Picture locations: an index past the offsets, or -1, is left alone.
TEST(WordWriterLayout, PictureLocationsOutsideTheEntriesStay)
{
    const std::vector<std::uint8_t> jpeg = ReadBytes(TRANCEL_SOURCE_DIR "/wordlib/tests/fixtures/red.jpg");
    MemFile file;
    WordBinaryFileWriter w;
    ASSERT_TRUE(w.prepare(kDataDir));
    testfill::Run pic = AddPicture(w, jpeg, 100, 100);
    // The second run points at entry 1, past the single picture offset. The third points at
    // 0xFFFFFFFF. Both are left unchanged by save, as the test's own comment says.
    std::vector<testfill::Run> runs = {pic, {u"\x01", {Op32(kSprmCPicLocation, 1), Sprm{kSprmCFSpec, {1}}}},
                                       {u"\x01\r", {Op32(kSprmCPicLocation, 0xFFFFFFFF), Sprm{kSprmCFSpec, {1}}}}};
    FillText(w, runs, true);
    w.setFile(&file);
    ASSERT_TRUE(w.save(""));
    // All three runs fall on the first character page in this order, and each list's first sprm is
    // the location. After save, the real picture's location reads 0, its offset in Data.
    const auto& lists = w.chpxFkps.at(0).lists;
    EXPECT_EQ(Load32(lists[0][0].operand.data()), 0u);
    EXPECT_EQ(Load32(lists[1][0].operand.data()), 1u);
    EXPECT_EQ(Load32(lists[2][0].operand.data()), 0xFFFFFFFFu);
}

// The default data files: built by the library, read back and written
// again byte for byte; the files beside the library are those bytes; a
// missing file fails the preparation.
TEST(WordWriterDefaults, DefaultFilesReadBackByteForByte)
{
    const std::vector<std::uint8_t> stshBytes = BuildDefaultStyleSheet();
    const std::vector<std::uint8_t> assocBytes = BuildDefaultAssociations();
    ASSERT_FALSE(stshBytes.empty());
    ASSERT_FALSE(assocBytes.empty());

    StyleSheet stsh;
    ASSERT_TRUE(readStsh(ByteReader(stshBytes), stsh));
    // At least 15 styles are required so that indexes 0 and 10 exist for the name checks.
    ASSERT_GE(stsh.styles.size(), 15u);
    EXPECT_EQ(stsh.styles[0].name, u"Normal");
    EXPECT_EQ(stsh.styles[10].name, u"Default Paragraph Font");
    std::vector<std::uint8_t> again;
    VectorSink sink(again);
    StreamOut out(sink, 0);
    ASSERT_TRUE(writeStsh(stsh, out));
    EXPECT_EQ(again, stshBytes);

    Sttb assoc;
    ASSERT_TRUE(readSttbW(ByteReader(assocBytes), assoc));
    EXPECT_EQ(assoc.cData, 18u);
    std::vector<std::uint8_t> again2;
    VectorSink sink2(again2);
    StreamOut out2(sink2, 0);
    ASSERT_TRUE(writeSttbW(assoc, out2));
    EXPECT_EQ(again2, assocBytes);

    EXPECT_EQ(ReadBytes(kDataDir + "default_stsh"), stshBytes);
    EXPECT_EQ(ReadBytes(kDataDir + "default_sttbfassoc"), assocBytes);
    // The library finds them itself, beside its own file.
    EXPECT_EQ(DataFolder(), kDataDir);

    // After the defaults: the default DOP and one drawing of one shape.
    DocData doc;
    ASSERT_TRUE(doc.loadDocDefaults(kDataDir));
    EXPECT_EQ(doc.dop, DefaultDop());
    ASSERT_EQ(doc.officeArt.drawings.size(), 1u);
    EXPECT_EQ(doc.officeArt.drawings[0].container.groupShape.members.size(), 1u);
    EXPECT_EQ(doc.stsh, stsh);

    testutil::TempDir dir;
    testutil::WriteFile(dir.path() / "default_stsh", std::string(stshBytes.begin(), stshBytes.end()));
    WordBinaryFileWriter w;
    EXPECT_FALSE(w.prepare(dir.str()));   // no associated strings
    testutil::WriteFile(dir.path() / "default_sttbfassoc", std::string(4, '\0'));
    EXPECT_FALSE(w.prepare(dir.str()));   // not the extended form
    testutil::WriteFile(dir.path() / "default_sttbfassoc", std::string(assocBytes.begin(), assocBytes.end()));
    // The same writer prepares again after two failures, so a failed prepare does not block a
    // later one.
    EXPECT_TRUE(w.prepare(dir.str()));
}

// A floating text box: a shape of the drawing, its anchor in the main
// text, its story after the main text. antiword and LibreOffice find the
// boxed words.
TEST(WordWriterOracles, TextBoxReachesAntiwordAndLibreOffice)
{
    testutil::TempDir dir;
    WordBinaryFileWriter w;
    ASSERT_TRUE(w.prepare(kDataDir));
    // \x08 is the character the reader treats as a floating shape's anchor. It is marked special
    // in the first run.
    const std::u16string main = u"\x08Main text.\r";
    const std::u16string box = u"Boxed words\r";
    FillText(w, {{u"\x08", {Sprm{kSprmCFSpec, {1}}}}, {main.substr(1), {}}, {box + u"\r\r", {}}}, true);
    // 1 anchor + 10 characters of "Main text." + 1 paragraph mark = 12.
    const auto ccpText = static_cast<std::uint32_t>(main.size());
    // The box story is counted with one paragraph mark beyond its text: 12 + 1 = 13.
    const auto ccpTxbx = static_cast<std::uint32_t>(box.size() + 1);
    w.officeArt.ccpText = ccpText;
    w.officeArt.ccpTxbx = ccpTxbx;

    std::uint32_t spid = 0;
    ASSERT_TRUE(w.addTextBoxShape(spid, [](OfficeArtSpContainer& s, std::uint32_t id) {
        s.shape.markPresent();
        s.shape.setInstance(0xCA);   // text box
        s.shape.spid = id;
        s.shape.flags = 0x0A00;
        s.opt.markPresent();
        s.opt.add(0x0080, 0x00010000);   // lTxid: the first text box
        s.opt.add(0x00BF, 0x00020002);
        s.opt.add(0x01BF, 0x00100000);
        s.clientAnchor.markPresent();
        s.clientAnchor.setRecType(kRtClientAnchor);
        s.clientData.markPresent();
        s.clientData.setRecType(kRtClientData);
        s.clientData.value = 1;
        s.clientTextbox.markPresent();
        s.clientTextbox.setRecType(0xF00D);
        s.clientTextbox.value = 0x00010000;
    }));
    EXPECT_EQ(spid, 1032u);
    w.drawing = true;
    w.textBox = true;
    const auto end = static_cast<std::uint32_t>(w.text.size());
    // There is one anchor, at CP 0, where the \x08 stands, and the PLC closes at the text's end.
    w.plcSpaMom.cps = {0, end};
    w.plcSpaMom.items = {Fspa{static_cast<std::int32_t>(spid), 1440, 1440, 5760, 2880, 0x0054, 0}};
    // The box's text spans story CPs 0 to 12, and the last interval runs to 13. There is one item
    // per interval, the second left at its defaults, and the break table mirrors these CPs.
    w.plcftxbxTxt.cps = {0, ccpTxbx - 1, ccpTxbx};
    w.plcftxbxTxt.items = {Ftxbxs{1, 0, 0, 0xFFFFFFFF, static_cast<std::int32_t>(spid), 0}, Ftxbxs{}};
    w.plcfTxbxBkd.cps = {0, ccpTxbx - 1, ccpTxbx};
    w.plcfTxbxBkd.items = {Tbkd{0, 0, 0x0800}, Tbkd{}};
    const std::string path = dir.str() + "textbox.doc";
    ASSERT_TRUE(Save(w, path));

    const std::string anti = AntiwordText(path);
    EXPECT_NE(anti.find("Main text."), std::string::npos) << anti;
    EXPECT_NE(anti.find("Boxed words"), std::string::npos) << anti;
    const std::string odt = LibreOffice(path, "odt", dir);
    ASSERT_FALSE(odt.empty());
    const std::string content = testutil::Run("unzip -p " + Quote(odt) + " content.xml");
    // The boxed words are searched for only after the frame starts, so finding them proves they
    // sit in the text box.
    const std::size_t frame = content.find("<draw:text-box");
    ASSERT_NE(frame, std::string::npos) << content;
    EXPECT_NE(content.find("Boxed words", frame), std::string::npos) << content;
    EXPECT_NE(content.find("Main text."), std::string::npos);
}

} // namespace
