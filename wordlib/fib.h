// The fields of a Word document's FIB that both the reader and the writer
// of the Word library address, in one place so that both name a field by
// the same offset or index.
#pragma once

#include <cstddef>
#include <cstdint>

namespace scrivlet {

// FibBase flag: the table stream is "1Table", not "0Table".
constexpr std::uint16_t kFibWhichTblStm = 0x0200;

// Offsets in FibRgLw97 of the story lengths in characters: main text,
// footnotes, headers, comments, endnotes, text boxes.
constexpr std::size_t kCcpText = 12;
constexpr std::size_t kCcpFtn = 16;
constexpr std::size_t kCcpHdd = 20;
constexpr std::size_t kCcpAtn = 28;
constexpr std::size_t kCcpEdn = 32;
constexpr std::size_t kCcpTxbx = 36;

// The pairs of the FibRgFcLcb97: each is the offset (fc) and byte count
// (lcb) of one structure in the table stream, 8 * pair bytes into the
// FibRgFcLcb.
enum FibPair : std::size_t {
    kFibStshfOrig = 0,
    kFibStshf = 1,
    kFibPlcffndRef = 2,
    kFibPlcfSed = 6,
    kFibPlcfBteChpx = 12,
    kFibPlcfBtePapx = 13,
    kFibSttbfFfn = 15,
    kFibPlcfFldMom = 16,
    kFibSttbfBkmk = 21,
    kFibPlcfBkf = 22,
    kFibPlcfBkl = 23,
    kFibDop = 31,
    kFibSttbfAssoc = 32,
    kFibClx = 33,
    kFibPlcSpaMom = 40,
    kFibPlcfendRef = 46,
    kFibDggInfo = 50,
    kFibPlcftxbxTxt = 56,
    kFibPlcfFldTxbx = 57,
    kFibPlcfTxbxBkd = 75,
};

} // namespace scrivlet
