/*
 * Takes pictures out of the picture stores of compound files. ReadStream opens the file through a
 * CFBParser subclass whose load hook copies one named stream. A workbook stream is first split
 * into drawing groups, while a presentation's Pictures stream is scanned as a whole. Each buffer
 * goes to ScanStoredPictures, which walks the picture records and keeps the entries that
 * StoredPictureOf recognises as JPEG or PNG. BitmapPictureOf instead turns a DIB blip into a BMP
 * file by putting a 14-byte file header in front of it.
 */
#include "wordlib/storedpictures.h"

#include "wordlib/bytes.h"
#include "wordlib/cfbparser.h"
#include "wordlib/fileobject.h"
#include "wordlib/officeartcontainers.h"
#include "wordlib/picturereader.h"

#include <cstring>
#include <memory>

namespace scrivlet {

namespace {

// A reader of one stream of a compound file, read while the file is open.
class StreamReader : public CFBParser {
public:
    explicit StreamReader(const char16_t* name) : name_(name) {}

    // The stream is copied inside load, while the file is still open; open closes the file again
    // once it has loaded.
    bool load() override
    {
        if (!CFBParser::load())
            return false;
        // A missing stream makes load, and so open, fail; findEntry compares names without regard
        // to case.
        const int index = findEntry(name_);
        return index >= 0 && readStream(index, stream);
    }

    std::vector<std::uint8_t> stream;

private:
    std::u16string name_;
};

bool ReadStream(const std::string& path, const char16_t* name, std::vector<std::uint8_t>& stream)
{
    FileObjectPosix file;
    StreamReader reader(name);
    reader.setFile(&file);
    const bool ok = reader.open(path);
    // The stream is moved out even when open fails, so the caller may receive an empty or partly
    // filled buffer together with false.
    stream = std::move(reader.stream);
    return ok;
}

} // namespace

bool StoredPictureOf(const BStoreEntry& entry, StoredPicture& out)
{
    const OfficeArtBlip* blip = entry.picture();
    const std::uint8_t* bytes = nullptr;
    std::size_t length = 0;
    // At least 8 bytes, so the 2-byte JPEG check and the 4-byte PNG signature compare stay inside
    // the picture.
    if (!blip || !blip->pictureBytes(bytes, length) || length < 8)
        return false;
    // The kind comes from the bytes themselves, not from the blip's type.
    if (bytes[0] == 0xFF && bytes[1] == 0xD8)
        out.kind = StoredPicture::kJpeg;
    else if (std::memcmp(bytes, "\x89PNG", 4) == 0)
        out.kind = StoredPicture::kPng;
    else
        return false;
    out.bytes.assign(bytes, bytes + length);
    return true;
}

bool BitmapPictureOf(const BStoreEntry& entry, StoredPicture& out)
{
    // DIB blips with one UID or two, each followed by a tag byte.
    constexpr unsigned kDibOneUid = 0x7A8;
    constexpr unsigned kDibTwoUids = 0x7A9;
    constexpr std::size_t kFileHeader = 14;
    const OfficeArtBlip* blip = entry.picture();
    if (!blip || (blip->recInstance() != kDibOneUid && blip->recInstance() != kDibTwoUids))
        return false;
    // Each UID takes 16 bytes and a single tag byte follows them: 16 + 1 = 17 for one UID, 32 + 1
    // = 33 for two.
    const std::size_t prefix = blip->recInstance() == kDibOneUid ? 17 : 33;
    // Twelve bytes beyond the prefix are the smallest DIB header (the core header), so the reads
    // of its fields below stay in bounds.
    if (!blip->body.data() || blip->body.size() < prefix + 12)
        return false;
    const std::uint8_t* dib = blip->body.data() + prefix;
    const std::size_t size = blip->body.size() - prefix;
    // Where the pixels begin: after the DIB header, its colour masks and
    // its palette.
    const std::uint32_t headerSize = Load32(dib);
    // The size cap keeps the file size that is written later (14 + size) within 32 bits.
    if (headerSize < 12 || headerSize > size || size > 0x7FFFFFFF - kFileHeader)
        return false;
    std::uint64_t palette = 0;
    if (headerSize == 12) {
        const unsigned bits = Load16(dib + 10);
        // Core header: the bit count is at offset 10, and each palette entry takes 3 bytes; 8 bits
        // per pixel gives 256 × 3 = 768 bytes.
        palette = bits <= 8 ? (std::uint64_t{1} << bits) * 3 : 0;
    } else if (headerSize >= 36) {
        const unsigned bits = Load16(dib + 14);
        const std::uint32_t compression = Load32(dib + 16);
        const std::uint32_t used = Load32(dib + 32);
        // An explicit count of used colours wins over the bit count; entries take 4 bytes, so 4
        // bits per pixel with no count gives 16 × 4 = 64 bytes.
        palette = (used != 0 ? std::uint64_t{used} : (bits <= 8 ? std::uint64_t{1} << bits : 0)) * 4;
        // Compression 3 with a 40-byte header puts three 4-byte masks between the header and the
        // palette.
        if (compression == 3 && headerSize == 40)
            palette += 12;   // the red, green and blue masks
    } else {
        return false;
    }
    // The offset of the pixels in the BMP file; for an 8-bit DIB with a 40-byte header, 14 + 40 +
    // 1024 = 1078.
    const std::uint64_t pixels = kFileHeader + headerSize + palette;
    // The offset must not lie past the end of the file that will be built.
    if (pixels > kFileHeader + size)
        return false;
    out.kind = StoredPicture::kBmp;
    out.bytes.assign(kFileHeader, 0);
    out.bytes[0] = 'B';
    out.bytes[1] = 'M';
    // Bytes 2 to 5 hold the file size and bytes 10 to 13 the pixel offset; bytes 6 to 9 stay zero
    // from the assign above.
    Store32(out.bytes.data() + 2, static_cast<std::uint32_t>(kFileHeader + size));
    Store32(out.bytes.data() + 10, static_cast<std::uint32_t>(pixels));
    out.bytes.insert(out.bytes.end(), dib, dib + size);
    return true;
}

void ScanStoredPictures(const std::uint8_t* data, std::size_t size, std::vector<StoredPicture>& out)
{
    if (!data)
        return;
    const StreamReadFn read = [&](std::uint8_t* buffer, std::uint64_t offset, std::size_t length) {
        // The offset is tested first, so `size - offset` cannot wrap around when the second test
        // is made.
        if (offset > size || length > size - offset)
            return false;
        std::memcpy(buffer, data + offset, length);
        return true;
    };
    std::vector<std::unique_ptr<std::vector<std::uint8_t>>> buffers;
    std::vector<BStoreEntry> entries;
    // A record that cannot be read ends the scan; the entries before it
    // still count.
    scanPictureRecords(0, size, nullptr, buffers, entries, read, true);
    for (const BStoreEntry& entry : entries) {
        StoredPicture picture;
        if (StoredPictureOf(entry, picture))
            out.push_back(std::move(picture));
    }
}

bool ReadWorkbookPictures(const std::string& path, std::vector<StoredPicture>& out)
{
    std::vector<std::uint8_t> workbook;
    if (!ReadStream(path, u"Workbook", workbook))
        return false;
    std::vector<std::vector<std::uint8_t>> groups;
    // A damaged workbook still gives the groups found before the damage; their pictures are
    // scanned, and false reports that the stream was not read whole.
    const bool whole = JoinDrawingGroups(workbook, groups);
    for (const std::vector<std::uint8_t>& group : groups)
        ScanStoredPictures(group.data(), group.size(), out);
    return whole;
}

bool ReadPresentationPictures(const std::string& path, std::vector<StoredPicture>& out)
{
    std::vector<std::uint8_t> pictures;
    if (!ReadStream(path, u"Pictures", pictures))
        return false;
    ScanStoredPictures(pictures.data(), pictures.size(), out);
    return true;
}

} // namespace scrivlet
