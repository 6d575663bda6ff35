// One PDF source of a merge: the file parsed by the PDF library (objects read
// on demand) and read as a reader of damaged files reads it, its pages as
// the page tree really holds them, and a copier
// that brings into the output document exactly the objects that a value of
// the source reaches, each object once. Nothing of the source enters the
// output unless it is copied, so pages left out, their content and
// everything only they use stay out of the output file.
#pragma once

#include "app/filetools/objectscan.h"

#include <podofo/podofo.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace filetools {

// A page of the source with the attributes it inherits from the page tree
// resolved.
struct SourcePage {
    const PoDoFo::PdfObject* object = nullptr;    // the page's dictionary
    const PoDoFo::PdfObject* resources = nullptr; // its resources (may be a reference), or null
    PoDoFo::PdfRect box;                          // crop box within media box, else media box; never empty
    int rotation = 0;                             // /Rotate as 0, 90, 180 or 270
};

class PdfSource {
public:
    PdfSource();
    ~PdfSource();
    PdfSource(const PdfSource&) = delete;
    PdfSource& operator=(const PdfSource&) = delete;

    // Parses the file. An encrypted file is opened with the empty password,
    // else with `password` (user or owner password). A file whose
    // cross-reference data cannot be read is read from its object headers
    // instead (the table rebuilt by scanning, the last trailer that names a
    // catalog kept; none fails the load), and
    // an object the table does not place (a broken or misread entry) is
    // looked for the same way; a reference that neither finds is null.
    // Then walks the page
    // tree from the catalog's /Pages: every node is entered once (so loops
    // and shared nodes are cut), a page named twice in /Kids counts twice,
    // the page count the file claims is not used, and an entry that is not
    // a dictionary is left out with a warning. `cancel` is asked now and
    // then during the walk; a cancelled walk leaves the pages found so far.
    // Failures raise the library's PdfError (ePdfError_InvalidPassword for
    // a wrong or missing password, ePdfError_FileNotFound for a file that is
    // not a regular, readable file).
    void Load(const std::wstring& path, const char* password,
              const std::function<bool()>& cancel = {});

    // Load, from the bytes of a file.
    void LoadBytes(std::string bytes, const char* password, const std::function<bool()>& cancel = {});

    const std::vector<SourcePage>& Pages() const { return pages_; }

    // Entries of the page tree that the walk left out because they are no
    // page or cannot be read.
    int EntriesLeftOut() const { return leftOut_; }

    // The value `value` of this source as a value of `output`: direct
    // objects copied, every indirect object it reaches copied once into
    // `output` (streams with their stored bytes) and referenced there.
    // References to page objects (but those SetPageCopy names), page-tree
    // nodes and the catalog, and to objects the file does not hold, become
    // null: a copied value never pulls in other pages.
    PoDoFo::PdfObject Copy(const PoDoFo::PdfObject& value, PoDoFo::PdfMemDocument& output);

    // A new object of `output` holding a copy of `object` (a stream with its
    // stored bytes), whose references are copied as Copy copies them; each
    // call makes a new one.
    PoDoFo::PdfObject* CopyObject(const PoDoFo::PdfObject& object, PoDoFo::PdfMemDocument& output);

    // Makes `copy`, an object of the output document, the copy of the page
    // `page` of this source: a copied value that names the page names
    // `copy` from then on, instead of null. Nothing for a page that is not
    // an object of its own.
    void SetPageCopy(const PoDoFo::PdfObject& page, const PoDoFo::PdfReference& copy);

    // The document's catalog (a dictionary).
    const PoDoFo::PdfObject* Catalog() const { return catalog_; }

    // The document's information dictionary, null when it has none.
    const PoDoFo::PdfObject* Info() const;

    // The encryption the file was opened with, null for a plain file.
    const PoDoFo::PdfEncrypt* Encryption() const { return encrypt_; }

    // The object a reference names (followed a bounded number of times), a
    // direct value itself; null for null or a missing object.
    const PoDoFo::PdfObject* Resolve(const PoDoFo::PdfObject* value) const;

    // The stream of `object`, null when it has none. A stream whose /Length
    // does not end at its "endstream" is read up to its "endstream" (none:
    // empty), as readers repair such files.
    const PoDoFo::PdfStream* Stream(const PoDoFo::PdfObject& object) const;

private:
    const PoDoFo::PdfObject* Find(const PoDoFo::PdfReference& ref) const;
    const PoDoFo::PdfObject* FromScan(const PoDoFo::PdfReference& ref) const;
    const PoDoFo::PdfObject* FromObjectStream(const PoDoFo::PdfReference& ref) const;
    void MendStreamLength(const PoDoFo::PdfObject& object) const;
    void Rebuild(const char* password);
    const PoDoFo::PdfObject* Trailer() const;
    const PoDoFo::PdfObject* FindCatalog() const;
    void NoteRepair(const char* what) const;
    void WalkPages(const std::function<bool()>& cancel);
    PoDoFo::PdfObject CopyDirect(const PoDoFo::PdfObject& value, int depth);
    PoDoFo::PdfObject CopyReference(const PoDoFo::PdfReference& ref);
    void FillCopies();
    void DropPending();

    std::string bytes_;
    // Reads the bytes for objects found by scanning.
    PoDoFo::PdfRefCountedInputDevice device_;
    PoDoFo::PdfRefCountedBuffer buffer_;
    std::unique_ptr<PoDoFo::PdfVecObjects> objects_;
    std::unique_ptr<PoDoFo::PdfParser> parser_;
    // A file read from its object headers: the trailer found and the
    // encryption it names.
    std::unique_ptr<PoDoFo::PdfObject> rebuiltTrailer_;
    std::unique_ptr<PoDoFo::PdfEncrypt> rebuiltEncrypt_;
    PoDoFo::PdfEncrypt* encrypt_ = nullptr;
    // Object headers of the file (made on the first object the table does
    // not place), the numbers already read from them, the objects kept in
    // object streams by number, and the streams whose length was checked.
    mutable std::optional<std::map<unsigned, ObjectHeader>> headers_;
    mutable std::set<unsigned> headersRead_;
    mutable std::optional<std::map<unsigned, unsigned>> packed_;
    mutable std::set<const PoDoFo::PdfObject*> lengthChecked_;
    mutable std::set<std::string> repairsTold_;
    std::vector<SourcePage> pages_;
    int leftOut_ = 0;
    const PoDoFo::PdfObject* catalog_ = nullptr;
    // Copying state: objects of the source already copied, by object and
    // generation number, to their copies; copies whose content is still to
    // be filled in.
    PoDoFo::PdfMemDocument* output_ = nullptr;
    std::map<std::pair<unsigned, unsigned>, PoDoFo::PdfReference> copies_;
    std::vector<std::pair<const PoDoFo::PdfObject*, PoDoFo::PdfObject*>> pending_;
};

} // namespace filetools
