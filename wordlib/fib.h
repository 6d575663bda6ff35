// The pairs of the FIB's FibRgFcLcb97 that the Word library reads and
// writes: each is the offset (fc) and byte count (lcb) of one structure in
// the table stream, 8 * pair bytes into the FibRgFcLcb. One list for the
// reader and the writer, so that both name a structure by the same index.
#pragma once

#include <cstddef>

namespace scrivlet {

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
