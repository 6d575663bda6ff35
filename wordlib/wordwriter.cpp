/*
 * Writes the model as a Word 97 binary file. `commit` creates the "WordDocument" stream and the
 * table stream, plus a "Data" stream when there are pictures or drawing content, then writes in a
 * fixed order: data objects, text, table-stream items, formatted disk pages, section properties,
 * drawings and finally the FIB. The FIB goes last because earlier steps record their fc/lcb pairs,
 * story lengths and stream end into the `fib_` image. `tableItem` appends each table item at
 * `tableEnd_` and records its pair, so items land in the table stream in call order.
 */
#include "wordlib/wordwriter.h"

#include <algorithm>
#include <cstring>

namespace scrivlet {

namespace {

// The FIB: FibBase, csw, FibRgW97, cslw, FibRgLw97, cbRgFcLcb, then room
// for the largest FibRgFcLcb; cswNew and FibRgCswNew are kept apart.
constexpr std::size_t kFibBaseSize = 32;
constexpr std::size_t kCswAt = 32;
constexpr std::size_t kFibRgWAt = 34;
constexpr std::size_t kCslwAt = 62;
constexpr std::size_t kFibRgLwAt = 64;
constexpr std::size_t kCbRgFcLcbAt = 152;
constexpr std::size_t kPairsAt = 154;
constexpr std::size_t kMaxPairs = 183;
// The image holds every possible pair, 154 + 8 * 183 = 1618 bytes, so `setPair` never needs to
// grow it; only the first cbRgFcLcb pairs are written out.
constexpr std::size_t kFibImageSize = kPairsAt + 8 * kMaxPairs;
constexpr std::uint16_t kWord97Pairs = 93;

// FibRgLw97 fields.
constexpr std::size_t kCbMac = kFibRgLwAt + 0;

// Set in a piece's fc for 8-bit text, whose fc then holds twice the byte offset.
constexpr std::uint32_t kCompressed = 0x40000000;
constexpr std::uint64_t kPage = 512;
// Bin-table entries keep only the low 22 bits of a page number.
constexpr std::uint32_t kMaxPageNumber = 0x3FFFFF;

constexpr std::uint8_t kFibBaseTemplate[kFibBaseSize] = {
    0xEC, 0xA5,               // wIdent
    0xC1, 0x00,               // nFib
    0x00, 0x00,               // unused
    0x09, 0x04,               // lid
    0x00, 0x00,               // pnNext
    0xF0, 0x52,               // cQuickSaves 15, fWhichTblStm, fExtChar, fFarEast
    0xBF, 0x00,               // nFibBack
    0x00, 0x00, 0x00, 0x00,   // lKey
    0x00, 0x00,               // envr, flags
    0x00, 0x00, 0x00, 0x00,   // reserved
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

// Example: v = 1000, to = 512 gives 1511 / 512 = 2, so 1024; v = 1024 stays 1024. `to` must not be
// zero.
std::uint64_t RoundUp(std::uint64_t v, std::uint64_t to)
{
    return (v + to - 1) / to * to;
}

// Returns the first sprm with that code. The pointer aims into `list` and is only valid while the
// list is not resized.
Sprm* FindSprm(PropertyList& list, std::uint16_t code)
{
    for (Sprm& s : list) {
        if (s.sprm == code)
            return &s;
    }
    return nullptr;
}

// The DOP length a FIB with cswNew announces through nFibNew; 0 for an
// unknown nFibNew.
std::size_t DopLength(std::uint16_t cswNew, std::uint16_t nFibNew)
{
    // Without FibRgCswNew the FIB is a Word 97 one, whose DOP has the 97 size.
    if (cswNew == 0)
        return kDop97Size;
    switch (nFibNew) {
    case 0x00D9:
        return 544;
    case 0x0101:
        return 594;
    case 0x010C:
        return 616;
    case 0x0112:
        return 674;
    default:
        // Zero makes `writeTables` fail, so an unknown nFibNew stops the whole write.
        return 0;
    }
}

} // namespace

WordBinaryFileWriter::WordBinaryFileWriter()
{
    // The FIB defaults are filled only when `initialize` succeeds. Otherwise `fib_` stays the
    // all-zero image from `reset`.
    setFile(&ownFile_);
    reset();
    if (initialize())
        initializeFib();
}

WordBinaryFileWriter::~WordBinaryFileWriter() = default;

void WordBinaryFileWriter::reset()
{
    initialize();
    // Zeroed at full image size; `commit` refuses any other size.
    fib_.assign(kFibImageSize, 0);
    cswNew_ = 0;
    fibRgCswNew_.fill(0);
    clear();
    // -1 marks a stream not yet created.
    wordStream_ = tableStream_ = dataStream_ = -1;
    wordEnd_ = tableEnd_ = dataEnd_ = 0;
    textOffset_ = 0;
    pictureOffsets_.clear();
    objectOffsets_.clear();
}

void WordBinaryFileWriter::initializeFib()
{
    fib_.assign(kFibImageSize, 0);
    std::memcpy(fib_.data(), kFibBaseTemplate, kFibBaseSize);
    // csw 14 and cslw 22 give FibRgW97 and FibRgLw97 their offsets 34 and 64. cbMac 4096 is
    // replaced by `writeFib`.
    Store16(fib_.data() + kCswAt, 14);
    Store16(fib_.data() + kFibRgWAt + 26, 0x0409);   // lidFE
    Store16(fib_.data() + kCslwAt, 22);
    Store32(fib_.data() + kCbMac, 4096);
    Store32(fib_.data() + kFibRgLwAt + kCcpText, 1);
    Store16(fib_.data() + kCbRgFcLcbAt, kWord97Pairs);
    cswNew_ = 0;
    fibRgCswNew_.fill(0);
}

bool WordBinaryFileWriter::prepare(const std::string& folder)
{
    reset();
    initializeFib();
    return loadDocDefaults(folder);
}

std::size_t WordBinaryFileWriter::fibSize() const
{
    // Example: 93 pairs and cswNew 0 give 154 + 744 + 2 = 900 bytes, where `commit` starts the
    // text.
    return kPairsAt + 8 * std::size_t{Load16(fib_.data() + kCbRgFcLcbAt)} + 2 + 2 * std::size_t{cswNew_};
}

void WordBinaryFileWriter::setPair(std::size_t index, std::uint32_t fc, std::uint32_t lcb)
{
    // An index past the image is ignored here, and `pair` reports zeros for it.
    if (index >= kMaxPairs)
        return;
    Store32(fib_.data() + kPairsAt + 8 * index, fc);
    Store32(fib_.data() + kPairsAt + 8 * index + 4, lcb);
}

void WordBinaryFileWriter::pair(std::size_t index, std::uint32_t& fc, std::uint32_t& lcb) const
{
    fc = lcb = 0;
    if (index >= kMaxPairs)
        return;
    fc = Load32(fib_.data() + kPairsAt + 8 * index);
    lcb = Load32(fib_.data() + kPairsAt + 8 * index + 4);
}

template <class F>
bool WordBinaryFileWriter::tableItem(std::size_t index, F write)
{
    // The item is written from the current table-stream end. The pair and `tableEnd_` change only
    // after the write succeeds and its end fits in 32 bits.
    StreamSink sink(*this, tableStream_);
    StreamOut out(sink, tableEnd_);
    const std::uint64_t start = tableEnd_;
    if (!write(out))
        return false;
    const std::uint64_t length = out.offset() - start;
    if (out.offset() > 0xFFFFFFFF)
        return false;
    setPair(index, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(length));
    tableEnd_ = out.offset();
    return true;
}

bool WordBinaryFileWriter::commit()
{
    // cbRgFcLcb must not exceed the image's 183 pairs, and cswNew must not exceed the 5 words
    // `fibRgCswNew_` holds.
    if (fib_.size() != kFibImageSize || Load16(fib_.data() + kCbRgFcLcbAt) > kMaxPairs || cswNew_ > 5)
        return false;
    // Cleared so that a second commit does not append to offsets from an earlier one.
    pictureOffsets_.clear();
    objectOffsets_.clear();
    if (!initialize())
        return false;
    if (!createStream(u"WordDocument", 0, wordStream_))
        return false;
    wordEnd_ = fibSize();
    // The table stream's name follows the fWhichTblStm bit of the FIB word at offset 10.
    const bool table1 = (Load16(fib_.data() + 10) & kFibWhichTblStm) != 0;
    if (!createStream(table1 ? u"1Table" : u"0Table", 0, tableStream_))
        return false;
    tableEnd_ = 0;
    dataStream_ = -1;
    // The Data stream is written first so its offsets are known when `patchPictureLocations`
    // rewrites the CHPX operands that `writeFkps` later writes.
    if (picture || drawingContent) {
        if (!createStream(u"Data", 0, dataStream_))
            return false;
        dataEnd_ = 0;
        if (!writeDataStream())
            return false;
        patchPictureLocations();
    }
    // The order matters: `writeText` turns positions into stream offsets and builds the piece
    // table before `writeTables` writes the CLX. `writeFkps` and `writeSections` extend the
    // document stream, and `writeFib` then sizes cbMac from its end. The first failure stops the
    // chain.
    return writeText() && writeTables() && writeFkps() && writeSections() && writeDrawings() && writeFib() &&
           finish();
}

bool WordBinaryFileWriter::writeDataStream()
{
    StreamSink sink(*this, dataStream_);
    StreamOut out(sink, dataEnd_);
    for (PictureEntry& p : pictures) {
        // Each offset is checked before it is narrowed to 32 bits.
        if (out.offset() > 0xFFFFFFFF)
            return false;
        pictureOffsets_.push_back(static_cast<std::uint32_t>(out.offset()));
        if (!writePICFAndOfficeArtData(p, out))
            return false;
    }
    for (ObjectEntry& o : objects) {
        if (out.offset() > 0xFFFFFFFF)
            return false;
        objectOffsets_.push_back(static_cast<std::uint32_t>(out.offset()));
        if (!writeHyperlinkData(o.data, out))
            return false;
    }
    dataEnd_ = out.offset();
    return true;
}

void WordBinaryFileWriter::patchPictureLocations()
{
    // A picture-location operand holds an index into the pictures, or into the objects when the
    // same list also has kSprmCFData. It is replaced by that entry's Data offset. Example: index 1
    // with offsets {0, 2300} becomes 2300. A negative or out-of-range index is left unchanged.
    for (ChpxFkp& fkp : chpxFkps) {
        for (PropertyList& list : fkp.lists) {
            Sprm* loc = FindSprm(list, kSprmCPicLocation);
            if (!loc || loc->operand.size() < 4)
                continue;
            const std::vector<std::uint32_t>& offsets =
                FindSprm(list, kSprmCFData) ? objectOffsets_ : pictureOffsets_;
            const auto index = static_cast<std::int32_t>(Load32(loc->operand.data()));
            if (index >= 0 && static_cast<std::size_t>(index) < offsets.size())
                Store32(loc->operand.data(), offsets[static_cast<std::size_t>(index)]);
        }
    }
}

bool WordBinaryFileWriter::writeText()
{
    const std::size_t chars = unicode ? text.size() : text8.size();
    const std::uint64_t bytes = unicode ? 2 * std::uint64_t{chars} : chars;
    // The text must end below 2^30 bytes of the document stream.
    if (wordEnd_ + bytes > 0x3FFFFFFF)
        return false;
    // On a first write this is `fibSize()`, where `commit` placed `wordEnd_`.
    textOffset_ = static_cast<std::uint32_t>(wordEnd_);
    if (unicode) {
        std::vector<std::uint8_t> utf16(static_cast<std::size_t>(bytes));
        for (std::size_t i = 0; i < chars; ++i)
            Store16(utf16.data() + 2 * i, static_cast<std::uint16_t>(text[i]));
        if (!CFBWriter::writeAt(wordStream_, wordEnd_, utf16.data(), utf16.size()))
            return false;
    } else if (!CFBWriter::writeAt(wordStream_, wordEnd_, text8.data(), text8.size())) {
        return false;
    }
    wordEnd_ += bytes;

    // One piece holding all of the text.
    Pcd piece;
    // Example: 8-bit text at offset 900 gives fc 1800 | 0x40000000; Unicode text gives fc 900.
    piece.fc = unicode ? textOffset_ : (2 * textOffset_) | kCompressed;
    clx.pieces.cps = {0, static_cast<std::uint32_t>(chars)};
    clx.pieces.items = {piece};

    // Character positions become stream offsets.
    auto toFc = [this](std::uint32_t cp) {
        return unicode ? textOffset_ + 2 * cp : textOffset_ + cp;
    };
    for (std::uint32_t& fc : plcBteChpx.cps)
        fc = toFc(fc);
    for (std::uint32_t& fc : plcBtePapx.cps)
        fc = toFc(fc);
    for (ChpxFkp& fkp : chpxFkps) {
        for (std::uint32_t& fc : fkp.fcs)
            fc = toFc(fc);
    }
    for (PapxFkp& fkp : papxFkps) {
        for (std::uint32_t& fc : fkp.fcs)
            fc = toFc(fc);
    }

    std::uint32_t ccpText = officeArt.ccpText;
    const std::uint32_t ccpTxbx = officeArt.ccpTxbx;
    // A model that names no story lengths holds only main text.
    if (ccpText == 0 && ccpTxbx == 0)
        ccpText = static_cast<std::uint32_t>(chars);
    Store32(fib_.data() + kFibRgLwAt + kCcpText, ccpText);
    Store32(fib_.data() + kFibRgLwAt + kCcpTxbx, ccpTxbx);
    return true;
}

bool WordBinaryFileWriter::writeTables()
{
    if (!selectStream(tableStream_))
        return false;
    // The font table from the font list when the model holds no table.
    if (sttbfFfn.entries.empty() && !fonts.empty()) {
        sttbfFfn = Sttb{};
        sttbfFfn.fExtend = 0;
        for (const Ffn& f : fonts) {
            const std::vector<std::uint8_t> bytes = writeFfn(f);
            SttbEntry e;
            e.bytes.assign(bytes.begin(), bytes.end());
            sttbfFfn.entries.push_back(std::move(e));
        }
        sttbfFfn.cData = static_cast<std::uint32_t>(sttbfFfn.entries.size());
    }
    // nFibNew is the first word of FibRgCswNew.
    const std::size_t dopLength = DopLength(cswNew_, Load16(fibRgCswNew_.data()));
    if (!dopLength)
        return false;
    // These items are written unconditionally, so the style sheet always starts the table stream
    // at 0.
    if (!tableItem(kFibStshf, [this](StreamOut& o) { return writeStsh(stsh, o); }) ||
        !tableItem(kFibSttbfAssoc, [this](StreamOut& o) { return writeSttbW(sttbfAssoc, o); }) ||
        !tableItem(kFibSttbfFfn, [this](StreamOut& o) { return writeSttb(sttbfFfn, o); }) ||
        !tableItem(kFibClx, [this](StreamOut& o) { return writeClx(clx, o); }) ||
        !tableItem(kFibDop, [this, dopLength](StreamOut& o) { return o.put(dop.data(), dopLength); }))
        return false;
    // Empty field tables are not written, and their pairs keep whatever the FIB held.
    if (!plcfFldMom.cps.empty() && !tableItem(kFibPlcfFldMom, [this](StreamOut& o) { return writePlcFld(plcfFldMom, o); }))
        return false;
    if (!plcfFldTxbx.cps.empty() &&
        !tableItem(kFibPlcfFldTxbx, [this](StreamOut& o) { return writePlcFld(plcfFldTxbx, o); }))
        return false;
    if (!plcfBkf.cps.empty()) {
        // Bookmark starts, ends and names are written together, and only when starts exist.
        if (!tableItem(kFibPlcfBkf, [this](StreamOut& o) { return writePlc4(plcfBkf, o); }) ||
            !tableItem(kFibPlcfBkl,
                       [this](StreamOut& o) {
                           for (std::uint32_t cp : plcfBklCps) {
                               if (!o.u32(cp))
                                   return false;
                           }
                           return true;
                       }) ||
            !tableItem(kFibSttbfBkmk, [this](StreamOut& o) { return writeSttbW(sttbfBkmk, o); }))
            return false;
    }
    return true;
}

bool WordBinaryFileWriter::writeFkps()
{
    // A PLC with n items needs n + 1 positions; any other count fails the write.
    if (plcBteChpx.cps.size() != chpxFkps.size() + 1 || plcBtePapx.cps.size() != papxFkps.size() + 1)
        return false;
    // FKPs start on a 512-byte boundary so each page number is offset / 512. Example: `wordEnd_`
    // 1900 rounds to 2048, page 4.
    wordEnd_ = RoundUp(wordEnd_, kPage);
    std::uint8_t page[kFkpSize];
    plcBteChpx.items.assign(chpxFkps.size(), Elem4{});
    for (std::size_t i = 0; i < chpxFkps.size(); ++i) {
        if (!writeChpxFkp(chpxFkps[i], page) || !CFBWriter::writeAt(wordStream_, wordEnd_, page, sizeof page))
            return false;
        plcBteChpx.items[i].value = static_cast<std::uint32_t>(wordEnd_ / kPage) & kMaxPageNumber;
        wordEnd_ += kPage;
    }
    plcBtePapx.items.assign(papxFkps.size(), Elem4{});
    for (std::size_t i = 0; i < papxFkps.size(); ++i) {
        if (!writePapxFkp(papxFkps[i], page) || !CFBWriter::writeAt(wordStream_, wordEnd_, page, sizeof page))
            return false;
        plcBtePapx.items[i].value = static_cast<std::uint32_t>(wordEnd_ / kPage) & kMaxPageNumber;
        wordEnd_ += kPage;
    }
    // The bin tables are written only after the loops have filled in each FKP's page number.
    return tableItem(kFibPlcfBteChpx, [this](StreamOut& o) { return writePlc4(plcBteChpx, o); }) &&
           tableItem(kFibPlcfBtePapx, [this](StreamOut& o) { return writePlc4(plcBtePapx, o); });
}

bool WordBinaryFileWriter::writeSections()
{
    // A document without any section data is accepted. Otherwise n SEPXs need n + 1 positions.
    if (plcfSed.cps.empty() && sepxs.empty())
        return true;
    if (plcfSed.cps.size() != sepxs.size() + 1)
        return false;
    plcfSed.items.assign(sepxs.size(), Sed{});
    StreamSink sink(*this, wordStream_);
    for (std::size_t i = 0; i < sepxs.size(); ++i) {
        if (wordEnd_ > 0xFFFFFFFF)
            return false;
        StreamOut out(sink, wordEnd_);
        Sed& sed = plcfSed.items[i];
        // Each SEPX is appended to the document stream, and its offset is recorded in its SED
        // before it is written.
        sed.fcSepx = static_cast<std::uint32_t>(wordEnd_);
        if (!writeSepx(sepxs[i], out))
            return false;
        wordEnd_ = out.offset();
    }
    return tableItem(kFibPlcfSed, [this](StreamOut& o) { return writePlcfSed(plcfSed, o); });
}

bool WordBinaryFileWriter::writeDrawings()
{
    if (!drawing)
        return true;
    if (textBox) {
        if (!tableItem(kFibPlcftxbxTxt, [this](StreamOut& o) { return writePlcftxbxTxt(plcftxbxTxt, o); }) ||
            !tableItem(kFibPlcfTxbxBkd, [this](StreamOut& o) { return writePlcfTxbxBkd(plcfTxbxBkd, o); }))
            return false;
    }
    if (!plcSpaMom.cps.empty() && !tableItem(kFibPlcSpaMom, [this](StreamOut& o) { return writePlcSpa(plcSpaMom, o); }))
        return false;
    if (!tableItem(kFibDggInfo, [this](StreamOut& o) { return writeOfficeArtContent(officeArt, o); }))
        return false;
    // LibreOffice reads one record header more after a shape whose client
    // text box ends it, and drops the shape when the stream ends there: the
    // drawing, last in the table stream, is followed by one empty header,
    // so that the last text box or picture of a document is shown.
    StreamSink sink(*this, tableStream_);
    StreamOut out(sink, tableEnd_);
    if (!out.zeros(kRecordHeaderSize))
        return false;
    tableEnd_ = out.offset();
    return true;
}

bool WordBinaryFileWriter::writeFib()
{
    // Example: `wordEnd_` 5000 gives cbMac 5120.
    const std::uint64_t cbMac = RoundUp(wordEnd_, kPage);
    if (cbMac > 0xFFFFFFFF)
        return false;
    Store32(fib_.data() + kCbMac, static_cast<std::uint32_t>(cbMac));
    // cswNew and FibRgCswNew follow the pairs actually announced, not the full image. Example:
    // with 93 pairs, csw is at 898 and FibRgCswNew at 900.
    const std::size_t head = kPairsAt + 8 * std::size_t{Load16(fib_.data() + kCbRgFcLcbAt)};
    std::uint8_t csw[2];
    Store16(csw, cswNew_);
    return CFBWriter::writeAt(wordStream_, 0, fib_.data(), head) && CFBWriter::writeAt(wordStream_, head, csw, 2) &&
           (cswNew_ == 0 || CFBWriter::writeAt(wordStream_, head + 2, fibRgCswNew_.data(), 2 * std::size_t{cswNew_}));
}

} // namespace scrivlet
