/*
 * Reads a compound file into memory tables and then copies streams out of it. load checks the
 * header, then reads the FAT sectors that the DIFAT lists, the mini FAT chain, the directory and
 * the root's mini-stream chain. findEntry then looks up an entry by name, and readStream follows
 * that entry's chain through the FAT or mini FAT to copy its bytes. Every chain walk marks the
 * sectors it has met, so a looping or out-of-range chain fails instead of running on. open clears
 * the state, opens the path for reading, loads it and closes it again.
 */
#include "wordlib/cfbparser.h"

#include "wordlib/bytes.h"
#include "base/cfbformat.h"

#include <algorithm>
#include <cstring>

namespace scrivlet {

using namespace cfb;

bool CFBParser::open(const std::string& path)
{
    // Clearing first means a failed open leaves no tables from an earlier file.
    clear();
    if (!file_ || !file_->open(path, kFileReadExisting))
        return false;
    const bool ok = load();
    file_->close();
    return ok;
}

void CFBParser::clear()
{
    std::memset(header_, 0, sizeof header_);
    sectorSize_ = 512;
    miniSectorSize_ = 64;
    fileSize_ = 0;
    fileSectors_ = 0;
    fat_.clear();
    miniFat_.clear();
    miniStream_.clear();
    dir_.clear();
}

bool CFBParser::readSector(std::uint32_t sector, std::uint8_t* out)
{
    // Sectors past the last whole sector of the file are refused; load sets fileSectors_ from the
    // file size.
    if (sector >= fileSectors_)
        return false;
    // The header comes first, so with 512-byte sectors sector 0 is at byte 512 and sector 3 at (3
    // + 1) x 512 = 2048.
    const std::uint64_t at = (std::uint64_t{sector} + 1) * sectorSize_;
    return file_->seek(static_cast<std::int64_t>(at), 0) == at && file_->read(out, sectorSize_);
}

// Appends to out the chain from start, stopping at end of chain, at a free marker or once out
// holds limit entries. A sector beyond the file or the FAT, or one met twice, fails the walk; out
// is not cleared first and keeps what was gathered.
bool CFBParser::chain(std::uint32_t start, std::uint64_t limit, std::vector<std::uint32_t>& out) const
{
    std::vector<bool> seen(fileSectors_, false);
    std::uint32_t sector = start;
    while (sector != kEndOfChain && sector != kFreeSect && out.size() < limit) {
        if (sector >= fileSectors_ || sector >= fat_.size() || seen[sector])
            return false;
        seen[sector] = true;
        out.push_back(sector);
        sector = fat_[sector];
    }
    return true;
}

bool CFBParser::loadDifat(std::vector<std::uint32_t>& fatSectors)
{
    const std::uint32_t perSector = sectorSize_ / 4;
    std::vector<std::uint32_t> list;
    // The header holds the first kHeaderDifatSlots FAT sector numbers; further ones come from the
    // DIFAT chain, read for at most the header's DIFAT sector count.
    for (std::uint32_t k = 0; k < kHeaderDifatSlots; ++k)
        list.push_back(Load32(header_ + kHdrDifat + 4 * k));

    // DIFAT sectors: each lists perSector - 1 more FAT sectors and names the
    // next DIFAT sector in its last slot.
    std::vector<std::uint8_t> buf(sectorSize_);
    std::vector<bool> seen(fileSectors_, false);
    std::uint32_t sector = Load32(header_ + kHdrFirstDifat);
    const std::uint32_t count = Load32(header_ + kHdrDifatSectors);
    for (std::uint32_t n = 0; n < count && sector != kEndOfChain && sector != kFreeSect; ++n) {
        if (sector >= fileSectors_ || seen[sector] || !readSector(sector, buf.data()))
            return false;
        seen[sector] = true;
        // With 512-byte sectors perSector is 128, so each DIFAT sector adds 127 FAT sector numbers
        // and slot 127 names the next DIFAT sector.
        for (std::uint32_t k = 0; k + 1 < perSector; ++k)
            list.push_back(Load32(buf.data() + 4 * k));
        sector = Load32(buf.data() + 4 * (perSector - 1));
    }

    // The FAT sectors in order, up to the first free slot; each one a
    // distinct sector of the file, so the FAT is never larger than the file.
    std::fill(seen.begin(), seen.end(), false);
    for (std::uint32_t s : list) {
        if (s == kFreeSect)
            break;
        if (s >= fileSectors_ || seen[s])
            return false;
        seen[s] = true;
        fatSectors.push_back(s);
    }
    return true;
}

bool CFBParser::loadDirectory()
{
    const bool v3 = Load16(header_ + kHdrMajorVersion) == 3;
    std::vector<std::uint32_t> sectors;
    // Version 3 files do not use the directory sector count, so their chain is followed to its
    // end; other versions stop after the header's count.
    const std::uint64_t limit = v3 ? UINT64_MAX : Load32(header_ + kHdrDirSectors);
    if (!chain(Load32(header_ + kHdrFirstDirSector), limit, sectors))
        return false;
    std::vector<std::uint8_t> buf(sectorSize_);
    for (std::uint32_t s : sectors) {
        if (!readSector(s, buf.data()))
            return false;
        // Every entry, used or not, is appended, so an entry's position in dir_ is the id that the
        // left, right and child fields use.
        for (std::uint32_t at = 0; at + kDirEntrySize <= sectorSize_; at += kDirEntrySize) {
            const std::uint8_t* b = buf.data() + at;
            CfbDirEntry e;
            e.type = b[kDirType];
            const bool used = e.type == kTypeStorage || e.type == kTypeStream || e.type == kTypeRoot;
            const std::uint16_t nameBytes = Load16(b + kDirNameLength);
            // A used entry's name length must be even and at most 64 bytes, with the terminating
            // null included.
            if (used && (nameBytes > 64 || nameBytes % 2 != 0))
                return false;
            if (used) {
                // The length counts the null: 22 bytes give 11 units, and the loop keeps the first
                // 10.
                for (std::uint16_t k = 0; k + 1 < nameBytes / 2; ++k)
                    e.name.push_back(static_cast<char16_t>(Load16(b + 2 * k)));
            }
            e.color = b[kDirColor];
            e.left = Load32(b + kDirLeft);
            e.right = Load32(b + kDirRight);
            e.child = Load32(b + kDirChild);
            e.start = Load32(b + kDirStart);
            e.size = v3 ? Load32(b + kDirSize) : Load64(b + kDirSize);
            // A declared size larger than the file is cut to the file size, so a buffer sized from
            // it never exceeds the file.
            e.size = std::min(e.size, fileSize_);
            dir_.push_back(std::move(e));
        }
    }
    // Entry 0 must be the root, since findEntry and the mini stream both start from it.
    return !dir_.empty() && dir_[0].type == kTypeRoot;
}

bool CFBParser::load()
{
    clear();
    // The file must already be open here; open() opens it before calling load.
    if (!file_ || !file_->isOpen())
        return false;
    fileSize_ = file_->size();
    if (fileSize_ < kHeaderSize || file_->seek(0, 0) != 0 || !file_->read(header_, kHeaderSize))
        return false;
    if (std::memcmp(header_, kSignature, sizeof kSignature) != 0)
        return false;
    const std::uint16_t shift = Load16(header_ + kHdrSectorShift);
    // Only 512- and 4096-byte sectors (shift 9 or 12) and 64-byte mini sectors are accepted.
    if ((shift != 9 && shift != 12) || Load16(header_ + kHdrMiniSectorShift) != 6)
        return false;
    sectorSize_ = 1u << shift;
    miniSectorSize_ = 64;
    // The file must hold at least the header sector. A 5120-byte file of 512-byte sectors has
    // (5120 - 512) / 512 = 9 sectors after it; a trailing partial sector is not counted.
    if (fileSize_ < sectorSize_)
        return false;
    // The header takes the first sector; sector n lies at (n + 1) x size.
    fileSectors_ = static_cast<std::uint32_t>(
        std::min<std::uint64_t>((fileSize_ - sectorSize_) / sectorSize_, kMaxRegSect));

    std::vector<std::uint32_t> fatSectors;
    if (!loadDifat(fatSectors))
        return false;
    const std::uint32_t perSector = sectorSize_ / 4;
    std::vector<std::uint8_t> buf(sectorSize_);
    fat_.reserve(std::size_t{perSector} * fatSectors.size());
    for (std::uint32_t s : fatSectors) {
        if (!readSector(s, buf.data()))
            return false;
        // Each FAT sector adds perSector entries, so the FAT may list more sectors than the file
        // has; chain and readStream check both bounds.
        for (std::uint32_t k = 0; k < perSector; ++k)
            fat_.push_back(Load32(buf.data() + 4 * k));
    }

    std::vector<std::uint32_t> miniFatSectors;
    // The mini FAT chain is cut after the header's mini FAT sector count.
    if (!chain(Load32(header_ + kHdrFirstMiniFat), Load32(header_ + kHdrMiniFatSectors), miniFatSectors))
        return false;
    for (std::uint32_t s : miniFatSectors) {
        if (!readSector(s, buf.data()))
            return false;
        for (std::uint32_t k = 0; k < perSector; ++k)
            miniFat_.push_back(Load32(buf.data() + 4 * k));
    }

    if (!loadDirectory())
        return false;
    // The mini stream lives in the root entry's chain; when that chain is
    // broken only the streams inside it become unreadable.
    if (!chain(dir_[0].start, fileSectors_, miniStream_))
        miniStream_.clear();
    return true;
}

namespace {

// Entry names compare without regard to case, as the format compares them
// (letters of the Latin alphabet, in the names that readers look for).
bool SameEntryName(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        // Only a to z are folded, so names that differ in other letters match only when they are
        // exactly equal.
        if (x >= u'a' && x <= u'z')
            x = static_cast<char16_t>(x - u'a' + u'A');
        if (y >= u'a' && y <= u'z')
            y = static_cast<char16_t>(y - u'a' + u'A');
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

// Searches depth first from the root's child through the left and right links only, so entries
// inside sub-storages are never reached. Returns the first matching non-empty entry's index and
// its size, or -1. Ids outside the directory and entries already seen are skipped.
int CFBParser::findEntry(const std::u16string& name, std::uint64_t* size) const
{
    if (dir_.empty())
        return -1;
    std::vector<bool> seen(dir_.size(), false);
    std::vector<std::uint32_t> stack{dir_[0].child};
    while (!stack.empty()) {
        const std::uint32_t i = stack.back();
        stack.pop_back();
        if (i >= dir_.size() || seen[i])
            continue;
        seen[i] = true;
        const CfbDirEntry& e = dir_[i];
        if (e.type != kTypeEmpty && SameEntryName(e.name, name)) {
            if (size)
                *size = e.size;
            return static_cast<int>(i);
        }
        stack.push_back(e.left);
        stack.push_back(e.right);
    }
    return -1;
}

// Copies up to count bytes from offset into buffer and reports the number copied in got. A read at
// or past the end succeeds with zero bytes, and only stream entries can be read.
bool CFBParser::readStream(int index, void* buffer, std::uint64_t offset, std::uint64_t count,
                           std::uint64_t* got)
{
    if (got)
        *got = 0;
    if (!file_ || index < 0 || static_cast<std::size_t>(index) >= dir_.size() ||
        dir_[static_cast<std::size_t>(index)].type != kTypeStream)
        return false;
    const CfbDirEntry& e = dir_[static_cast<std::size_t>(index)];
    if (offset >= e.size)
        return true;
    // For a 100-byte stream, offset 90 and count 50 give end 100.
    const std::uint64_t end = offset + std::min(count, e.size - offset);

    const std::uint32_t firstMiniFat = Load32(header_ + kHdrFirstMiniFat);
    // Small streams are read from the mini stream, but only when the file has a mini FAT.
    const bool mini = e.size < Load32(header_ + kHdrMiniCutoff) && firstMiniFat != kEndOfChain &&
                      firstMiniFat != kFreeSect;
    const std::uint32_t unit = mini ? miniSectorSize_ : sectorSize_;
    // This is the number of mini sectors per regular sector: 8 for 512-byte sectors and 64 for
    // 4096-byte ones.
    const std::uint32_t perSector = sectorSize_ / miniSectorSize_;
    const std::vector<std::uint32_t>& table = mini ? miniFat_ : fat_;

    // A sector met twice is a loop, even inside the stream's size.
    std::vector<bool> seen(table.size(), false);
    auto visit = [&](std::uint32_t sector) {
        if (sector >= table.size() || seen[sector])
            return false;
        seen[sector] = true;
        return true;
    };
    std::uint32_t sector = e.start;
    // The whole units before offset are skipped by following the table, and each one is visited
    // like the units that are read.
    for (std::uint64_t skip = offset / unit; skip; --skip) {
        if (!visit(sector))
            return false;
        sector = table[sector];
    }

    // Pieces that follow each other in the file are read at once.
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::uint64_t runAt = 0, runLen = 0;
    auto flush = [&]() {
        if (!runLen)
            return true;
        const bool ok = file_->seek(static_cast<std::int64_t>(runAt), 0) == runAt &&
                        file_->read(out, static_cast<std::size_t>(runLen));
        out += runLen;
        runLen = 0;
        return ok;
    };
    for (std::uint64_t pos = offset; pos < end;) {
        if (!visit(sector))
            return false;
        std::uint64_t at = 0;
        if (mini) {
            // Mini sector 19 with 512-byte sectors lies in mini-stream sector 19 / 8 = 2, at 3 x
            // 64 = 192 bytes into it.
            const std::uint32_t host = sector / perSector;
            if (host >= miniStream_.size())
                return false;
            at = (std::uint64_t{miniStream_[host]} + 1) * sectorSize_ +
                 std::uint64_t{sector % perSector} * miniSectorSize_;
        } else {
            if (sector >= fileSectors_)
                return false;
            at = (std::uint64_t{sector} + 1) * sectorSize_;
        }
        // Only the first piece can start inside its unit; after it, pos always lies on a unit
        // boundary.
        at += pos % unit;
        const std::uint64_t n = std::min<std::uint64_t>(unit - pos % unit, end - pos);
        // A piece that does not continue the pending run sends that run to the file first.
        if (runLen && runAt + runLen != at && !flush())
            return false;
        if (!runLen)
            runAt = at;
        runLen += n;
        pos += n;
        // The next sector is looked up only while bytes remain, so a chain that ends exactly at
        // the stream's end is not followed past it.
        if (pos < end)
            sector = table[sector];
    }
    if (!flush())
        return false;
    if (got)
        *got = end - offset;
    return true;
}

// Reads a whole stream into out, sized from the directory; a short read counts as failure and
// leaves out empty.
bool CFBParser::readStream(int index, std::vector<std::uint8_t>& out)
{
    out.clear();
    if (index < 0 || static_cast<std::size_t>(index) >= dir_.size())
        return false;
    out.resize(static_cast<std::size_t>(dir_[static_cast<std::size_t>(index)].size));
    std::uint64_t got = 0;
    if (!readStream(index, out.data(), 0, out.size(), &got) || got != out.size()) {
        out.clear();
        return false;
    }
    return true;
}

} // namespace scrivlet
