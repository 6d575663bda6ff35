// Fuzz target: a merge source over arbitrary file bytes: parsed, its page
// tree walked (a damaged table rebuilt by scanning, stream lengths
// mended), a hybrid file's object streams read, and its first pages
// placed on sheets of an output document that is then written. Every input
// must end with pages placed or the library's PdfError, nothing else.
#include "app/filetools/pdfsource.h"
#include "app/filetools/sheetlayout.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t kMaxPlaced = 16;
    try {
        filetools::PdfSource source;
        source.LoadBytes(std::string(reinterpret_cast<const char*>(data), size), nullptr);
        PoDoFo::PdfMemDocument output;
        filetools::SheetLayout layout(output, 2, 595, 842, 0);
        std::size_t placed = 0;
        for (const filetools::SourcePage& page : source.Pages()) {
            if (placed++ == kMaxPlaced)
                break;
            try {
                layout.PlacePage(source, page);
            } catch (const PoDoFo::PdfError&) {
            }
        }
        layout.Finish();
        PoDoFo::PdfRefCountedBuffer buffer;
        PoDoFo::PdfOutputDevice device(&buffer);
        output.Write(&device);
    } catch (const PoDoFo::PdfError&) {
    }
    return 0;
}
