// The page-edge cutter that the desktop program runs for "Cut Edge(%)":
//
//   podofobox SOURCE OUTPUT media LEFT BOTTOM RIGHT TOP
//
// Every page's media box loses the given percentages of its width (left,
// right) and height (bottom, top), the edges named as the page is shown
// (after its /Rotate); a crop box is narrowed to the new media box. The output is created new: an existing file is never replaced.
// Exit status: 0 written, 1 bad arguments, 2 source unreadable, 3 output
// not written.
#include "app/filetools/hybridxref.h"
#include "app/filetools/pdflib.h"
#include "engine/layout/fileutil.h"
#include "engine/layout/utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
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

PdfRect Intersect(const PdfRect& a, const PdfRect& b)
{
    const double left = std::max(a.GetLeft(), b.GetLeft());
    const double bottom = std::max(a.GetBottom(), b.GetBottom());
    const double right = std::min(a.GetLeft() + a.GetWidth(), b.GetLeft() + b.GetWidth());
    const double top = std::min(a.GetBottom() + a.GetHeight(), b.GetBottom() + b.GetHeight());
    return PdfRect(left, bottom, std::max(0.0, right - left), std::max(0.0, top - bottom));
}

void SetBox(PdfPage& page, const char* key, const PdfRect& rect)
{
    PdfVariant value;
    rect.ToVariant(value);
    page.GetObject()->GetDictionary().AddKey(PdfName(key), value);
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

// The document with write access to its trailer, which the library keeps
// to itself.
class CutDocument : public PdfMemDocument {
public:
    PdfObject* Trailer() { return PdfDocument::GetTrailer(); }
};

bool HasType(const PdfObject& object, const char* type)
{
    if (!object.IsDictionary())
        return false;
    const PdfObject* t = object.GetDictionary().GetKey(PdfName::KeyType);
    return t && t->IsName() && t->GetName() == PdfName(type);
}

// Makes the loaded document whole and the written one consistent: a hybrid
// file's objects kept in object streams (which the library reads as free)
// are added; the /Info the library made up on a number one of them owns
// moves to a new number (the object it leaves is kept in `displaced`, as the
// document still points at it); the source's cross-reference and object
// streams, which describe only the source file's layout, are dropped; and
// objects made later take new numbers, never a number the source freed.
void MendObjects(CutDocument& doc, const std::string& bytes, std::unique_ptr<PdfObject>& displaced)
{
    PdfVecObjects& objects = doc.GetObjects();
    objects.SetCanReuseObjectNumbers(false);
    const std::vector<pdf_objnum> added =
        filetools::AddHybridObjects(objects, doc.GetTrailer(), bytes.data(), bytes.size());
    PdfObject* trailer = doc.Trailer();
    const PdfObject* infoRef = trailer->GetDictionary().GetKey("Info");
    if (infoRef && infoRef->IsReference() &&
        std::find(added.begin(), added.end(), infoRef->GetReference().ObjectNumber()) != added.end()) {
        const PdfReference old = infoRef->GetReference();
        const PdfObject* info = objects.GetObject(old);
        if (info) {
            PdfObject* moved = objects.CreateObject(static_cast<const PdfVariant&>(*info));
            trailer->GetDictionary().AddKey("Info", moved->Reference());
            displaced.reset(objects.RemoveObject(old, false));
        } else {
            trailer->GetDictionary().RemoveKey("Info");
        }
    }
    std::vector<PdfReference> layout;
    for (const PdfObject* object : objects)
        if (HasType(*object, "XRef") || HasType(*object, "ObjStm"))
            layout.push_back(object->Reference());
    for (const PdfReference& ref : layout)
        delete objects.RemoveObject(ref, false);
}

const char* Describe(const PdfError& e)
{
    const char* text = PdfError::ErrorMessage(e.GetError());
    return text ? text : "PDF library error";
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
    const std::string source = argv[1];
    const std::string output = argv[2];
    filetools::SetUpPdfLibrary();

    // Outlives the document, which may point at it.
    std::unique_ptr<PdfObject> displaced;
    CutDocument doc;
    try {
        std::string bytes;
        if (!ReadWholeFile(utf8::ToWide(source), bytes))
            PODOFO_RAISE_ERROR(ePdfError_FileNotFound);
        filetools::LoadWithPassword(doc, utf8::ToWide(source), false, nullptr);
        MendObjects(doc, bytes, displaced);
    } catch (const PdfError& e) {
        std::fprintf(stderr, "podofobox: cannot read %s: %s\n", source.c_str(),
                     Describe(e));
        return 2;
    }
    try {
        for (int i = 0; i < doc.GetPageCount(); ++i) {
            PdfPage* page = doc.GetPage(i);
            if (!page)
                continue;
            int cut[4];
            CutsOfStoredEdges(shownCut, page->GetRotation(), cut);
            const PdfRect media = page->GetMediaBox();
            const double w = media.GetWidth();
            const double h = media.GetHeight();
            const PdfRect cutBox(media.GetLeft() + w * cut[0] / 100.0, media.GetBottom() + h * cut[1] / 100.0,
                                 w * (100 - cut[0] - cut[2]) / 100.0, h * (100 - cut[1] - cut[3]) / 100.0);
            const bool hadCrop = page->GetObject()->GetDictionary().HasKey(PdfName("CropBox"));
            const PdfRect crop = page->GetCropBox();
            SetBox(*page, "MediaBox", cutBox);
            if (hadCrop)
                SetBox(*page, "CropBox", Intersect(crop, cutBox));
        }
        PdfRefCountedBuffer buffer;
        PdfOutputDevice device(&buffer);
        doc.Write(&device);
        if (!WriteNew(output, buffer.GetBuffer(), device.GetLength())) {
            std::fprintf(stderr, "podofobox: cannot create %s (it may exist already)\n", output.c_str());
            return 3;
        }
    } catch (const PdfError& e) {
        std::fprintf(stderr, "podofobox: %s\n", Describe(e));
        return 3;
    }
    return 0;
}
