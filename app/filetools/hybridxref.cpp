/*
 * Recovers the objects of a hybrid PDF that its classic cross-reference table leaves out: those
 * stored inside object streams and listed only in the cross-reference stream that the trailer's
 * /XRefStm names. AddHybridObjects parses that stream, decodes its rows by their /W widths over
 * the /Index or /Size ranges, and groups the compressed entries whose numbers the object table
 * lacks by the object stream that holds them. AddFromObjectStream then reads each such stream and
 * appends the objects it finds to the same PdfVecObjects, so both functions grow one shared table.
 * Each returns the numbers it added.
 */
#include "app/filetools/hybridxref.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

using namespace PoDoFo;

namespace filetools {

// Adds, as generation 0, each of `numbers` that the stream's header lists. Numbers it does not
// list are skipped, and an unusable stream gives an empty list.
std::vector<pdf_objnum> AddFromObjectStream(PdfVecObjects& objects, pdf_objnum stream,
                                            const std::vector<pdf_objnum>& numbers)
{
    std::vector<pdf_objnum> added;
    const PdfObject* holder = objects.GetObject(PdfReference(stream, 0));
    if (!holder || !holder->IsDictionary() || !holder->HasStream())
        return added;
    const PdfObject* n = holder->GetDictionary().GetKey("N");
    const PdfObject* first = holder->GetDictionary().GetKey("First");
    if (!n || !first || !n->IsNumber() || !first->IsNumber())
        return added;
    char* data = nullptr;
    pdf_long length = 0;
    holder->GetStream()->GetFilteredCopy(&data, &length);
    const std::string body(data, static_cast<std::size_t>(length));
    podofo_free(data);
    // /First must fall within the decoded data, because the header ends and the objects' offsets
    // start there.
    if (first->GetNumber() < 0 || static_cast<std::uint64_t>(first->GetNumber()) > body.size())
        return added;
    const auto start = static_cast<std::size_t>(first->GetNumber());
    // The header: pairs of object number and offset from /First.
    std::map<pdf_objnum, std::size_t> offsets;
    PdfTokenizer header(body.data(), start);
    // Each pair needs at least one byte of header, so at most `start` pairs are read however large
    // /N claims to be.
    for (pdf_int64 i = 0; i < n->GetNumber() && i < static_cast<pdf_int64>(start); ++i) {
        const pdf_long number = header.GetNextNumber();
        const pdf_long offset = header.GetNextNumber();
        // A pair whose offset would point past the data is dropped; for a repeated number, emplace
        // keeps the first offset.
        if (number >= 0 && number <= 0x7FFFFFFF && offset >= 0 &&
            static_cast<std::uint64_t>(offset) < body.size() - start)
            offsets.emplace(static_cast<pdf_objnum>(number), static_cast<std::size_t>(offset));
    }
    for (pdf_objnum number : numbers) {
        const auto it = offsets.find(number);
        if (it == offsets.end())
            continue;
        // The stream as a whole was decrypted: its objects are plain.
        PdfTokenizer reader(body.data() + start + it->second, body.size() - start - it->second);
        PdfVariant value;
        reader.GetNextVariant(value, nullptr);
        // The unique_ptr frees the object if push_back throws; once the table holds it, ownership
        // passes and the object is released.
        auto object = std::make_unique<PdfObject>(PdfReference(number, 0), value);
        objects.push_back(object.get());
        object.release();
        added.push_back(number);
    }
    return added;
}

std::vector<pdf_objnum> AddHybridObjects(PdfVecObjects& objects, const PdfObject* trailer,
                                         const char* bytes, std::size_t size)
{
    std::vector<pdf_objnum> added;
    const PdfObject* at = trailer && trailer->IsDictionary() ? trailer->GetDictionary().GetKey("XRefStm") : nullptr;
    // The offset must lie inside the file's bytes; 0 and negative values are refused too.
    if (!at || !at->IsNumber() || at->GetNumber() <= 0 ||
        static_cast<std::uint64_t>(at->GetNumber()) >= size)
        return added;
    try {
        // Cross-reference streams are never encrypted.
        PdfRefCountedBuffer buffer(4096);
        PdfParserObject xref(&objects, PdfRefCountedInputDevice(bytes, size), buffer,
                             static_cast<pdf_long>(at->GetNumber()));
        // The stream is parsed at once, so its dictionary and data are ready for the checks below.
        xref.SetLoadOnDemand(false);
        xref.ParseFile(nullptr);
        if (!xref.IsDictionary() || !xref.HasStream())
            return added;
        const PdfObject* w = xref.GetDictionary().GetKey("W");
        if (!w || !w->IsArray() || w->GetArray().GetSize() != 3)
            return added;
        int widths[3];
        for (int i = 0; i < 3; ++i) {
            const PdfObject& v = w->GetArray()[static_cast<std::size_t>(i)];
            // Widths over 8 bytes would overflow the 64-bit field values decoded below.
            if (!v.IsNumber() || v.GetNumber() < 0 || v.GetNumber() > 8)
                return added;
            widths[i] = static_cast<int>(v.GetNumber());
        }
        const std::size_t rowSize = static_cast<std::size_t>(widths[0] + widths[1] + widths[2]);
        std::vector<std::pair<long long, long long>> ranges; // first number, count
        if (const PdfObject* index = xref.GetDictionary().GetKey("Index"); index && index->IsArray()) {
            const PdfArray& a = index->GetArray();
            for (std::size_t i = 0; i + 1 < a.GetSize(); i += 2)
                if (a[i].IsNumber() && a[i + 1].IsNumber())
                    ranges.emplace_back(a[i].GetNumber(), a[i + 1].GetNumber());
        } else if (const PdfObject* count = xref.GetDictionary().GetKey("Size"); count && count->IsNumber()) {
            // Without /Index, one range covers objects 0 up to /Size.
            ranges.emplace_back(0, count->GetNumber());
        }
        char* data = nullptr;
        pdf_long length = 0;
        xref.GetStream()->GetFilteredCopy(&data, &length);
        const std::string rows(data, static_cast<std::size_t>(length));
        podofo_free(data);

        // Reads a big-endian field of `width` bytes; e.g. the bytes 00 0C give 12. A zero width
        // gives the default value.
        auto field = [&](std::size_t from, int width, unsigned long long fallback) {
            if (width == 0)
                return fallback;
            unsigned long long v = 0;
            for (int i = 0; i < width; ++i)
                v = v << 8 | static_cast<unsigned char>(rows[from + static_cast<std::size_t>(i)]);
            return v;
        };
        // Objects in object streams that the table did not give: by stream.
        std::map<unsigned long long, std::vector<pdf_objnum>> missing;
        std::size_t row = 0;
        for (const auto& [first, count] : ranges) {
            // Rows are counted across all ranges, and decoding stops at the first row that the
            // data cannot hold whole.
            for (long long k = 0; k < count && rowSize > 0 && (row + 1) * rowSize <= rows.size(); ++k, ++row) {
                const std::size_t base = row * rowSize;
                // Only type 2 rows (objects inside an object stream) matter; a missing type field
                // counts as type 1. E.g. with W [1 2 1], the row 02 00 0C 03 is type 2 in stream
                // 12.
                if (field(base, widths[0], 1) != 2 || first + k < 0 || first + k > 0x7FFFFFFF)
                    continue;
                const auto number = static_cast<pdf_objnum>(first + k);
                // Objects that the classic table already loaded are kept and never replaced.
                if (!objects.GetObject(PdfReference(number, 0)))
                    missing[field(base + static_cast<std::size_t>(widths[0]), widths[1], 0)].push_back(number);
            }
        }
        for (const auto& [stream, numbers] : missing) {
            if (stream > 0x7FFFFFFF)
                continue;
            const auto some = AddFromObjectStream(objects, static_cast<pdf_objnum>(stream), numbers);
            added.insert(added.end(), some.begin(), some.end());
        }
    } catch (const PdfError&) {
        // A damaged stream only logs this warning; the numbers added before the failure are still
        // returned.
        PdfError::LogMessage(eLogSeverity_Warning,
                             "The cross-reference stream of a hybrid file cannot be read.\n");
    }
    return added;
}

} // namespace filetools
