// The SWF reader and rewriter against python3-yaswfp: embedding a document
// into the viewer template (plain and compressed), resizing the stage, tag
// headers, and damaged files.
#include "app/filetools/swffile.h"
#include "app/filetools/swfwriter.h"
#include "app/filetools/zlibutil.h"
#include "engine/layout/utf8.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <algorithm>

namespace {

namespace fs = std::filesystem;

std::wstring W(const fs::path& p)
{
    return utf8::ToWide(p.string());
}

// What yaswfp reads, one line a fact (see swfinfo.py); empty when it fails.
std::string Yaswfp(const fs::path& file)
{
    int status = -1;
    const std::string out = testutil::Run("/usr/bin/python3 " TRANCEL_SOURCE_DIR
                                          "/app/filetools/tests/swfinfo.py " +
                                              testutil::Quote(file.string()),
                                          &status);
    return status == 0 ? out : std::string();
}

std::string Sha1Hex(const std::string& data)
{
    unsigned char d[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(data.data()), data.size(), d);
    std::string hex;
    char b[3];
    for (unsigned char c : d) {
        std::snprintf(b, sizeof b, "%02x", c);
        hex += b;
    }
    return hex;
}

class Swf : public ::testing::Test {
protected:
    // A copy of a template in the scratch folder.
    fs::path Template(const char* name)
    {
        const fs::path p = tmp_.path() / name;
        fs::copy_file(fixtures::Path(name), p);
        return p;
    }
    testutil::TempDir tmp_;
};

// The document lands in the DefineBinaryData tag with id 47 (now with a long
// header), the tag with id 48 and every other tag stay as they were, and the
// file stays plain or compressed with the right length.
TEST_F(Swf, EmbedsTheDocumentInPlainAndCompressedTemplates)
{
    std::string document = "FWS";
    for (int i = 0; i < 3000; ++i)
        document += static_cast<char>(i * 7);
    testutil::WriteFile(tmp_.path() / "doc.swf", document);
    const std::string otherSha = Sha1Hex(std::string("\x30\0\0\0\0\0other", 11));
    const std::string newSha = Sha1Hex(std::string("\x2f\0\0\0\0\0", 6) + document);

    for (const char* name : {"template_fws.swf", "template_cws.swf"}) {
        SCOPED_TRACE(name);
        const fs::path swf = Template(name);
        ASSERT_TRUE(SWFEmbedBinaryData(W(tmp_.path() / "doc.swf").c_str(), W(swf).c_str()));
        const std::string info = Yaswfp(swf);
        ASSERT_FALSE(info.empty());
        const bool compressed = name == std::string("template_cws.swf");
        EXPECT_NE(info.find(compressed ? "signature CWS" : "signature FWS"), std::string::npos);
        EXPECT_TRUE(SWFFile(W(swf)).ok());
        // The uncompressed length: 8 + RECT 9 + 4 + tags.
        const std::size_t length = 8 + 9 + 4 + (2 + 3) + (6 + 10) + (2 + 11) +
                                   (6 + 6 + document.size()) + 2 + 2;
        EXPECT_NE(info.find("length " + std::to_string(length) + "\n"), std::string::npos) << info;
        if (!compressed) {
            EXPECT_EQ(fs::file_size(swf), length);
        }
        EXPECT_NE(info.find("frame 0 11000 0 8000\n"), std::string::npos) << info;
        EXPECT_NE(info.find("tag DefineBinaryData 11 300000000000 " + otherSha), std::string::npos)
            << info;
        EXPECT_NE(info.find("tag DefineBinaryData " + std::to_string(6 + document.size()) +
                            " 2f0000000000 " + newSha),
                  std::string::npos)
            << info;
        EXPECT_NE(info.find("tag SetBackgroundColor\ntag DefineBits 10 "), std::string::npos) << info;
        EXPECT_NE(info.find("tag ShowFrame"), std::string::npos) << info;
    }
}

// A DefineBits tag is written with the six-byte header even when short.
TEST_F(Swf, WritesLongHeadersWhereNeeded)
{
    const fs::path swf = Template("template_fws.swf");
    const std::string before = testutil::ReadFile(swf);
    ASSERT_TRUE(SWFResizeFrame(W(swf).c_str(), 550, 400));
    const std::string after = testutil::ReadFile(swf);
    // Short header 6 << 6 | 10 became 6 << 6 | 63 followed by the length.
    EXPECT_NE(before.find(std::string("\x8a\x01\x00\x01\x02", 5)), std::string::npos);
    EXPECT_NE(after.find(std::string("\xbf\x01\x0a\x00\x00\x00\x00\x01\x02", 9)), std::string::npos);
    EXPECT_EQ(after.size(), before.size() + 4);
}

TEST_F(Swf, ResizesTheStage)
{
    struct Case {
        int width, height;
        int nbits;
        const char* frame;
    };
    for (const Case& c : {Case{800, 600, 15, "frame 0 16000 0 12000\n"},
                          Case{2000, 1500, 17, "frame 0 40000 0 30000\n"},
                          Case{1, 1, 15, "frame 0 20 0 20\n"}}) {
        SCOPED_TRACE(c.frame);
        for (const char* name : {"template_fws.swf", "template_cws.swf"}) {
            const fs::path swf = tmp_.path() / (std::to_string(c.width) + name);
            fs::copy_file(fixtures::Path(name), swf);
            ASSERT_TRUE(SWFResizeFrame(W(swf).c_str(), c.width, c.height));
            const SWFFile back(W(swf));
            ASSERT_TRUE(back.ok());
            EXPECT_EQ(back.Header().rect.nbits, c.nbits);
            EXPECT_EQ(back.Header().rect.length, (5 + 4 * c.nbits + 7) / 8);
            EXPECT_EQ(back.Header().frameWidth, c.width * 20);
            EXPECT_NE(Yaswfp(swf).find(c.frame), std::string::npos);
        }
    }
    const fs::path swf = Template("template_fws.swf");
    EXPECT_FALSE(SWFResizeFrame(W(swf).c_str(), -5, 100));
    EXPECT_EQ(testutil::ReadFile(swf), testutil::ReadFile(fixtures::Path("template_fws.swf")));
}

// Damaged files are refused and left exactly as they were.
TEST_F(Swf, RefusesDamagedFilesAndLeavesThemUntouched)
{
    const std::string fws = testutil::ReadFile(fixtures::Path("template_fws.swf"));
    const std::string cws = testutil::ReadFile(fixtures::Path("template_cws.swf"));
    std::string badLength = cws;
    badLength[4] = static_cast<char>(badLength[4] + 1); // not the inflated length
    std::string hugeTag = fws;
    hugeTag.replace(hugeTag.find(std::string("\x8a\x01", 2)), 2, std::string("\xbf\x01\xff\xff\xff\x7f", 6));
    std::string wideRect = fws;
    wideRect[8] = static_cast<char>(0xF8); // Nbits 31: the RECT runs past the data
    wideRect.resize(14);
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"signature", "ZWS" + fws.substr(3)},
        {"cut header", fws.substr(0, 10)},
        {"cut tag", fws.substr(0, fws.size() - 12)},
        {"cut stream", cws.substr(0, cws.size() - 5)},
        {"length", badLength},
        {"tag length", hugeTag},
        {"rect", wideRect},
    };
    testutil::WriteFile(tmp_.path() / "doc.bin", "document");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(SWFFile::FromBytes(c.bytes).ok());
        const fs::path swf = tmp_.path() / "damaged.swf";
        testutil::WriteFile(swf, c.bytes);
        EXPECT_FALSE(SWFEmbedBinaryData(W(tmp_.path() / "doc.bin").c_str(), W(swf).c_str()));
        EXPECT_FALSE(SWFResizeFrame(W(swf).c_str(), 100, 100));
        EXPECT_EQ(testutil::ReadFile(swf), c.bytes);
    }
    // A missing document, or a template without the tag: nothing written.
    const fs::path swf = Template("template_fws.swf");
    EXPECT_FALSE(SWFEmbedBinaryData(W(tmp_.path() / "none.bin").c_str(), W(swf).c_str()));
    std::string noTag = fws;
    // DefineBinaryData (87 << 6 | 10) with id 47 becomes id 48.
    noTag[noTag.find(std::string("\xca\x15\x2f\x00", 4)) + 2] = 0x30;
    testutil::WriteFile(swf, noTag);
    EXPECT_FALSE(SWFEmbedBinaryData(W(tmp_.path() / "doc.bin").c_str(), W(swf).c_str()));
    EXPECT_EQ(testutil::ReadFile(swf), noTag);
}

// `bytes` bytes of noise that zlib cannot shrink (xorshift from `seed`).
std::string Noise(std::size_t bytes, std::uint32_t seed)
{
    std::string noise(bytes, '\0');
    std::uint32_t x = seed;
    for (char& c : noise) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return noise;
}

// A compressed SWF of about `bytes` bytes whose stage is width x height
// pixels, its DefineBinaryData tag filled with data zlib cannot shrink.
std::string CompressedDocument(std::size_t bytes, int width, int height)
{
    SWFFile doc = SWFFile::FromBytes(testutil::ReadFile(fixtures::Path("template_fws.swf")));
    const std::string noise = Noise(bytes, 2463534242u);
    std::string out;
    if (!doc.ReplaceBinaryData(noise) || !doc.Header().SetFrameSize(width, height))
        return out;
    doc.Header().signature[0] = 'C';
    doc.Serialize(out);
    return out;
}

// Packing the document into the viewer in one pass gives the bytes of the
// two-step route (a copy of the template, the document embedded, the stage
// resized to the document's plus the margins), for plain and compressed
// templates and documents; a document with no SWF header keeps the
// template's stage. A compressed document is stored whole inside the
// compressed viewer and reads back unchanged.
TEST_F(Swf, PacksTheDocumentAsTheTwoStepRouteDoes)
{
    const std::string cws = CompressedDocument(300000, 612, 792);
    ASSERT_EQ(cws.substr(0, 3), "CWS");
    struct Case {
        const char* name;
        std::string document;
        const char* frame; // the viewer's stage as yaswfp reads it
    };
    const Case cases[] = {
        {"compressed document", cws, "frame 0 12640 0 16400\n"},
        {"plain document", testutil::ReadFile(fixtures::Path("template_fws.swf")), "frame 0 11400 0 8560\n"},
        {"not an SWF", "just bytes", "frame 0 11000 0 8000\n"},
    };
    for (const Case& c : cases) {
        for (const char* name : {"template_fws.swf", "template_cws.swf"}) {
            SCOPED_TRACE(std::string(c.name) + " in " + name);
            const fs::path doc = tmp_.path() / "doc.swf";
            testutil::WriteFile(doc, c.document);
            const fs::path twoStep = Template(name);
            ASSERT_TRUE(SWFEmbedBinaryData(W(doc).c_str(), W(twoStep).c_str()));
            SWFHeader stage;
            if (SWFFile::ReadHeader(c.document, stage)) {
                ASSERT_TRUE(SWFResizeFrame(W(twoStep).c_str(), stage.frameWidth / 20 + 20,
                                           stage.frameHeight / 20 + 28));
            }
            const fs::path packed = tmp_.path() / "packed.swf";
            ASSERT_TRUE(SWFPackDocument(W(fixtures::Path(name)).c_str(), W(doc).c_str(), W(packed).c_str(), 20, 28));
            EXPECT_EQ(testutil::ReadFile(packed), testutil::ReadFile(twoStep));

            const std::string info = Yaswfp(packed);
            EXPECT_NE(info.find(c.frame), std::string::npos) << info;
            EXPECT_NE(info.find("tag DefineBinaryData " + std::to_string(6 + c.document.size()) + " 2f0000000000 " +
                                Sha1Hex(std::string("\x2f\0\0\0\0\0", 6) + c.document)),
                      std::string::npos)
                << info;
            fs::remove(twoStep);
        }
    }
    // Stored, the compressed document costs the viewer little more than
    // its own size.
    const fs::path doc = tmp_.path() / "doc.swf";
    testutil::WriteFile(doc, cws);
    const fs::path packed = tmp_.path() / "packed.swf";
    ASSERT_TRUE(SWFPackDocument(W(fixtures::Path("template_cws.swf")).c_str(), W(doc).c_str(), W(packed).c_str(), 20, 28));
    EXPECT_LT(fs::file_size(packed), cws.size() + fs::file_size(fixtures::Path("template_cws.swf")) + 100);
}

// The header of a compressed file is read from its first bytes alone.
TEST_F(Swf, ReadsTheHeaderFromTheFirstBytes)
{
    const std::string cws = CompressedDocument(100000, 640, 480);
    SWFHeader h;
    ASSERT_TRUE(SWFFile::ReadHeader(cws.substr(0, 64), h));
    EXPECT_EQ(std::string(h.signature, 3), "CWS");
    EXPECT_EQ(h.frameWidth, 640 * 20);
    EXPECT_EQ(h.frameHeight, 480 * 20);
    EXPECT_EQ(h.fileLength, SWFFile::FromBytes(cws).Header().fileLength);
    for (const std::string& bad : {std::string(), cws.substr(0, 9), "ZWS" + cws.substr(3), std::string("FWS\x09\0\0\0\0\xf8", 9)}) {
        SWFHeader untouched;
        EXPECT_FALSE(SWFFile::ReadHeader(bad, untouched));
        EXPECT_EQ(untouched.frameWidth, 0);
    }
}

// Packing fails without writing when a file cannot be read or the template
// has no place for the document; an output already there stays as it was.
TEST_F(Swf, PackingFailsWithoutWriting)
{
    const fs::path doc = tmp_.path() / "doc.swf";
    testutil::WriteFile(doc, CompressedDocument(1000, 100, 100));
    std::string noTag = testutil::ReadFile(fixtures::Path("template_fws.swf"));
    noTag[noTag.find(std::string("\xca\x15\x2f\x00", 4)) + 2] = 0x30;
    const fs::path noTagTemplate = tmp_.path() / "notag.swf";
    testutil::WriteFile(noTagTemplate, noTag);
    const fs::path out = tmp_.path() / "out.swf";
    testutil::WriteFile(out, "earlier");
    struct Case {
        const char* name;
        fs::path templ, document;
    };
    for (const Case& c : {Case{"no template", tmp_.path() / "none.swf", doc},
                          Case{"no document", fixtures::Path("template_cws.swf"), tmp_.path() / "none.swf"},
                          Case{"no tag", noTagTemplate, doc},
                          Case{"damaged template", doc.parent_path() / "cut.swf", doc}}) {
        SCOPED_TRACE(c.name);
        testutil::WriteFile(tmp_.path() / "cut.swf", noTag.substr(0, noTag.size() - 12));
        EXPECT_FALSE(SWFPackDocument(W(c.templ).c_str(), W(c.document).c_str(), W(out).c_str(), 20, 28));
        EXPECT_EQ(testutil::ReadFile(out), "earlier");
    }
    EXPECT_FALSE(SWFPackDocument(W(fixtures::Path("template_cws.swf")).c_str(), W(doc).c_str(),
                                 W(tmp_.path() / "no folder" / "out.swf").c_str(), 20, 28));
}

// A plain SWF of one frame whose stage is w x h twips, showing a bitmap
// of pixelWidth x pixelHeight pixels on the rectangle at (x, y) of w' x h'
// twips, as the page converter writes a page.
std::string OnePageSwf(std::int32_t stageW, std::int32_t stageH, std::int32_t x, std::int32_t y, std::int32_t w,
                       std::int32_t h, int pixelWidth, int pixelHeight)
{
    std::string body;
    swf::BitWriter bits(body);
    swf::WriteRect(bits, 0, stageW, 0, stageH);
    body += std::string("\0\x0c\x01\0", 4); // 12 frames a second, one frame
    swf::AppendTag(body, swf::kTagFileAttributes, swf::FileAttributesPayload());
    // Only a JPEG's start and end: the reader looks for nothing more.
    swf::AppendTag(body, swf::kTagDefineBitsJpeg2, swf::DefineBitsJpeg2Payload(1, "\xff\xd8\xff\xd9"));
    swf::AppendTag(body, swf::kTagDefineShape, swf::BitmapRectanglePayload(2, 1, x, y, w, h, pixelWidth, pixelHeight));
    swf::AppendTag(body, swf::kTagPlaceObject2, swf::PlaceObject2Payload(1, 2));
    swf::AppendTag(body, swf::kTagShowFrame, {});
    swf::AppendTag(body, swf::kTagEnd, {});
    std::string file = "FWS";
    file.push_back(10);
    swf::WriteLE(file, static_cast<std::uint32_t>(8 + body.size()), 4);
    return file + body;
}

// A cancel while the document is packed ends the write: the output stays
// as it was (or absent), with no temporary file beside it; asked at every
// piece, it is seen within the first megabyte.
TEST_F(Swf, PackingStopsWhenCancelled)
{
    const fs::path doc = tmp_.path() / "doc.swf";
    testutil::WriteFile(doc, CompressedDocument(8 << 20, 612, 792));
    const fs::path out = tmp_.path() / "out" / "packed.swf";
    fs::create_directories(out.parent_path());
    for (const int askedBefore : {0, 1, 3}) {
        SCOPED_TRACE(askedBefore);
        for (const bool earlier : {false, true}) {
            if (earlier)
                testutil::WriteFile(out, "earlier");
            int asked = 0;
            std::uintmax_t writtenAtCancel = 0;
            const auto cancelled = [&] {
                if (asked++ < askedBefore)
                    return false;
                for (const auto& e : fs::directory_iterator(out.parent_path()))
                    if (e.path() != out)
                        writtenAtCancel = fs::file_size(e.path());
                return true;
            };
            EXPECT_FALSE(SWFPackDocument(W(fixtures::Path("template_cws.swf")).c_str(), W(doc).c_str(),
                                         W(out).c_str(), 20, 28, cancelled));
            EXPECT_LT(writtenAtCancel, 1u << 20);
            if (earlier) {
                EXPECT_EQ(testutil::ReadFile(out), "earlier");
                fs::remove(out);
            }
            EXPECT_TRUE(fs::is_empty(out.parent_path()));
        }
    }
    // Never asked to stop, it writes the whole file.
    EXPECT_TRUE(SWFPackDocument(W(fixtures::Path("template_cws.swf")).c_str(), W(doc).c_str(), W(out).c_str(), 20,
                                28, [] { return false; }));
    EXPECT_GT(fs::file_size(out), 8u << 20);
}

// A page's rectangle of any size up to the largest stage the format holds
// reads back whole: its edges close an outline that spans its bounds, and
// its bitmap is scaled onto it. Sides of 65,536 twips and more (pages over
// 3,276.75 points) do not fit one edge record.
TEST_F(Swf, WritesPageRectanglesOfEverySize)
{
    struct Case {
        const char* name;
        std::int32_t stageW, stageH, x, y, w, h;
    };
    const std::int32_t max = swf::kMaxTwips;
    const Case cases[] = {
        {"a point", 20, 20, 0, 0, 20, 20},
        {"1000 x 3276 points", 20000, 65520, 0, 0, 20000, 65520},
        {"the longest single edge", 65535, 65535, 0, 0, 65535, 65535},
        {"one twip more", 65536, 65536, 0, 0, 65536, 65536},
        {"1000 x 3277 points", 20000, 65540, 0, 0, 20000, 65540},
        {"A0", 47680, 67400, 0, 0, 47680, 67400},
        {"a 4000 x 400 point banner", 80000, 8000, 0, 0, 80000, 8000},
        {"a narrower page centred on a wide stage", 200000, 70000, 40000, 0, 120000, 70000},
        {"a wider page centred on a tall stage", 70000, 300000, 0, 100000, 70000, 100000},
        {"the 200-inch PDF page", 288000, 288000, 0, 0, 288000, 288000},
        {"twice one edge's reach", 131072, 131071, 0, 0, 131072, 131071},
        {"the largest stage", max, max, 0, 0, max, max},
        {"the largest stage, a band in its middle", max, max, 0, max / 3, max, max / 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two pixels a point, as the page converter draws, within what a
        // JPEG holds.
        const int pw = static_cast<int>(std::clamp<std::int64_t>(c.w / 10, 1, 65535));
        const int ph = static_cast<int>(std::clamp<std::int64_t>(c.h / 10, 1, 65535));
        const fs::path swf = tmp_.path() / "page.swf";
        testutil::WriteFile(swf, OnePageSwf(c.stageW, c.stageH, c.x, c.y, c.w, c.h, pw, ph));
        auto facts = fixtures::SwfPages(testutil::Quote(swf.string()));
        EXPECT_EQ(facts["frame"], "0 " + std::to_string(c.stageW) + " 0 " + std::to_string(c.stageH));
        EXPECT_EQ(facts["shapes"], "1");
        EXPECT_EQ(facts["outlines"], "1");
        EXPECT_EQ(facts["shape"], std::to_string(c.x) + " " + std::to_string(c.x + c.w) + " " + std::to_string(c.y) +
                                      " " + std::to_string(c.y + c.h));
        std::istringstream fill(facts["fill"]);
        std::int64_t fx = -1, fy = -1;
        double sx = 0, sy = 0;
        fill >> fx >> fy >> sx >> sy;
        EXPECT_EQ(fx, c.x);
        EXPECT_EQ(fy, c.y);
        // The bitmap covers the rectangle (to a ten-thousandth: the scale is
        // a 16.16 fixed-point value).
        EXPECT_NEAR(sx * pw, c.w, std::max(1.0, c.w * 1e-4)) << facts["fill"];
        EXPECT_NEAR(sy * ph, c.h, std::max(1.0, c.h * 1e-4)) << facts["fill"];
    }
}

// Data written stored goes into the zlib stream as it is, in the same
// bytes however it is split between calls, and the stream, compressed and
// stored parts mixed, reads back whole with a correct check value.
TEST(SwfZlib, StoredDataIsTheSameHoweverSplit)
{
    const std::string stored = Noise(200000, 88172645u);
    const std::string text(70000, 'a');
    auto write = [&](const std::vector<std::size_t>& cuts, std::string& out) {
        out.clear();
        filetools::DeflateWriter z([&out](const char* d, std::size_t n) { out.append(d, n); return true; }, 1);
        bool ok = z.Write(text);
        std::size_t at = 0;
        for (std::size_t cut : cuts) {
            ok = ok && z.WriteStored(std::string_view(stored).substr(at, cut - at));
            at = cut;
        }
        ok = ok && z.WriteStored(std::string_view(stored).substr(at)) && z.Write(text) &&
             z.WriteStored(std::string_view(stored).substr(0, 10)) && z.Finish();
        return ok;
    };
    std::string whole;
    ASSERT_TRUE(write({}, whole));
    EXPECT_LT(whole.size(), stored.size() + 10 + 2 * text.size() / 10) << "the text is compressed, the rest stored";
    std::string back;
    const filetools::InflateResult r = filetools::Inflate(whole, back, 1u << 30);
    EXPECT_TRUE(r.complete);
    EXPECT_TRUE(back == text + stored + text + stored.substr(0, 10));

    const std::vector<std::vector<std::size_t>> splits = {
        {1}, {65535}, {65534, 65536}, {100, 131070, 131071}, {65535 * 3}, {0, 0, 199999}};
    for (const auto& cuts : splits) {
        SCOPED_TRACE(::testing::PrintToString(cuts));
        std::string split;
        ASSERT_TRUE(write(cuts, split));
        EXPECT_TRUE(split == whole);
    }
}

} // namespace
