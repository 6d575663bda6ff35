#include "app/filetools/swffile.h"

#include "app/filetools/swfwriter.h"
#include "app/filetools/zlibutil.h"
#include "base/byteorder.h"
#include "engine/layout/fileutil.h"
#include "engine/layout/utf8.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The largest uncompressed SWF we read: far above any converted document,
// low enough that a small compressed file cannot make us allocate without
// limit.
constexpr std::uint32_t kMaxSwfLength = 512u << 20;
// The largest stage side in pixels whose twips a 31-bit RECT value holds.
constexpr int kMaxFrameSide = 50000000;
// zlib's fastest level: the bodies written are mostly picture data, which a
// higher level hardly shrinks but takes three times as long over.
constexpr int kDeflateLevel = 1;
// Tags shorter than this are written to zlib together.
constexpr std::size_t kGatherLength = 4096;
// The first bytes of a document that certainly hold its header, compressed
// or not.
constexpr std::size_t kHeadBytes = 4096;
// A streamed document is read in pieces of this size.
constexpr std::size_t kStreamPiece = 256 << 10;

// The little-endian field of `bytes` bytes at `at`; 0 when it does not lie
// inside `d` (the callers check the lengths first).
std::uint32_t ReadLE(std::string_view d, std::size_t at, int bytes)
{
    std::uint32_t v = 0;
    return byteorder::Read(d, at, bytes, byteorder::Endian::Little, v) ? v : 0;
}

// Reads bits most significant first; the caller checks the length first.
class BitReader {
public:
    explicit BitReader(std::string_view data) : data_(data) {}
    std::uint32_t Unsigned(int n)
    {
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++bit_) {
            const auto byte = static_cast<unsigned char>(data_[bit_ / 8]);
            v = (v << 1) | ((byte >> (7 - bit_ % 8)) & 1u);
        }
        return v;
    }
    std::int32_t Signed(int n)
    {
        if (n == 0)
            return 0;
        const std::uint32_t v = Unsigned(n);
        const std::uint32_t sign = 1u << (n - 1);
        return static_cast<std::int32_t>(static_cast<std::int64_t>(v ^ sign) - sign);
    }

private:
    std::string_view data_;
    std::size_t bit_ = 0;
};

using swf::BitWriter;
using swf::RectLength;
using swf::WriteLE;

} // namespace

bool SWFHeader::SetFrameSize(int width, int height)
{
    if (width < 0 || height < 0 || width > kMaxFrameSide || height > kMaxFrameSide)
        return false;
    const std::int32_t w = width * 20, h = height * 20;
    const int needed = static_cast<int>(std::log2(double(std::max(w, h)) + 1) + 2);
    const int nbits = std::max(15, needed);
    frameWidth = w;
    frameHeight = h;
    rect.xmin = 0;
    rect.xmax = w;
    rect.ymin = 0;
    rect.ymax = h;
    rect.nbits = nbits;
    rect.length = RectLength(nbits);
    return true;
}

SWFFile::SWFFile(const std::wstring& path)
{
    std::string bytes;
    ok_ = ReadWholeFile(path, bytes) && Parse(bytes);
}

SWFFile SWFFile::FromBytes(std::string_view bytes)
{
    SWFFile f;
    f.ok_ = f.Parse(bytes);
    return f;
}

namespace {

// Bytes of the uncompressed body that hold the frame RECT (at most 17
// bytes), the frame rate and the frame count.
constexpr std::size_t kMaxHeadBody = 17 + 4;

// Reads the header from the first 8 bytes of the file and its body (what
// follows them, uncompressed); `pos` becomes the offset of the first tag in
// the body.
bool ParseHeader(std::string_view file, std::string_view body, SWFHeader& h, std::size_t& pos)
{
    if (body.empty())
        return false;
    std::copy(file.begin(), file.begin() + 3, h.signature);
    h.version = static_cast<std::uint8_t>(file[3]);
    h.fileLength = ReadLE(file, 4, 4);
    // The frame RECT, then the frame rate and count.
    const int nbits = static_cast<int>(static_cast<unsigned char>(body[0]) >> 3);
    const auto rectLength = static_cast<std::size_t>(RectLength(nbits));
    if (body.size() < rectLength + 4)
        return false;
    BitReader bits(body);
    bits.Unsigned(5);
    SWFRect& r = h.rect;
    r.nbits = nbits;
    r.length = static_cast<std::int32_t>(rectLength);
    r.xmin = bits.Signed(nbits);
    r.xmax = bits.Signed(nbits);
    r.ymin = bits.Signed(nbits);
    r.ymax = bits.Signed(nbits);
    h.frameWidth = r.xmax;
    h.frameHeight = r.ymax;
    pos = rectLength;
    h.frameRate[0] = static_cast<std::uint8_t>(body[pos]);
    h.frameRate[1] = static_cast<std::uint8_t>(body[pos + 1]);
    h.frameCount = static_cast<std::uint16_t>(ReadLE(body, pos + 2, 2));
    pos += 4;
    return true;
}

// The signature is "FWS" or "CWS", and a compressed file states a length
// that we read.
bool PlausibleStart(std::string_view bytes)
{
    if (bytes.size() < 8)
        return false;
    const std::string_view sig = bytes.substr(0, 3);
    if (sig == "FWS")
        return true;
    const std::uint32_t length = ReadLE(bytes, 4, 4);
    return sig == "CWS" && length >= 8 && length <= kMaxSwfLength;
}

// A DefineBinaryData payload (id and reserved field, then the data) that
// holds a compressed SWF.
bool HoldsCompressedSwf(const TagInstance& tag)
{
    return tag.code == swf::kTagDefineBinaryData && tag.payload.size() >= 9 &&
           tag.payload.compare(6, 3, "CWS") == 0;
}

} // namespace

bool SWFFile::ReadHeader(std::string_view bytes, SWFHeader& out)
{
    if (!PlausibleStart(bytes))
        return false;
    std::string inflated;
    std::string_view body = bytes.substr(8, kMaxHeadBody);
    if (bytes[0] == 'C') {
        filetools::Inflate(bytes.substr(8), inflated, kMaxHeadBody);
        body = inflated;
    }
    SWFHeader h;
    std::size_t pos = 0;
    if (!ParseHeader(bytes, body, h, pos))
        return false;
    out = h;
    return true;
}

bool SWFFile::Parse(std::string_view bytes)
{
    tags_.clear();
    if (!PlausibleStart(bytes))
        return false;

    // Everything after the first 8 bytes, uncompressed.
    std::string inflated;
    std::string_view body = bytes.substr(8);
    if (bytes[0] == 'C') {
        const std::size_t expected = ReadLE(bytes, 4, 4) - 8;
        const auto r = filetools::Inflate(body, inflated, expected);
        if (!r.complete || inflated.size() != expected)
            return false;
        body = inflated;
    }
    std::size_t pos = 0;
    if (!ParseHeader(bytes, body, header_, pos))
        return false;

    // Tags up to and including the End tag; a tag cut short refuses the file.
    while (pos < body.size()) {
        if (body.size() - pos < 2)
            return false;
        const std::uint32_t head = ReadLE(body, pos, 2);
        pos += 2;
        TagInstance tag;
        tag.code = static_cast<std::uint16_t>(head >> 6);
        std::uint32_t length = head & 63u;
        if (length == 63) {
            if (body.size() - pos < 4)
                return false;
            length = ReadLE(body, pos, 4);
            pos += 4;
        }
        if (length > body.size() - pos)
            return false;
        tag.payload.assign(body.substr(pos, length));
        pos += length;
        tags_.push_back(std::move(tag));
        if (tags_.back().code == 0)
            break;
    }
    return true;
}

namespace {

// The index of the first DefineBinaryData tag with character id 47 and
// room for the id and reserved field; the count of tags when none.
std::size_t BinaryDataIndex(const std::vector<TagInstance>& tags)
{
    std::size_t i = 0;
    for (; i < tags.size(); ++i) {
        const TagInstance& tag = tags[i];
        if (tag.code == swf::kTagDefineBinaryData && tag.payload.size() >= 2 && ReadLE(tag.payload, 0, 2) == kSwfDocumentId)
            break;
    }
    // Only the first tag with the id counts, even when it is too short.
    return i < tags.size() && tags[i].payload.size() >= 6 ? i : tags.size();
}

} // namespace

// Hands the `size` bytes at the start of the streamed file to `put` in
// pieces; false when the file holds fewer or `put` fails.
bool StreamFile(const SWFFile::StreamedData& file, const std::function<bool(std::string_view)>& put)
{
    std::unique_ptr<char[]> buf(new char[kStreamPiece]);
    std::uint64_t at = 0;
    while (at < file.size) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kStreamPiece, file.size - at));
        const ssize_t got = ::pread(file.fd, buf.get(), want, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || !put(std::string_view(buf.get(), static_cast<std::size_t>(got))))
            return false;
        at += static_cast<std::uint64_t>(got);
    }
    return true;
}

TagInstance* SWFFile::BinaryDataTag()
{
    const std::size_t i = BinaryDataIndex(tags_);
    return i < tags_.size() ? &tags_[i] : nullptr;
}

const TagInstance* SWFFile::BinaryDataTag() const
{
    const std::size_t i = BinaryDataIndex(tags_);
    return i < tags_.size() ? &tags_[i] : nullptr;
}

std::string_view SWFFile::BinaryData() const
{
    const TagInstance* tag = BinaryDataTag();
    return tag ? std::string_view(tag->payload).substr(6) : std::string_view();
}

bool SWFFile::ReplaceBinaryData(std::string_view data)
{
    // Character id and the reserved field, then the document.
    TagInstance* tag = BinaryDataTag();
    if (!tag || data.size() > kMaxSwfLength)
        return false;
    tag->payload.resize(6);
    tag->payload.append(data);
    return true;
}

bool SWFFile::ReplaceBinaryDataFromFile(const std::wstring& dataFile)
{
    TagInstance* tag = BinaryDataTag();
    if (!tag)
        return false;
    std::string data;
    return ReadWholeFile(dataFile, data) && ReplaceBinaryData(data);
}

bool SWFFile::Emit(const Sink& sink, const StreamedData* streamed) const
{
    if (!ok_)
        return false;
    // The tag whose data comes from the streamed file, if any.
    const std::size_t streamedTag = streamed ? BinaryDataIndex(tags_) : tags_.size();
    if (streamed && (streamedTag == tags_.size() || streamed->size > kMaxSwfLength))
        return false;
    auto payloadSize = [&](std::size_t i) -> std::uint64_t {
        return i == streamedTag ? 6 + streamed->size : tags_[i].payload.size();
    };
    std::uint64_t tagBytes = 0;
    for (std::size_t i = 0; i < tags_.size(); ++i)
        tagBytes += swf::TagSize(tags_[i].code, payloadSize(i));
    const std::uint64_t total = 12 + static_cast<std::uint64_t>(header_.rect.length) + tagBytes;
    if (total > std::numeric_limits<std::uint32_t>::max())
        return false;

    std::string head(header_.signature, 3);
    head.push_back(static_cast<char>(header_.version));
    WriteLE(head, static_cast<std::uint32_t>(total), 4);
    if (!sink(head.data(), head.size()))
        return false;

    // The body: straight to the sink, or through zlib.
    std::unique_ptr<filetools::DeflateWriter> z;
    if (header_.Compressed())
        z = std::make_unique<filetools::DeflateWriter>(sink, kDeflateLevel);
    auto put = [&](std::string_view bytes, bool compressedAlready) {
        if (!z)
            return sink(bytes.data(), bytes.size());
        return compressedAlready ? z->WriteStored(bytes) : z->Write(bytes);
    };

    std::string start;
    BitWriter bits(start);
    const int n = header_.rect.nbits;
    bits.Bits(static_cast<std::uint32_t>(n), 5);
    bits.Signed(header_.rect.xmin, n);
    bits.Signed(header_.rect.xmax, n);
    bits.Signed(header_.rect.ymin, n);
    bits.Signed(header_.rect.ymax, n);
    bits.Align();
    start.push_back(static_cast<char>(header_.frameRate[0]));
    start.push_back(static_cast<char>(header_.frameRate[1]));
    WriteLE(start, header_.frameCount, 2);
    if (!put(start, false))
        return false;
    // Small tags are gathered so that zlib is called once for many.
    std::string pending;
    for (std::size_t i = 0; i < tags_.size(); ++i) {
        const TagInstance& tag = tags_[i];
        if (i == streamedTag) {
            swf::AppendTagHeader(pending, tag.code, payloadSize(i));
            if (!put(pending, false) || !put(std::string_view(tag.payload).substr(0, 6), streamed->compressedSwf) ||
                !StreamFile(*streamed, [&](std::string_view chunk) { return put(chunk, streamed->compressedSwf); }))
                return false;
            pending.clear();
            continue;
        }
        if (tag.payload.size() < kGatherLength) {
            swf::AppendTag(pending, tag.code, tag.payload);
            continue;
        }
        swf::AppendTagHeader(pending, tag.code, tag.payload.size());
        if (!put(pending, false) || !put(tag.payload, HoldsCompressedSwf(tag)))
            return false;
        pending.clear();
    }
    return put(pending, false) && (!z || z->Finish());
}

bool SWFFile::Serialize(std::string& out) const
{
    out.clear();
    const bool ok = Emit([&out](const char* data, std::size_t size) {
        out.append(data, size);
        return true;
    });
    if (!ok)
        out.clear();
    return ok;
}

bool SWFFile::Write(const std::wstring& path) const
{
    return WriteStreaming(path, nullptr);
}

bool SWFFile::WriteStreaming(const std::wstring& path, const StreamedData* streamed,
                             const std::function<bool()>& cancelled) const
{
    return ok_ && WriteThroughTemporary(utf8::FromWide(path), [&](int fd) {
               return Emit(
                   [&](const char* data, std::size_t size) {
                       return !(cancelled && cancelled()) && WriteAll(fd, data, size);
                   },
                   streamed);
           });
}

bool SWFEmbedBinaryData(const wchar_t* dataFile, const wchar_t* swfFile)
{
    if (!dataFile || !swfFile)
        return false;
    SWFFile swf{std::wstring(swfFile)};
    return swf.ok() && swf.ReplaceBinaryDataFromFile(dataFile) && swf.Write(swfFile);
}

bool SWFResizeFrame(const wchar_t* swfFile, int width, int height)
{
    if (!swfFile)
        return false;
    SWFFile swf{std::wstring(swfFile)};
    return swf.ok() && swf.Header().SetFrameSize(width, height) && swf.Write(swfFile);
}

bool SWFPackDocument(const wchar_t* templateFile, const wchar_t* dataFile, const wchar_t* outFile,
                     int marginWidth, int marginHeight, const std::function<bool()>& cancelled)
{
    if (!templateFile || !dataFile || !outFile)
        return false;
    SWFFile viewer{std::wstring(templateFile)};
    if (!viewer.ok())
        return false;
    // The document is read as it is written, never held whole: a converted
    // document runs to many megabytes, and fresh memory for each copy of it
    // cost more than the packing itself.
    const int fd = ::open(utf8::FromWide(dataFile).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    SWFFile::StreamedData document;
    document.fd = fd;
    document.size = static_cast<std::uint64_t>(st.st_size);
    // Its first bytes give the stage and tell whether it is compressed.
    char first[kHeadBytes];
    ssize_t got;
    do {
        got = ::pread(fd, first, std::min<std::uint64_t>(sizeof first, document.size), 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        return false;
    const std::string_view start(first, static_cast<std::size_t>(got));
    document.compressedSwf = start.substr(0, 3) == "CWS";
    SWFHeader stage;
    if (SWFFile::ReadHeader(start, stage)) {
        // A stage that cannot be stored leaves the template's.
        viewer.Header().SetFrameSize(stage.frameWidth / 20 + marginWidth, stage.frameHeight / 20 + marginHeight);
    }
    return viewer.WriteStreaming(outFile, &document, cancelled);
}
