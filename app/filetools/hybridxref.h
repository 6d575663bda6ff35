// Objects of a hybrid file that the PDF library does not read: the file's
// classic cross-reference table marks the objects kept in object streams as
// free, and only its trailer's /XRefStm names the stream that places them.
#pragma once

#include <podofo/podofo.h>

#include <cstddef>
#include <vector>

namespace filetools {

// Reads the cross-reference stream that `trailer`'s /XRefStm names in the
// file's `bytes` and adds to `objects` every object it places in an object
// stream that `objects` does not hold with generation 0. Gives the numbers
// added. A stream that cannot be read adds nothing (with a warning); a file
// without /XRefStm is left as it was.
// Reads the objects `numbers` of the object stream `stream` (an object of
// `objects`, generation 0) into `objects`; gives the numbers added. A
// stream that is not an object stream adds nothing.
std::vector<PoDoFo::pdf_objnum> AddFromObjectStream(PoDoFo::PdfVecObjects& objects, PoDoFo::pdf_objnum stream,
                                                    const std::vector<PoDoFo::pdf_objnum>& numbers);

std::vector<PoDoFo::pdf_objnum> AddHybridObjects(PoDoFo::PdfVecObjects& objects,
                                                 const PoDoFo::PdfObject* trailer,
                                                 const char* bytes, std::size_t size);

} // namespace filetools
