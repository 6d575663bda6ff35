// The page-edge cutter that the desktop program runs for "Cut Edge(%)":
//
//   podofobox SOURCE OUTPUT media LEFT BOTTOM RIGHT TOP
//
// Every page loses the given percentages of the width (left, right) and
// height (bottom, top) of the box a viewer shows (its crop box within its
// media box), the edges named as the page is shown (after its /Rotate); the
// cut box becomes the page's media box, so the page keeps an area. The
// source is read as the merge reads it (a damaged table rebuilt, the page
// tree walked as it really is), and the output is a new document holding
// the pages in that order with what they and the catalog use (outlines,
// links, forms and information kept). An encrypted source that opens
// without a password gives an output that does too, with the same
// permissions. The output is created new: an existing file is never
// replaced.
//
// Exit status: 0 written, 1 bad arguments, 2 source unreadable (the reason
// on standard error), 3 output not written.
#include "app/filetools/mergesources.h"
#include "app/filetools/pdflib.h"
#include "app/filetools/pdfsource.h"
#include "engine/layout/fileutil.h"
#include "engine/layout/utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>

using namespace PoDoFo;

namespace {

bool ParsePercent(const char* text, int& out)
{
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < 0 || v > 49)
        return false;
    out = static_cast<int>(v);
    return true;
}

// Writes the bytes to a file that must not exist yet.
bool WriteNew(const std::string& path, const char* data, std::size_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    const bool ok = WriteAll(fd, data, size);
    if (::close(fd) != 0 || !ok) {
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

// The cuts of the stored box's edges (left, bottom, right, top) for cuts
// named as a page turned clockwise by `rotation` is shown: with a quarter
// turn the stored left edge is shown on top, and so on round.
void CutsOfStoredEdges(const int shown[4], int rotation, int stored[4])
{
    const int r = ((rotation % 360) + 360) % 360 / 90;
    // The shown edge each stored edge appears as, per quarter turn.
    static constexpr int kShownEdge[4][4] = {{0, 1, 2, 3}, {3, 0, 1, 2}, {2, 3, 0, 1}, {1, 2, 3, 0}};
    for (int i = 0; i < 4; ++i)
        stored[i] = shown[kShownEdge[r][i]];
}

PdfRect CutBox(const filetools::SourcePage& page, const int shownCut[4])
{
    int cut[4];
    CutsOfStoredEdges(shownCut, page.rotation, cut);
    const PdfRect& box = page.box;
    const double w = box.GetWidth(), h = box.GetHeight();
    return PdfRect(box.GetLeft() + w * cut[0] / 100.0, box.GetBottom() + h * cut[1] / 100.0,
                   w * (100 - cut[0] - cut[2]) / 100.0, h * (100 - cut[1] - cut[3]) / 100.0);
}

// Page keys the cutter sets itself, from the page and what it inherits.
bool SetByCutter(const PdfName& key)
{
    for (const char* own : {"Parent", "Type", "MediaBox", "CropBox", "Rotate", "Resources"})
        if (key == PdfName(own))
            return true;
    return false;
}

// Copies every page of `source`, in page-tree order, into the page tree of
// `output` with its cut box; a page named several times in the tree becomes
// a page each time. References of the copied values to a page name its
// (first) copy.
void CopyCutPages(filetools::PdfSource& source, PdfMemDocument& output, const int shownCut[4])
{
    PdfObject* root = output.GetPagesTree()->GetObject();
    std::map<const PdfObject*, PdfObject*> firstCopy;
    for (const filetools::SourcePage& page : source.Pages()) {
        if (firstCopy.count(page.object))
            continue;
        PdfObject* copy = output.GetObjects().CreateObject(PdfVariant(PdfDictionary()));
        firstCopy.emplace(page.object, copy);
        source.SetPageCopy(*page.object, copy->Reference());
    }
    PdfArray kids;
    for (const filetools::SourcePage& page : source.Pages()) {
        PdfObject*& first = firstCopy[page.object];
        PdfObject* copy = first ? first : output.GetObjects().CreateObject(PdfVariant(PdfDictionary()));
        first = nullptr; // later appearances get pages of their own
        PdfDictionary& d = copy->GetDictionary();
        for (const auto& [key, value] : page.object->GetDictionary().GetKeys())
            if (!SetByCutter(key))
                d.AddKey(key, source.Copy(*value, output));
        d.AddKey(PdfName::KeyType, PdfName("Page"));
        d.AddKey("Parent", root->Reference());
        if (page.resources)
            d.AddKey("Resources", source.Copy(*page.resources, output));
        PdfVariant box;
        CutBox(page, shownCut).ToVariant(box);
        d.AddKey("MediaBox", box);
        if (page.rotation != 0)
            d.AddKey("Rotate", PdfVariant(static_cast<pdf_int64>(page.rotation)));
        kids.push_back(copy->Reference());
    }
    root->GetDictionary().AddKey("Kids", kids);
    root->GetDictionary().AddKey("Count", PdfVariant(static_cast<pdf_int64>(kids.size())));
}

// The catalog's entries (outlines, names, forms...) but its page tree, and
// the document information.
void CopyDocumentEntries(filetools::PdfSource& source, PdfMemDocument& output)
{
    PdfDictionary& catalog = output.GetCatalog()->GetDictionary();
    for (const auto& [key, value] : source.Catalog()->GetDictionary().GetKeys())
        if (key != PdfName("Pages") && key != PdfName::KeyType)
            catalog.AddKey(key, source.Copy(*value, output));
    if (const PdfObject* info = source.Info())
        for (const auto& [key, value] : info->GetDictionary().GetKeys())
            output.GetInfo()->GetObject()->GetDictionary().AddKey(key, source.Copy(*value, output));
}

// The key length the library takes for a source key of `bits`.
PdfEncrypt::EPdfKeyLength KeyLength(int bits)
{
    for (PdfEncrypt::EPdfKeyLength length :
         {PdfEncrypt::ePdfKeyLength_40, PdfEncrypt::ePdfKeyLength_56, PdfEncrypt::ePdfKeyLength_80,
          PdfEncrypt::ePdfKeyLength_96, PdfEncrypt::ePdfKeyLength_128})
        if (bits == static_cast<int>(length))
            return length;
    return PdfEncrypt::ePdfKeyLength_128;
}

// The encryption of the output of an encrypted source, which opened
// without a password: the same method and permissions, the empty user
// password, and an owner password nobody knows (the source's cannot be
// read back), so that the cut copy is no less protected.
std::unique_ptr<PdfEncrypt> SameProtection(const PdfEncrypt& source)
{
    std::random_device random;
    std::string owner;
    for (int i = 0; i < 32; ++i)
        owner += "0123456789abcdef"[random() % 16];
    // The permission bits the library sets; the reserved ones it adds.
    constexpr int kPermissionBits = 0xF3C;
    const int permissions = source.GetPValue() & kPermissionBits;
    PdfEncrypt::EPdfEncryptAlgorithm algorithm = source.GetEncryptAlgorithm();
    PdfEncrypt::EPdfKeyLength length = KeyLength(source.GetKeyLength());
    switch (algorithm) {
    case PdfEncrypt::ePdfEncryptAlgorithm_RC4V1:
        length = PdfEncrypt::ePdfKeyLength_40;
        break;
    case PdfEncrypt::ePdfEncryptAlgorithm_AESV2:
        length = PdfEncrypt::ePdfKeyLength_128;
        break;
    case PdfEncrypt::ePdfEncryptAlgorithm_AESV3:
    case PdfEncrypt::ePdfEncryptAlgorithm_AESV3R6:
        length = PdfEncrypt::ePdfKeyLength_256;
        break;
    default:
        break;
    }
    return std::unique_ptr<PdfEncrypt>(PdfEncrypt::CreatePdfEncrypt("", owner, permissions, algorithm, length));
}

} // namespace

int main(int argc, char** argv)
{
    int shownCut[4] = {0, 0, 0, 0}; // left, bottom, right, top as shown
    if (argc != 8 || std::string(argv[3]) != "media" || !ParsePercent(argv[4], shownCut[0]) ||
        !ParsePercent(argv[5], shownCut[1]) || !ParsePercent(argv[6], shownCut[2]) ||
        !ParsePercent(argv[7], shownCut[3])) {
        std::fprintf(stderr, "usage: podofobox SOURCE OUTPUT media LEFT BOTTOM RIGHT TOP (0-49 each)\n");
        return 1;
    }
    const std::wstring source = utf8::ToWide(argv[1]);
    const std::string output = argv[2];
    filetools::SetUpPdfLibrary();

    // A file that cannot be read, or holds no page, fails with the reason.
    filetools::PdfSource document;
    if (const filetools::SourceProblem problem = filetools::LoadPdfSource(document, source, nullptr);
        problem.fault != filetools::SourceFault::None) {
        std::fprintf(stderr, "podofobox: %s\n", problem.detail.c_str());
        return 2;
    }
    try {
        PdfMemDocument cut;
        CopyCutPages(document, cut, shownCut);
        CopyDocumentEntries(document, cut);
        std::unique_ptr<PdfEncrypt> protection;
        if (document.Encryption())
            protection = SameProtection(*document.Encryption());
        PdfRefCountedBuffer buffer;
        PdfOutputDevice device(&buffer);
        PdfWriter writer(&cut.GetObjects(), cut.GetTrailer());
        writer.SetPdfVersion(cut.GetPdfVersion());
        if (protection)
            writer.SetEncrypted(*protection);
        writer.Write(&device);
        if (!WriteNew(output, buffer.GetBuffer(), device.GetLength())) {
            std::fprintf(stderr, "podofobox: cannot create %s (it may exist already)\n", output.c_str());
            return 3;
        }
    } catch (const PdfError& e) {
        std::fprintf(stderr, "podofobox: %s\n", filetools::ProblemOf(source, e, nullptr).detail.c_str());
        return 3;
    }
    return 0;
}
