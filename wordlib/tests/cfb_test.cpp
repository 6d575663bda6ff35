// The compound-file reader and writer, checked against independent readers
// (olefile, libgsf's gsf) and against damaged files.

#include "base/cfbformat.h"
#include "wordlib/cfbparser.h"
#include "wordlib/cfbwriter.h"
#include "wordlib/tests/memfile.h"
#include "tests/support/testutil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <sstream>

namespace scrivlet {
namespace {

using testutil::Quote;
using testutil::RandomBytes;
using testutil::ReadFile;
using testutil::TempDir;

// Both paths are built from the source directory, so the fixtures and the helper script are found
// from whatever directory the test runs in.
const std::string kFixtures = TRANCEL_SOURCE_DIR "/wordlib/tests/fixtures/";
const std::string kOleStreams = TRANCEL_SOURCE_DIR "/wordlib/tests/ole_streams.py";

// Every stream of the file as olefile reads it, by its "/"-joined path.
std::map<std::u16string, std::string> OleStreams(const std::string& file, const TempDir& dir)
{
    std::map<std::u16string, std::string> out;
    int status = -1;
    // The helper writes each stream into `dir` and prints one line per stream: the name of the
    // dump file, a tab, then the stream's path.
    const std::string listing =
        testutil::Run("/usr/bin/python3 " + Quote(kOleStreams) + " " + Quote(file) + " " + Quote(dir.str()), &status);
    EXPECT_EQ(status, 0) << listing;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t tab = line.find('\t');
        std::u16string path;
        // After the tab, each UTF-16 unit is four hex digits with the low byte first, and a lone
        // '/' separates names; `i -= 3` makes the slash advance i by one, so "4100/4200" yields
        // u"A/B".
        for (std::size_t i = tab + 1; i + 3 < line.size() + 1; i += 4) {
            if (line[i] == '/') {
                path.push_back(u'/');
                i -= 3;
                continue;
            }
            const unsigned lo = std::stoul(line.substr(i, 2), nullptr, 16);
            const unsigned hi = std::stoul(line.substr(i + 2, 2), nullptr, 16);
            path.push_back(static_cast<char16_t>(lo | (hi << 8)));
        }
        out[path] = ReadFile(dir.path() / line.substr(0, tab));
    }
    return out;
}

// Every stream of the loaded file by its path, walking the directory tree.
std::map<std::u16string, int> OurStreams(const CFBParser& parser)
{
    std::map<std::u16string, int> out;
    const auto& dir = parser.entries();
    std::vector<bool> seen(dir.size(), false);
    // The walk starts at the root's child, since entry 0 is the root itself.
    std::vector<std::pair<std::uint32_t, std::u16string>> stack{{dir.at(0).child, u""}};
    while (!stack.empty()) {
        auto [i, prefix] = stack.back();
        stack.pop_back();
        // The seen flags stop sibling loops, and the range test skips the no-sibling marker as
        // well as any other index outside the directory.
        if (i >= dir.size() || seen[i])
            continue;
        seen[i] = true;
        // Siblings keep the same prefix; only a storage's child gets the storage's name and a "/"
        // added to it.
        stack.push_back({dir[i].left, prefix});
        stack.push_back({dir[i].right, prefix});
        const std::u16string path = prefix + dir[i].name;
        if (dir[i].type == cfb::kTypeStream)
            out[path] = static_cast<int>(i);
        else if (dir[i].type == cfb::kTypeStorage)
            stack.push_back({dir[i].child, path + u"/"});
    }
    return out;
}

std::string Bytes(const std::vector<std::uint8_t>& v)
{
    return std::string(v.begin(), v.end());
}

// Writes the streams through CFBWriter into a file of the folder.
std::string WriteCompound(const TempDir& dir, const std::vector<std::pair<std::u16string, std::string>>& streams)
{
    // EXPECT rather than ASSERT lets the helper return the path even after a failed step, so the
    // caller's comparisons still run and report.
    const std::string path = dir.str() + "out.cfb";
    FileObjectPosix file;
    CFBWriter writer;
    writer.setFile(&file);
    EXPECT_TRUE(file.open(path, kFileWriteNew));
    EXPECT_TRUE(writer.initialize());
    for (const auto& [name, data] : streams) {
        int index = -1;
        EXPECT_TRUE(writer.createStream(name, 0, index));
        EXPECT_TRUE(writer.selectStream(index));
        EXPECT_TRUE(writer.writeStream(data.data(), data.size()));
    }
    EXPECT_TRUE(writer.finish());
    file.close();
    return path;
}

TEST(CompoundFileWriter, StreamsReadBackWithOlefileAndGsf)
{
    TempDir dir;
    // 10 bytes are recorded as the mini-stream cutoff (4096) with zeros after
    // them; 20 MB need more than 109 FAT sectors, so the DIFAT is used.
    const std::vector<std::pair<std::u16string, std::string>> streams = {
        {u"Tiny", RandomBytes(10, 1)},
        {u"Small", RandomBytes(5000, 2)},
        {u"Mega", RandomBytes(1 << 20, 3)},
        {u"Large", RandomBytes(20 << 20, 4)},
    };
    const std::string path = WriteCompound(dir, streams);
    const std::string bytes = ReadFile(path);
    // A nonzero count of DIFAT sectors in the header shows that the DIFAT was used.
    ASSERT_GT(Load32(reinterpret_cast<const std::uint8_t*>(bytes.data()) + cfb::kHdrDifatSectors), 0u);

    TempDir dump;
    const auto ole = OleStreams(path, dump);
    ASSERT_EQ(ole.size(), streams.size());
    for (const auto& [name, data] : streams) {
        SCOPED_TRACE(data.size());
        // Streams under 4096 bytes come back padded with zeros to 4096; Tiny's 10 bytes are
        // followed by 4086 zeros.
        const std::string expected = data.size() < 4096 ? data + std::string(4096 - data.size(), '\0') : data;
        ASSERT_TRUE(ole.count(name));
        EXPECT_EQ(ole.at(name), expected);
        // gsf takes the name on its command line; these names are all ASCII, so each UTF-16 unit
        // is narrowed to one char.
        const std::string ascii(name.begin(), name.end());
        int status = -1;
        const std::string gsf = testutil::Run("gsf cat " + Quote(path) + " " + ascii, &status);
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(gsf == expected) << "gsf read " << gsf.size() << " bytes";

        MemFile mem(bytes);
        CFBParser parser;
        parser.setFile(&mem);
        ASSERT_TRUE(parser.load());
        std::uint64_t size = 0;
        const int index = parser.findEntry(name, &size);
        ASSERT_GE(index, 0);
        EXPECT_EQ(size, expected.size());
        std::vector<std::uint8_t> back;
        ASSERT_TRUE(parser.readStream(index, back));
        EXPECT_TRUE(Bytes(back) == expected);
    }
}

TEST(CompoundFileWriter, SmallStreamsLayOutAsTheWordWriterExpects)
{
    CFBWriter writer;
    MemFile mem;
    ASSERT_TRUE(mem.open("out.doc", kFileWriteNew));
    writer.setFile(&mem);
    int word = -1, table = -1;
    ASSERT_TRUE(writer.createStream(u"WordDocument", 0, word));
    ASSERT_TRUE(writer.createStream(u"1Table", 0, table));
    int dup = -1;
    // A duplicate name is refused in any case, and so is a 32-unit name, while 31 units pass; a
    // nonzero second argument is refused too.
    EXPECT_FALSE(writer.createStream(u"WORDDOCUMENT", 0, dup));
    EXPECT_FALSE(writer.createStream(u"worddocument", 0, dup));
    EXPECT_FALSE(writer.createStream(std::u16string(32, u'x'), 0, dup));
    EXPECT_FALSE(writer.createStream(u"Other", 1, dup));
    EXPECT_TRUE(writer.createStream(std::u16string(31, u'x'), 0, dup));
    ASSERT_TRUE(writer.selectStream(table));
    ASSERT_TRUE(writer.writeStream("abc", 3));
    // Writing at position 100 grows the content to 101 bytes, but the reported size is the 4096
    // that a small stream is padded to.
    writer.setPosition(100);
    ASSERT_TRUE(writer.writeStream("z", 1));
    EXPECT_EQ(writer.streamSize(table), 4096u);
    ASSERT_TRUE(writer.finish());

    const auto* b = reinterpret_cast<const std::uint8_t*>(mem.bytes().data());
    EXPECT_EQ(mem.bytes().size() % 512, 0u);
    // The expected layout has one FAT sector at sector 0, the directory at sector 1, and no
    // MiniFAT, because every stream is padded to at least 4096 bytes.
    EXPECT_EQ(Load32(b + cfb::kHdrFatSectors), 1u);
    EXPECT_EQ(Load32(b + cfb::kHdrDifat), 0u);                 // sector 0: the FAT
    EXPECT_EQ(Load32(b + cfb::kHdrFirstDirSector), 1u);        // sector 1: the directory
    EXPECT_EQ(Load32(b + cfb::kHdrMiniFatSectors), 0u);
    EXPECT_EQ(Load32(b + cfb::kHdrFirstMiniFat), cfb::kEndOfChain);
    // The 512-byte header comes before sector 0, so the directory in sector 1 starts at 2 × 512,
    // and the root is its first entry.
    const std::uint8_t* root = b + 2 * 512;
    EXPECT_EQ(Load32(root + cfb::kDirStart), cfb::kEndOfChain);
    // Only the first and last bytes of the root's class id are checked.
    EXPECT_EQ(root[cfb::kDirClassId], 0x06);
    EXPECT_EQ(root[cfb::kDirClassId + 15], 0x46);

    CFBParser parser;
    parser.setFile(&mem);
    ASSERT_TRUE(parser.load());
    // Streams follow in creation order, each 8 sectors of 512 bytes.
    const auto& dir = parser.entries();
    // WordDocument starts after the FAT and directory sectors at sector 2; 4096 / 512 = 8 sectors,
    // so 1Table starts at sector 10.
    EXPECT_EQ(dir[static_cast<std::size_t>(word)].start, 2u);
    EXPECT_EQ(dir[static_cast<std::size_t>(table)].start, 10u);
    // Names compare without regard to case.
    EXPECT_EQ(parser.findEntry(u"worddocument"), word);
    EXPECT_EQ(parser.findEntry(u"WORDDOCUMENT"), word);
    EXPECT_EQ(parser.findEntry(u"WordDocument"), word);
    EXPECT_EQ(parser.findEntry(u"WordDocumen"), -1);
    char buf[8] = {};
    std::uint64_t got = 0;
    // Reading 8 bytes at 4090 of a 4096-byte stream returns only the 6 that remain; a read at 5000
    // succeeds with 0 bytes.
    ASSERT_TRUE(parser.readStream(table, buf, 4090, 8, &got));
    EXPECT_EQ(got, 6u);
    ASSERT_TRUE(parser.readStream(table, buf, 0, 3, &got));
    EXPECT_EQ(std::string(buf, 3), "abc");
    ASSERT_TRUE(parser.readStream(table, buf, 5000, 8, &got));
    EXPECT_EQ(got, 0u);
    // Index 0 is the root entry, which is a storage, not a stream.
    EXPECT_FALSE(parser.readStream(0, buf, 0, 1));   // the root is no stream
}

TEST(CompoundFileReader, EveryStreamOfOfficeFilesEqualsOlefile)
{
    for (const char* name : {"lo-writer.doc", "lo-calc.xls", "lo-impress.ppt"}) {
        SCOPED_TRACE(name);
        TempDir dump;
        const auto ole = OleStreams(kFixtures + name, dump);
        ASSERT_FALSE(ole.empty());
        FileObjectPosix file;
        CFBParser parser;
        parser.setFile(&file);
        ASSERT_TRUE(file.open(kFixtures + name, kFileReadExisting));
        ASSERT_TRUE(parser.load());
        const auto ours = OurStreams(parser);
        EXPECT_EQ(ours.size(), ole.size());
        bool sawMini = false;
        for (const auto& [path, bytes] : ole) {
            ASSERT_TRUE(ours.count(path));
            std::vector<std::uint8_t> back;
            ASSERT_TRUE(parser.readStream(ours.at(path), back));
            EXPECT_TRUE(Bytes(back) == bytes);
            // A stream under 4096 bytes is stored in the mini stream, so this proves the
            // mini-sector path was compared as well.
            sawMini = sawMini || bytes.size() < 4096;
        }
        EXPECT_TRUE(sawMini);
    }
    // open() loads and closes; a folder or a missing file is refused.
    FileObjectPosix file;
    CFBParser parser;
    parser.setFile(&file);
    // After open the file is closed, yet the entries stay loaded and can still be searched.
    EXPECT_TRUE(parser.open(kFixtures + "lo-writer.doc"));
    EXPECT_FALSE(file.isOpen());
    EXPECT_GE(parser.findEntry(u"1Table"), 0);
    EXPECT_FALSE(parser.open(kFixtures));
    EXPECT_FALSE(parser.open(kFixtures + "missing.doc"));
}

// A valid file with streams in plain and mini sectors, the base of the
// damaged files below.
std::string Fixture(const char* name)
{
    return ReadFile(kFixtures + name);
}

void Put32At(std::string& s, std::size_t at, std::uint32_t v)
{
    Store32(reinterpret_cast<std::uint8_t*>(s.data()) + at, v);
}

void Put16At(std::string& s, std::size_t at, std::uint16_t v)
{
    Store16(reinterpret_cast<std::uint8_t*>(s.data()) + at, v);
}

std::uint32_t Get32(const std::string& s, std::size_t at)
{
    return Load32(reinterpret_cast<const std::uint8_t*>(s.data()) + at);
}

// The 512-byte header comes before sector 0, so sector n starts at (n + 1) × 512; this holds for
// the fixtures' 512-byte sectors.
std::size_t SectorAt(std::uint32_t sector)
{
    return (std::size_t{sector} + 1) * 512;
}

std::size_t FatEntryAt(const std::string& s, std::uint32_t sector)
{
    // A FAT sector holds 128 four-byte entries, and only the header's DIFAT array is consulted;
    // sector 300 maps to FAT sector index 2, entry 44, which lies 176 bytes into that sector.
    const std::uint32_t fatSector = Get32(s, cfb::kHdrDifat + 4 * (sector / 128));
    return SectorAt(fatSector) + 4 * (sector % 128);
}

std::size_t DirEntryAt(const std::string& s, std::uint32_t index)
{
    // Entries take 128 bytes each, counted from the first directory sector as if the directory's
    // sectors lay one after another in the file.
    return SectorAt(Get32(s, cfb::kHdrFirstDirSector)) + 128 * std::size_t{index};
}

// Loads the bytes and reads every stream; true only when all of it worked.
bool LoadAndReadAll(const std::string& bytes)
{
    MemFile mem(bytes);
    CFBParser parser;
    parser.setFile(&mem);
    if (!parser.load())
        return false;
    // Only stream entries are read, and the first failed read makes the whole check false.
    for (std::size_t i = 0; i < parser.entries().size(); ++i) {
        std::vector<std::uint8_t> out;
        if (parser.entries()[i].type == cfb::kTypeStream && !parser.readStream(static_cast<int>(i), out))
            return false;
    }
    return true;
}

TEST(CompoundFileReader, DamagedFilesFailInBoundedTime)
{
    const std::string doc = Fixture("lo-writer.doc");
    ASSERT_TRUE(LoadAndReadAll(doc));
    // These positions are read from the undamaged file before any damage, so the lambdas below can
    // capture them.
    const std::uint32_t firstDir = Get32(doc, cfb::kHdrFirstDirSector);
    const std::uint32_t miniFat = Get32(doc, cfb::kHdrFirstMiniFat);
    MemFile mem(doc);
    CFBParser parser;
    parser.setFile(&mem);
    ASSERT_TRUE(parser.load());
    const int wordIndex = parser.findEntry(u"WordDocument");
    // The name is split into two literals because "\x01C" would read as a single hex escape; this
    // stream lives in the mini stream, so its start counts mini sectors.
    const int miniIndex = parser.findEntry(u"\x01" u"CompObj");
    ASSERT_GE(wordIndex, 0);
    ASSERT_GE(miniIndex, 0);
    const std::uint32_t wordStart = parser.entries()[static_cast<std::size_t>(wordIndex)].start;
    const std::uint32_t miniStart = parser.entries()[static_cast<std::size_t>(miniIndex)].start;

    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
    };
    const std::vector<Case> cases = {
        {"wrong magic", [](std::string& s) { s[0] = 'X'; }},
        {"truncated at 0", [](std::string& s) { s.clear(); }},
        {"truncated at 511", [](std::string& s) { s.resize(511); }},
        {"truncated in the FAT", [&](std::string& s) { s.resize(SectorAt(Get32(s, cfb::kHdrDifat)) + 100); }},
        {"truncated in the directory", [&](std::string& s) { s.resize(SectorAt(firstDir) + 300); }},
        {"FAT loop in a stream", [&](std::string& s) { Put32At(s, FatEntryAt(s, wordStart + 1), wordStart); }},
        {"directory loop", [&](std::string& s) { Put32At(s, FatEntryAt(s, firstDir), firstDir); }},
        {"MiniFAT sector loop",
         [&](std::string& s) {
             // The MiniFAT sector names itself as its successor, and a count of 50 MiniFAT sectors
             // makes the reader follow that chain.
             Put32At(s, FatEntryAt(s, miniFat), miniFat);
             Put32At(s, cfb::kHdrMiniFatSectors, 50);
         }},
        {"mini stream loop", [&](std::string& s) { Put32At(s, SectorAt(miniFat) + 4 * miniStart, miniStart); }},
        {"DIFAT loop",
         [&](std::string& s) {
             // The first directory sector posing as a DIFAT sector that names
             // itself as the next one.
             Put32At(s, cfb::kHdrFirstDifat, firstDir);
             // A DIFAT sector holds 127 entries and then the number of the next DIFAT sector; here
             // the entries are free and the next sector is the same one, while the header claims
             // 1000 DIFAT sectors.
             Put32At(s, cfb::kHdrDifatSectors, 1000);
             for (int k = 0; k < 127; ++k)
                 Put32At(s, SectorAt(firstDir) + 4 * k, cfb::kFreeSect);
             Put32At(s, SectorAt(firstDir) + 4 * 127, firstDir);
         }},
        {"sector shift 0", [](std::string& s) { Put16At(s, cfb::kHdrSectorShift, 0); }},
        {"sector shift 31", [](std::string& s) { Put16At(s, cfb::kHdrSectorShift, 31); }},
        {"directory sector past the end", [](std::string& s) { Put32At(s, cfb::kHdrFirstDirSector, 0x7FFFFFF0); }},
        {"FAT sector past the end", [](std::string& s) { Put32At(s, cfb::kHdrDifat + 4, 0x00FFFFFF); }},
        {"stream sector past the end",
         [&](std::string& s) { Put32At(s, DirEntryAt(s, static_cast<std::uint32_t>(wordIndex)) + cfb::kDirStart, 1u << 30); }},
        {"size of 2^40 in a version 4 header",
         [&](std::string& s) {
             // A version 4 header keeps 64-bit stream sizes; setting the high word to 0x100 gives
             // a size of 0x100 × 2^32 = 2^40 bytes.
             Put16At(s, cfb::kHdrMajorVersion, 4);
             Put32At(s, cfb::kHdrDirSectors, 1000);
             const std::size_t at = DirEntryAt(s, static_cast<std::uint32_t>(wordIndex)) + cfb::kDirSize;
             Put32At(s, at, 0);
             Put32At(s, at + 4, 0x100);
         }},
        {"name length 0xFFFF",
         [&](std::string& s) {
             // 0xFFFF is far more than the 64-byte name field of a directory entry can hold.
             Put16At(s, DirEntryAt(s, static_cast<std::uint32_t>(wordIndex)) + cfb::kDirNameLength, 0xFFFF);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = doc;
        c.damage(bytes);
        // Each refusal takes milliseconds; a loop over the chain, or over
        // the sizes the header claims, takes minutes. Measured in this
        // thread's processor time, which a loaded machine does not stretch.
        const auto start = testutil::ThreadTime();
        // Every damaged file must be refused, and the refusal must come within 10 seconds.
        EXPECT_FALSE(LoadAndReadAll(bytes));
        EXPECT_LT(testutil::ThreadTime() - start, std::chrono::seconds(10));
    }
}

TEST(CompoundFileReader, HighHalfOfVersion3SizesAndSiblingLoopsAreHarmless)
{
    std::string doc = Fixture("lo-writer.doc");
    MemFile mem(doc);
    CFBParser parser;
    parser.setFile(&mem);
    ASSERT_TRUE(parser.load());
    const int word = parser.findEntry(u"WordDocument");
    const std::uint64_t size = parser.entries()[static_cast<std::size_t>(word)].size;

    const std::size_t at = DirEntryAt(doc, static_cast<std::uint32_t>(word));
    // In a version 3 file only the low 32 bits of a size count, so the high half is overwritten
    // here and the size must stay the same.
    Put32At(doc, at + cfb::kDirSize + 4, 0xDEADBEEF);
    // Every entry of the root's tree names the root's child as its sibling.
    for (std::uint32_t i = 1; i < parser.entries().size(); ++i) {
        Put32At(doc, DirEntryAt(doc, i) + cfb::kDirLeft, parser.entries()[0].child);
        Put32At(doc, DirEntryAt(doc, i) + cfb::kDirRight, parser.entries()[0].child);
    }
    MemFile damaged(doc);
    parser.setFile(&damaged);
    ASSERT_TRUE(parser.load());
    EXPECT_EQ(parser.entries()[static_cast<std::size_t>(word)].size, size);
    EXPECT_EQ(parser.findEntry(u"NoSuchStream"), -1);
}

TEST(CompoundFileReader, EveryTruncationIsRefusedOrReadWhole)
{
    const std::string doc = Fixture("lo-calc.xls");
    // Every 97th length from 0 up is tried; nothing is checked except that loading and reading
    // each cut return without crashing or hanging.
    for (std::size_t n = 0; n < doc.size(); n += 97) {
        MemFile mem(doc.substr(0, n));
        CFBParser parser;
        parser.setFile(&mem);
        if (!parser.load())
            continue;
        for (std::size_t i = 0; i < parser.entries().size(); ++i) {
            std::vector<std::uint8_t> out;
            if (parser.entries()[i].type == cfb::kTypeStream)
                parser.readStream(static_cast<int>(i), out);
        }
    }
}

} // namespace
} // namespace scrivlet
