// OfficeArt records and containers: reading untrusted record lengths and
// counts, absent records, the members a shape takes, the picture store and
// its blips, IMsoArray property data, and the drawing a document starts
// with.
#include "wordlib/cfbparser.h"
#include "wordlib/docdata.h"
#include "wordlib/fileobject.h"
#include "wordlib/jpegdensity.h"
#include "wordlib/officeartcontainers.h"
#include "wordlib/wordwriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>

using namespace scrivlet;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends v little-endian, low byte first, as the record readers expect; for example 0x1234 gives
// 0x34 then 0x12.
void Put16(Bytes& b, std::uint16_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Appends v as four bytes, least significant first; for example 0x12345678 gives 78 56 34 12.
void Put32(Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A record: header (version, instance, type), the given length (the body's
// own length unless stated), the body.
Bytes Rec(unsigned ver, unsigned instance, std::uint16_t type, const Bytes& body, std::int64_t len = -1)
{
    Bytes b;
    // The first header word packs the version into its low 4 bits and the instance above them;
    // version 0xF with instance 2 gives 0x002F.
    Put16(b, static_cast<std::uint16_t>(ver | (instance << 4)));
    Put16(b, type);
    // A negative len takes the body's real size; an explicit len lets a case declare a length the
    // body does not match, which is how the read cases overrun their input or wrap the 32-bit sum.
    Put32(b, len < 0 ? static_cast<std::uint32_t>(body.size()) : static_cast<std::uint32_t>(len));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// Joins the parts in the order given, so record bodies can be built from fixed pieces and nested
// records.
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes Zeros(std::size_t n)
{
    return Bytes(n, 0);
}

// Serializes one record into a fresh vector. Because the stream starts at offset 0, its final
// offset must equal the vector's size; round-trip tests compare the result with the bytes they
// read.
Bytes Write(RecordBase& r)
{
    Bytes out;
    VectorSink sink(out);
    StreamOut o(sink, 0);
    EXPECT_TRUE(r.write(o));
    EXPECT_EQ(o.offset(), out.size());
    return out;
}

// One read case: a factory for the record class under test, its input, whether read must succeed,
// and how many bytes a successful read should consume.
struct ReadCase {
    const char* name;
    std::function<RecordBase*()> make;
    Bytes bytes;
    bool ok;
    // Checked only when ok is true; 0 means the record was found absent and the reader did not
    // move.
    std::size_t consumed;
};

TEST(OfficeArtRead, LengthsAndCountsAreCheckedAgainstTheParent)
{
    // An FSP header with instance 75 and an 8-byte body, so 8 header bytes plus 8 body bytes make
    // the 16 consumed in the first case.
    const Bytes fsp = Rec(2, 75, kRtFSP, Cat({Zeros(8)}));
    // Worked sizes: the longer FSP body gives 8 + 12 = 20 consumed and leaves the trailing 4 zeros
    // unread; the FDGG body of 4 + 4 + 8 + 16 = 32 bytes gives 40, where a count of 3 is paired
    // with 16 bytes, two 8-byte pairs; absent records consume 0.
    const std::vector<ReadCase> cases = {
        {"record that fits", [] { return new OfficeArtFSP; }, fsp, true, 16},
        {"recLen past the bytes given", [] { return new OfficeArtFSP; }, Rec(2, 0, kRtFSP, Zeros(8), 9), false, 0},
        // 8 + recLen wraps to 0 in 32 bits.
        {"recLen 0xFFFFFFF8", [] { return new OfficeArtFSP; }, Rec(2, 0, kRtFSP, Zeros(8), 0xFFFFFFF8), false, 0},
        {"body longer than the class reads is skipped", [] { return new OfficeArtFSP; },
         Cat({Rec(2, 0, kRtFSP, Zeros(12)), Zeros(4)}), true, 20},
        {"body shorter than the class reads", [] { return new OfficeArtFSP; }, Rec(2, 0, kRtFSP, Zeros(6)), false, 0},
        {"another type is absent", [] { return new OfficeArtFSP; }, Rec(0, 0, kRtFDG, Zeros(8)), true, 0},
        {"fewer than 8 bytes is absent", [] { return new OfficeArtFSP; }, Zeros(7), true, 0},
        {"recLen 0 reads as an empty body", [] { return new OfficeArtFOPT; }, Rec(3, 0, kRtFOPT, {}), true, 8},
        {"FDGG cidcl beyond its body", [] { return new OfficeArtFDGGBlock; },
         Rec(0, 0, kRtFDGGBlock, Cat({Zeros(4), Bytes{0xFF, 0xFF, 0xFF, 0xFF}, Zeros(8)})), false, 0},
        {"FDGG with two IDCL pairs", [] { return new OfficeArtFDGGBlock; },
         Rec(0, 0, kRtFDGGBlock, Cat({Zeros(4), Bytes{3, 0, 0, 0}, Zeros(8), Zeros(16)})), true, 40},
        {"FOPT count beyond its body", [] { return new OfficeArtFOPT; }, Rec(3, 0xFFF, kRtFOPT, Zeros(12)), false, 0},
        {"colour list beyond its body", [] { return new OfficeArtColorMRUContainer; },
         Rec(0, 0xFFF, kRtColorMRUContainer, Zeros(8)), false, 0},
        {"child running past its parent", [] { return new OfficeArtSpContainer; },
         Rec(0xF, 0, kRtSpContainer, Rec(2, 0, kRtFSP, Zeros(8), 100)), false, 0},
        {"FBSE with an odd cbName", [] { return new OfficeArtFBSE; },
         Rec(2, 5, kRtFBSE, [] { Bytes b = Zeros(36); b[33] = 3; b.resize(39); return b; }()), false, 0},
        {"JPEG blip of instance 0x6E0", [] { return new OfficeArtBlipJPEG; }, Rec(0, 0x6E0, kRtBlipJPEG, Zeros(20)),
         false, 0},
        {"JPEG blip shorter than its prefix", [] { return new OfficeArtBlipJPEG; },
         Rec(0, 0x46B, kRtBlipJPEG, Zeros(20)), false, 0},
        {"group holding a record other than a group or shape", [] { return new OfficeArtSpgrContainer; },
         Rec(0xF, 0, kRtSpgrContainer, Rec(2, 0, kRtFSP, Zeros(8))), false, 0},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh record from its factory, and the unique_ptr frees it when the
        // iteration ends.
        std::unique_ptr<RecordBase> r(c.make());
        ByteReader in(c.bytes);
        EXPECT_EQ(r->read(in), c.ok);
        if (c.ok) {
            // Bytes consumed are the input size minus what the reader still has left.
            EXPECT_EQ(c.bytes.size() - in.left(), c.consumed);
        }
    }
}

TEST(OfficeArtRead, NestedGroupsAreBounded)
{
    // Wrapping an empty group 200 times gives 201 nested containers. Reading must fail on that
    // depth instead of recursing for as long as the input lasts.
    Bytes nested = Rec(0xF, 0, kRtSpgrContainer, {});
    for (int i = 0; i < 200; ++i)
        nested = Rec(0xF, 0, kRtSpgrContainer, nested);
    OfficeArtSpgrContainer group;
    ByteReader in(nested);
    EXPECT_FALSE(group.read(in));
}

TEST(OfficeArtRead, ShapeClientMembersTakeWhateverFollows)
{
    // A shape with only an OfficeArtClientData record holds it in its
    // client-anchor member.
    const Bytes bytes = Rec(0xF, 0, kRtSpContainer,
                            Cat({Rec(2, 0xCA, kRtFSP, Cat({Bytes{0x08, 0x04, 0, 0}, Bytes{0, 0x0A, 0, 0}})),
                                 Rec(0, 0, kRtClientData, Bytes{7, 0, 0, 0})}));
    OfficeArtSpContainer shape;
    ByteReader in(bytes);
    ASSERT_TRUE(shape.read(in));
    // spid is the first four body bytes read little-endian, so 08 04 00 00 gives 0x408.
    EXPECT_EQ(shape.shape.spid, 0x408u);
    EXPECT_EQ(shape.shape.recInstance(), 0xCA);
    // The ClientData record, the only child after the FSP, is placed in clientAnchor, and its
    // 4-byte body reads as value 7.
    EXPECT_TRUE(shape.clientAnchor.present());
    EXPECT_EQ(shape.clientAnchor.recType(), kRtClientData);
    EXPECT_EQ(shape.clientAnchor.value, 7u);
    EXPECT_FALSE(shape.clientData.present());
    // Written back as read.
    EXPECT_EQ(Write(shape), bytes);
}

TEST(OfficeArtRead, DrawingEndingAfterItsShapeHasNoReferencesOrSolver)
{
    const Bytes spgr = Rec(0xF, 0, kRtSpgrContainer, Rec(0xF, 0, kRtSpContainer, Rec(2, 0, kRtFSP, Zeros(8))));
    // The drawing holds an FDG, the group container, and then one lone shape container after the
    // group.
    const Bytes bytes = Rec(0xF, 0, kRtDgContainer, Cat({Rec(0, 1, kRtFDG, Zeros(8)), spgr,
                                                          Rec(0xF, 0, kRtSpContainer, Rec(2, 0, kRtFSP, Zeros(8)))}));
    OfficeArtDgContainer dg;
    ByteReader in(bytes);
    ASSERT_TRUE(dg.read(in));
    // The shape after the group fills the drawing's shape member, so nothing is left for more or
    // for the solvers.
    EXPECT_TRUE(dg.shape.present());
    EXPECT_TRUE(dg.more.empty());
    EXPECT_FALSE(dg.solvers.present());
    EXPECT_EQ(dg.groupShape.members.size(), 1u);
    EXPECT_EQ(Write(dg), bytes);
}

TEST(OfficeArtPictureStore, UnknownEntriesAreKeptAndCounted)
{
    // recInstance 2: an FOPT-typed entry is kept with nothing read, so the
    // second entry reads the same header again, as a... FOPT again.
    const Bytes fopt = Rec(3, 0, kRtFOPT, {});
    OfficeArtBStoreContainer store;
    // Instance 2 declares two entries, but the body holds only one FOPT header, and that header
    // has length 0.
    Bytes bytes = Rec(0xF, 2, kRtBStoreContainer, fopt);
    ByteReader in(bytes);
    ASSERT_TRUE(store.read(in));
    ASSERT_EQ(store.entries.size(), 2u);
    EXPECT_EQ(store.entries[0].recType, kRtFOPT);
    EXPECT_EQ(store.entries[1].recType, kRtFOPT);
    // Written: no bytes for the entries, recInstance still 2.
    const Bytes out = Write(store);
    // Only the container header is written, with length 0 and instance 2 kept.
    EXPECT_EQ(out, Rec(0xF, 2, kRtBStoreContainer, {}));

    // Fewer than 8 bytes for an entry fail.
    Bytes shortStore = Rec(0xF, 1, kRtBStoreContainer, Zeros(4));
    // Instance 1 declares one entry, but only 4 body bytes follow.
    ByteReader in2(shortStore);
    EXPECT_FALSE(OfficeArtBStoreContainer().read(in2));
}

TEST(OfficeArtPictureStore, BlipsWriteBackAndUnsupportedTypesAreSkippedNotFatal)
{
    // The data starts with FF D8 and ends with FF D9, the same bytes the document test later
    // checks at the ends of a stored JPEG.
    const Bytes jpegBytes = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3, 0xFF, 0xD9};
    // This is the 36-byte fixed part of the FBSE; the size of the blip that follows is stored at
    // offset 20 below.
    Bytes fixed = Zeros(36);
    fixed[0] = fixed[1] = 5;
    // The JPEG blip body is a 16-byte UID, one 0xFF byte, and then the JPEG. Instance 0x46A is
    // accepted here, whereas 0x6E0 made the read fail in the read cases.
    const Bytes jpegBlip = Rec(0, 0x46A, kRtBlipJPEG, Cat({Zeros(16), Bytes{0xFF}, jpegBytes}));
    // The size stored is the whole blip record's size, its 8-byte header included.
    Store32(fixed.data() + 20, static_cast<std::uint32_t>(jpegBlip.size()));
    const Bytes fbse = Rec(2, 5, kRtFBSE, Cat({fixed, jpegBlip}));
    // A type 0xF01A record of 60 zero bytes; extraction below yields no picture for it.
    const Bytes emf = Rec(0, 0x3D4, 0xF01A, Zeros(60));
    // A type 0xF01E record with 17 zero bytes before four data bytes; only those four bytes come
    // out as its picture.
    const Bytes png = Rec(0, 0x6E0, 0xF01E, Cat({Zeros(17), Bytes{0x89, 'P', 'N', 'G'}}));
    // Instance 3 matches the three entries in the body.
    const Bytes storeBytes = Rec(0xF, 3, kRtBStoreContainer, Cat({emf, fbse, png}));

    OfficeArtBStoreContainer store;
    ByteReader in(storeBytes);
    ASSERT_TRUE(store.read(in));
    ASSERT_EQ(store.entries.size(), 3u);
    EXPECT_EQ(Write(store), storeBytes);

    // Picture extraction: the metafile is skipped, the pictures after it
    // are kept.
    std::vector<Bytes> pictures;
    for (const BStoreEntry& e : store.entries) {
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;
        // Entries with no blip, or whose blip gives no picture bytes, are passed over, so the
        // first entry adds nothing.
        if (e.picture() && e.picture()->pictureBytes(data, size))
            pictures.emplace_back(data, data + size);
    }
    EXPECT_EQ(pictures, (std::vector<Bytes>{jpegBytes, Bytes{0x89, 'P', 'N', 'G'}}));
}

TEST(OfficeArtPictureStore, DelayedBlipKeepsItsSizeAndEmptyNameWritesNothing)
{
    // An FBSE whose blip lies in the document stream (foDelay) and has no
    // name: written back byte for byte.
    Bytes fixed = Zeros(36);
    fixed[0] = fixed[1] = 5;
    Store32(fixed.data() + 20, 12345);   // size of the delayed blip
    Store32(fixed.data() + 28, 0x800);   // foDelay
    const Bytes fbse = Rec(2, 5, kRtFBSE, fixed);
    OfficeArtFBSE record;
    ByteReader in(fbse);
    ASSERT_TRUE(record.read(in));
    // The delayed size and offset are written back unchanged even though no blip follows inside
    // the record.
    EXPECT_EQ(Write(record), fbse);
}

// A JPEG blip given a file path writes the file's bytes after its prefix;
// a file that cannot be opened fails the write.
TEST(OfficeArtWrite, JpegBlipFromAFile)
{
    // The fixture path is built from the source-directory macro, so the test does not depend on
    // the working directory.
    const std::string path = TRANCEL_SOURCE_DIR "/wordlib/tests/fixtures/red.jpg";
    std::ifstream in(path, std::ios::binary);
    const Bytes jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Guards against a missing fixture, which would read as an empty vector and make the
    // comparison below meaningless.
    ASSERT_GT(jpeg.size(), 100u);
    OfficeArtBlipJPEG blip;
    // An absent record writes nothing, so the blip has to be marked present before it produces any
    // bytes.
    blip.markPresent();
    blip.setInstance(0x46A);
    blip.rgbUid1.fill(0x11);
    blip.picturePath = path;
    // The expected record's length is the file size plus 17 bytes: the 16 UID bytes of 0x11 and
    // the 0xFF byte. The body's picture comes from picturePath, not from a stored buffer.
    EXPECT_EQ(Write(blip), Rec(0, 0x46A, kRtBlipJPEG, Cat({Bytes(16, 0x11), Bytes{0xFF}, jpeg})));

    // Once the path cannot be opened, the same record's write fails.
    blip.picturePath = path + ".missing";
    Bytes out;
    VectorSink sink(out);
    StreamOut o(sink, 0);
    EXPECT_FALSE(blip.write(o));
}

TEST(OfficeArtWrite, AbsentRecordWritesNothing)
{
    // Three sentinel bytes are already in the vector and the stream is told it starts at offset 3,
    // so any write would move both the offset and the size.
    Bytes out(3, 0xAA);
    VectorSink sink(out);
    StreamOut o(sink, 3);
    // spid is set but the record is never marked present, so it is still absent.
    OfficeArtFSP fsp;
    fsp.spid = 5;
    EXPECT_TRUE(fsp.write(o));
    OfficeArtSpContainer sp;
    EXPECT_TRUE(sp.write(o));
    EXPECT_EQ(o.offset(), 3u);
    EXPECT_EQ(out.size(), 3u);
}

TEST(OfficeArtWrite, MsoArrays)
{
    struct Case {
        const char* name;
        std::function<bool(std::uint8_t*, std::size_t)> write;
        std::size_t size;
        Bytes expected;
    };
    // 70000 (0x11170) does not fit 16 bits; in the 4-byte form only its low bits 0x1170 are kept,
    // written as 70 11. -1 becomes FF FF and 300 becomes 2C 01.
    const std::vector<MsoPoint> three = {{1, 2}, {-1, 300}, {70000, 0}};
    // Every array starts with three 16-bit fields: the element count, the allocated count and the
    // element size. 0xFFF0 gives 4-byte elements, so three points take 6 + 3 * 4 = 18 bytes, and
    // cbElem 2 takes 6 + 2 * 2 = 10.
    const std::vector<Case> cases = {
        {"three points in 4 bytes each", [&](std::uint8_t* b, std::size_t n) { return writeMsoArrayPoints(b, n, three, 0xFFF0); },
         18, Bytes{3, 0, 3, 0, 0xF0, 0xFF, 1, 0, 2, 0, 0xFF, 0xFF, 0x2C, 1, 0x70, 0x11, 0, 0}},
        {"points at full width", [&](std::uint8_t* b, std::size_t n) { return writeMsoArrayPoints(b, n, {{1, 2}}, 8); },
         14, Bytes{1, 0, 1, 0, 8, 0, 1, 0, 0, 0, 2, 0, 0, 0}},
        {"16-bit values packed", [](std::uint8_t* b, std::size_t n) { return writeMsoArray16(b, n, {0x4000, 0x8000}, 0xFFF0); },
         14, Bytes{2, 0, 2, 0, 0xF0, 0xFF, 0, 0x40, 0, 0, 0, 0x80, 0, 0}},
        {"segment infos of 2 bytes", [](std::uint8_t* b, std::size_t n) { return writeMsoArray16(b, n, {0x4000, 0x8000}, 2); },
         10, Bytes{2, 0, 2, 0, 2, 0, 0, 0x40, 0, 0x80}},
        {"32-bit values packed", [](std::uint8_t* b, std::size_t n) { return writeMsoArray32(b, n, {0x12345678}, 0xFFF0); },
         10, Bytes{1, 0, 1, 0, 0xF0, 0xFF, 0x78, 0x56, 0, 0}},
        {"dash lengths of 4 bytes", [](std::uint8_t* b, std::size_t n) { return writeMsoArray32(b, n, {3, 1}, 4); },
         14, Bytes{2, 0, 2, 0, 4, 0, 3, 0, 0, 0, 1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filling the buffer with 0xEE shows that the writer covers exactly size bytes.
        Bytes buf(c.size, 0xEE);
        ASSERT_TRUE(c.write(buf.data(), buf.size()));
        EXPECT_EQ(buf, c.expected);
        // One byte less does not fit.
        Bytes small(c.size - 1, 0xEE);
        // A buffer one byte short must fail and leave every byte untouched.
        EXPECT_FALSE(c.write(small.data(), small.size()));
        EXPECT_EQ(small, Bytes(c.size - 1, 0xEE));
    }
    // The size helper agrees with the first case's 18 bytes.
    EXPECT_EQ(MsoArraySize(3, 0xFFF0), 18u);
}

TEST(OfficeArtDrawing, ShapeIdsStartAt1032)
{
    DocData doc;
    // Sets up one drawing whose group shape takes spid 1031, so the text boxes are numbered from
    // 1032.
    doc.initDrawingGroup();
    std::vector<std::uint32_t> ids;
    std::vector<std::uint32_t> seen;
    for (int i = 0; i < 3; ++i) {
        std::uint32_t id = 0;
        // addTextBoxShape hands the new spid to the callback that fills the shape and also returns
        // it through id; the callback must mark the shape present, or it would not be written.
        ASSERT_TRUE(doc.addTextBoxShape(id, [&](OfficeArtSpContainer& s, std::uint32_t spid) {
            seen.push_back(spid);
            s.shape.markPresent();
            s.shape.spid = spid;
        }));
        ids.push_back(id);
    }
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{1032, 1033, 1034}));
    EXPECT_EQ(seen, ids);
    const OfficeArtDgContainer& dg = doc.officeArt.drawings.at(0).container;
    // spidCur holds the last spid given out, which is 1034 after three shapes.
    EXPECT_EQ(dg.drawing.spidCur, 1034u);
    EXPECT_EQ(dg.drawing.recInstance(), 1);
    // The group's own shape plus the three text boxes make 4 members.
    EXPECT_EQ(dg.groupShape.members.size(), 4u);
    const OfficeArtFDGGBlock& fdgg = doc.officeArt.group.fdgg;
    // The drawing-group counters cover the same 4 shapes, all in its single cluster.
    EXPECT_EQ(fdgg.spidMax, 4096u);
    EXPECT_EQ(fdgg.cspSaved, 4u);
    ASSERT_EQ(fdgg.idcls.size(), 1u);
    EXPECT_EQ(fdgg.idcls[0].cspidCur, 4u);

    // The drawing data written and read back holds the same shapes.
    Bytes bytes;
    VectorSink sink(bytes);
    StreamOut out(sink, 0);
    // A write and read round trip must keep the shapes, their spids and the cluster table.
    ASSERT_TRUE(writeOfficeArtContent(doc.officeArt, out));
    OfficeArtContent back;
    ASSERT_TRUE(readOfficeArtContent(ByteReader(bytes), back));
    ASSERT_EQ(back.drawings.size(), 1u);
    const auto& members = back.drawings[0].container.groupShape.members;
    ASSERT_EQ(members.size(), 4u);
    // The first member read back is the group's own shape, at 1031.
    EXPECT_EQ(members[0].shape()->shape.spid, 1031u);
    EXPECT_EQ(members[0].shape()->shape.flags, 5u);
    EXPECT_EQ(members[3].shape()->shape.spid, 1034u);
    EXPECT_EQ(back.group.fdgg.idcls, fdgg.idcls);
}

TEST(OfficeArtScan, PictureRecordsOfAStream)
{
    const Bytes blip = Rec(0, 0x6E0, 0xF01E, Cat({Zeros(17), Bytes{1, 2, 3}}));
    // Builds a read callback over s that refuses any range past its end. at is compared first, so
    // s.size() - at cannot underflow and at + n is never summed unchecked.
    auto reader = [](const Bytes& s) {
        // The callback captures the stream by reference, so the stream must outlive every scan it
        // is passed to.
        return [&s](std::uint8_t* buf, std::uint64_t at, std::size_t n) {
            if (at > s.size() || n > s.size() - at)
                return false;
            std::copy(s.begin() + static_cast<std::ptrdiff_t>(at), s.begin() + static_cast<std::ptrdiff_t>(at + n), buf);
            return true;
        };
    };
    struct Case {
        const char* name;
        Bytes stream;
        bool descend;
        std::size_t entries;
    };
    // With descend set the scan steps into containers and skips FOPT records; without it, an FOPT
    // ends the scan. A first record with a type below 0xF000 yields nothing.
    const std::vector<Case> cases = {
        {"first record below 0xF000", Cat({Rec(0, 0, 0x0100, Zeros(4)), blip}), true, 0},
        {"FOPT skipped when descending", Cat({Rec(3, 0, kRtFOPT, Zeros(6)), blip}), true, 1},
        {"container stepped into", Rec(0xF, 1, kRtBStoreContainer, Cat({blip, blip})), true, 2},
        {"FOPT ends the scan without descending", Cat({Rec(3, 0, kRtFOPT, Zeros(6)), blip}), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<Bytes>> buffers;
        std::vector<BStoreEntry> found;
        EXPECT_TRUE(scanPictureRecords(0, c.stream.size(), nullptr, buffers, found, reader(c.stream), c.descend));
        EXPECT_EQ(found.size(), c.entries);
    }
    // A blip whose length runs past the stream fails before any buffer is
    // made for it.
    const Bytes huge = Rec(0, 0x6E0, 0xF01E, Zeros(4), 0x7FFFFFF0);
    std::vector<std::unique_ptr<Bytes>> buffers;
    std::vector<BStoreEntry> found;
    EXPECT_FALSE(scanPictureRecords(0, huge.size(), nullptr, buffers, found, reader(huge), true));
    // No buffer may be allocated for a length the stream cannot hold.
    EXPECT_TRUE(buffers.empty());
}

// The drawing data of a document LibreOffice saved with a text box and a
// floating JPEG picture reads and writes back byte for byte; the picture
// store's entry finds its JPEG in the document stream.
TEST(OfficeArtDocument, LibreOfficeDrawingRoundTrips)
{
    FileObjectPosix file;
    CFBParser cfb;
    cfb.setFile(&file);
    ASSERT_TRUE(file.open(TRANCEL_SOURCE_DIR "/wordlib/tests/fixtures/lo-drawing.doc", kFileReadExisting));
    ASSERT_TRUE(cfb.load());
    Bytes word;
    Bytes table;
    ASSERT_TRUE(cfb.readStream(cfb.findEntry(u"WordDocument"), word));
    ASSERT_TRUE(cfb.readStream(cfb.findEntry(u"1Table"), table));
    // Reads FIB pair number `pair`: two 32-bit values, 8 bytes per pair, starting at offset 154 of
    // the WordDocument stream.
    auto pairOf = [&word](std::size_t pair, std::uint32_t& fc, std::uint32_t& lcb) {
        fc = Load32(word.data() + 154 + 8 * pair);
        lcb = Load32(word.data() + 154 + 8 * pair + 4);
    };
    std::uint32_t fc = 0;
    std::uint32_t lcb = 0;
    pairOf(kFibDggInfo, fc, lcb);
    ASSERT_GT(lcb, 0u);
    // fc and lcb are summed in 64 bits, so a large pair cannot wrap past the table check.
    ASSERT_LE(std::uint64_t{fc} + lcb, table.size());
    const Bytes dgg(table.begin() + fc, table.begin() + fc + lcb);

    OfficeArtContent content;
    ASSERT_TRUE(readOfficeArtContent(ByteReader(dgg), content));
    Bytes back;
    VectorSink sink(back);
    StreamOut out(sink, 0);
    ASSERT_TRUE(writeOfficeArtContent(content, out));
    // The rewritten drawing data must equal the table's bytes exactly.
    EXPECT_EQ(back, dgg);

    // A text box (a client text box record) and a picture frame whose
    // picture is a JPEG of the picture store.
    ASSERT_FALSE(content.drawings.empty());
    int textBoxes = 0;
    int pictures = 0;
    // std::function lets the lambda call itself for nested groups.
    std::function<void(const std::vector<ShapeRef>&)> walk = [&](const std::vector<ShapeRef>& refs) {
        for (const ShapeRef& r : refs) {
            if (r.group())
                walk(r.group()->members);
            else if (r.shape()) {
                // A shape is counted as a text box when its client textbox record is present with
                // type 0xF00D.
                textBoxes += r.shape()->clientTextbox.present() && r.shape()->clientTextbox.recType() == 0xF00D;
                // A shape is counted as a picture when its property table holds property 0x0104.
                pictures += r.shape()->opt.find(0x0104) != nullptr;
            }
        }
    };
    for (const OfficeArtDrawing& d : content.drawings)
        walk(d.container.groupShape.members);
    EXPECT_EQ(textBoxes, 1);
    EXPECT_EQ(pictures, 1);
    const auto& store = content.group.blipStore.entries;
    ASSERT_EQ(store.size(), 1u);
    ASSERT_EQ(store[0].recType, kRtFBSE);
    const OfficeArtFBSE& fbse = store[0].fbse;
    EXPECT_EQ(fbse.btWin32(), 5);
    const OfficeArtBlip* blip = store[0].picture();
    OfficeArtBlip delayed;
    // An entry with no blip of its own has it in the WordDocument stream at foDelay, size bytes
    // long; the bound check keeps that slice inside the stream.
    if (!blip) {
        ASSERT_LE(std::uint64_t{fbse.foDelay()} + fbse.size(), word.size());
        ByteReader at(word.data() + fbse.foDelay(), fbse.size());
        ASSERT_TRUE(delayed.read(at));
        blip = &delayed;
    }
    const std::uint8_t* jpeg = nullptr;
    std::size_t size = 0;
    ASSERT_TRUE(blip->pictureBytes(jpeg, size));
    ASSERT_GT(size, 4u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    EXPECT_EQ(jpeg[size - 2], 0xFF);
    EXPECT_EQ(jpeg[size - 1], 0xD9);

    // The shape anchors too.
    pairOf(kFibPlcSpaMom, fc, lcb);
    ASSERT_GT(lcb, 0u);
    Plc<Fspa> spa;
    ASSERT_TRUE(readPlcSpa(ByteReader(table.data() + fc, lcb), spa));
    // Two anchors, as many as the text boxes and pictures counted above.
    EXPECT_EQ(spa.items.size(), 2u);
    Bytes spaBack;
    VectorSink spaSink(spaBack);
    StreamOut spaOut(spaSink, 0);
    ASSERT_TRUE(writePlcSpa(spa, spaOut));
    EXPECT_EQ(spaBack, Bytes(table.begin() + fc, table.begin() + fc + lcb));
}

} // namespace

namespace {

// A JPEG's markers up to its scan: start, the given segments, a frame header
// of `w` x `h` pixels with three components of the given ids, a scan.
Bytes JpegWith(const Bytes& segments, std::uint16_t w, std::uint16_t h, const char ids[3] = "\1\2\3")
{
    // Every JPEG built here starts with FF D8, and the given segments follow it directly.
    Bytes b = {0xFF, 0xD8};
    b.insert(b.end(), segments.begin(), segments.end());
    // The frame length 17 covers the 2 length bytes, precision, 4 size bytes, the component count
    // and three 3-byte components: 2 + 1 + 4 + 1 + 9 = 17. Height comes before width, each
    // big-endian.
    const Bytes sof = {0xFF, 0xC0, 0x00, 17, 8, static_cast<std::uint8_t>(h >> 8), static_cast<std::uint8_t>(h),
                       static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w), 3,
                       static_cast<std::uint8_t>(ids[0]), 0x11, 0, static_cast<std::uint8_t>(ids[1]), 0x11, 0,
                       static_cast<std::uint8_t>(ids[2]), 0x11, 0};
    b.insert(b.end(), sof.begin(), sof.end());
    // A scan header of length 2 with two data bytes, then the end marker. The frame and scan make
    // 27 bytes, so the last 20 bytes the density test compares lie inside them.
    const Bytes sos = {0xFF, 0xDA, 0x00, 0x02, 0x12, 0x34, 0xFF, 0xD9};
    b.insert(b.end(), sos.begin(), sos.end());
    return b;
}

// A JFIF header with unit 0 and both densities 1, so it states only an aspect ratio.
const Bytes kJfifAspect = {0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
// The two Adobe segments differ only in their last byte: 0 in the one the tests treat as RGB, 1 in
// the one they treat as YCbCr.
const Bytes kAdobeRgb = {0xFF, 0xEE, 0x00, 0x0E, 'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 0};
const Bytes kAdobeYcc = {0xFF, 0xEE, 0x00, 0x0E, 'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 1};

// The unit and the two densities of the JFIF header that starts at 2.
std::array<int, 3> Density(const Bytes& b)
{
    // Returns -1 three times when no APP0 marker sits right after the start marker. Offsets count
    // from the file's start, so the unit is at 13 and the big-endian densities are at 14 and 16.
    if (b.size() < 18 || b[2] != 0xFF || b[3] != 0xE0)
        return {-1, -1, -1};
    return {b[13], b[14] << 8 | b[15], b[16] << 8 | b[17]};
}

} // namespace

// Pixels over the size of the picture's place: the density that readers
// divide the pixels by, in the unit whose whole numbers come nearer.
TEST(JpegDensity, DeclaresThePixelsOverThePlacesSize)
{
    struct Case {
        const char* name;
        Bytes jpeg;
        double widthTwips, heightTwips;
        std::array<int, 3> expected;   // unit, x, y
        std::size_t growth;
    };
    // Trace of the first case: 250 points is 3.47 inches, and 300 / 3.47 rounds to 86; 130 points
    // is 1.81 inches, and 200 / 1.81 rounds to 111. Growth 18 is an added 18-byte JFIF segment. In
    // the tiny place, x exceeds 16 bits and is held at 65535, while y is 100 pixels over 2.54 cm,
    // which is 39 per cm.
    const Case cases[] = {
        {"JFIF aspect only, rewritten", JpegWith(kJfifAspect, 300, 200), 250 * 20.0, 130 * 20.0, {1, 86, 111}, 0},
        {"no JFIF, added", JpegWith({}, 64, 48), 192 * 20.0, 144 * 20.0, {1, 24, 24}, 18},
        {"Adobe YCbCr, added", JpegWith(kAdobeYcc, 64, 48), 1440, 1440, {1, 64, 48}, 18},
        // 100 pixels over 10/7 and 1 cm: 70 and 100 per cm, 177.8 and 254 per inch.
        {"per centimetre nearer", JpegWith({}, 100, 100), 1440 / 2.54 * 10 / 7.0, 1440 / 2.54, {2, 70, 100}, 18},
        {"a tiny place: the largest density", JpegWith({}, 60000, 100), 1, 1440, {2, 65535, 39}, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = c.jpeg;
        EXPECT_TRUE(SetJpegDensity(b, c.widthTwips, c.heightTwips));
        // Rewriting an existing JFIF keeps the size; adding one grows the file by exactly 18
        // bytes.
        EXPECT_EQ(b.size(), c.jpeg.size() + c.growth);
        EXPECT_EQ(Density(b), c.expected);
        // Everything after the header is as it was.
        EXPECT_TRUE(std::equal(b.end() - 20, b.end(), c.jpeg.end() - 20));
    }
}

// Bytes that are no JPEG, a damaged one, no size, and RGB samples that a
// JFIF header would turn into YCbCr stay as they are.
TEST(JpegDensity, LeavesWhatItCannotMark)
{
    Bytes truncated = JpegWith({}, 64, 48);
    // Cut to 12 bytes, the JPEG ends before its frame header.
    truncated.resize(12);
    Bytes badLength = JpegWith(kJfifAspect, 64, 48);
    // Byte 5 is the low length byte of the JFIF segment, so its length becomes 0xF0, which runs
    // past the end of the file.
    badLength[5] = 0xF0;
    struct Case {
        const char* name;
        Bytes jpeg;
        double widthTwips, heightTwips;
    };
    const Case cases[] = {
        {"empty", {}, 1440, 1440},
        {"a PNG", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, 1440, 1440},
        {"cut before its frame header", truncated, 1440, 1440},
        {"a segment longer than the file", badLength, 1440, 1440},
        {"no frame header before the scan", Bytes{0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02, 0xFF, 0xD9}, 1440, 1440},
        {"no width", JpegWith({}, 64, 48), 0, 1440},
        {"not a number", JpegWith({}, 64, 48), 1440, std::nan("")},
        {"Adobe RGB", JpegWith(kAdobeRgb, 64, 48), 1440, 1440},
        {"RGB component ids", JpegWith({}, 64, 48, "RGB"), 1440, 1440},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = c.jpeg;
        EXPECT_FALSE(SetJpegDensity(b, c.widthTwips, c.heightTwips));
        // A refused JPEG must be left byte for byte as it was given.
        EXPECT_EQ(b, c.jpeg);
    }
}
