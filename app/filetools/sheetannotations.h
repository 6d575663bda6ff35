// The annotations, links and form fields of pages placed on sheets. Each
// placed page's annotations are copied onto its sheet (a fresh copy for
// every placement), their geometry mapped by the matrix that placed the
// page and their appearances turned with it, so that the sheet looks as the
// page did. Links to pages of the output point at the sheet that shows the
// page's first placement, where the page is; links to pages left out are
// dropped. Named destinations are resolved to the page they name. Form
// fields join one AcroForm of the output with their parents, holding only
// the widgets placed.
#pragma once

#include "app/filetools/pdfsource.h"

#include <podofo/podofo.h>

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace filetools {

// The six numbers of a PDF matrix [a b c d e f].
using Matrix = std::array<double, 6>;

class SheetAnnotations {
public:
    explicit SheetAnnotations(PoDoFo::PdfMemDocument& output);

    // Copies the annotations of `page` of `source`, drawn onto `sheet` under
    // `m`, to the sheet's /Annots. An annotation that cannot be read is left
    // out with a warning; the others stay.
    void Place(PdfSource& source, const SourcePage& page, const Matrix& m, PoDoFo::PdfObject& sheet);

    // Points the links at the sheets of their pages (links to pages that no
    // sheet shows are removed) and writes the output's AcroForm when a field
    // was placed. Once, after the last placement.
    void Finish();

private:
    // A link whose target is known only when every page is placed.
    struct PendingLink {
        PoDoFo::PdfObject* annotation; // in the output
        PoDoFo::PdfObject* sheet;      // holding it in /Annots
        bool inAction;                 // the destination goes to /A /D, else /Dest
        bool removable;                // a link without its target is dropped
        const PdfSource* source;
        const PoDoFo::PdfObject* target; // the source's page object
        PoDoFo::PdfArray view;           // the destination after its page
    };
    struct Placed {
        PoDoFo::PdfReference sheet;
        Matrix m;
    };

    // Fills `copy` from the annotation `original`; false when it is a link
    // that leads nowhere. Links and the field it belongs to are added to
    // `links` and `parent` (its field parent, or itself for a field of its
    // own), to be registered once the copy is whole.
    bool CopyAnnotation(PdfSource& source, const PoDoFo::PdfObject& original, const Matrix& m,
                        PoDoFo::PdfObject& sheet,
                        const std::map<const PoDoFo::PdfObject*, PoDoFo::PdfObject*>& copies,
                        PoDoFo::PdfObject& copy, std::vector<PendingLink>& links,
                        const PoDoFo::PdfObject*& parent, bool& field);
    // The explicit destination (its page first) that `destination` is or
    // names; null when there is none.
    const PoDoFo::PdfArray* ExplicitDestination(const PdfSource& source, const PoDoFo::PdfObject* destination);
    const PoDoFo::PdfObject* NamedDestination(const PdfSource& source, const PoDoFo::PdfObject& name);
    PoDoFo::PdfObject Appearance(PdfSource& source, const PoDoFo::PdfObject& value, const Matrix& turn);
    PoDoFo::PdfObject* Field(PdfSource& source, const PoDoFo::PdfObject& field, int pass, int depth);
    void AddToParent(PdfSource& source, const PoDoFo::PdfObject* parent, PoDoFo::PdfObject& child,
                     int pass, int depth);
    void AddTopField(PoDoFo::PdfObject& field);
    void JoinForm(PdfSource& source);
    void WriteForm();

    PoDoFo::PdfMemDocument& output_;
    // The first placement of each source page, by source and page object.
    std::map<std::pair<const PdfSource*, const PoDoFo::PdfObject*>, Placed> placed_;
    std::vector<PendingLink> links_;
    // How often each source page was placed.
    std::map<std::pair<const PdfSource*, const PoDoFo::PdfObject*>, int> passes_;
    // Fields copied, by source, field object and pass (a page placed for
    // the second time gets a second set of fields, its own values); the
    // kids each copy gets; the fields without parent, in order.
    std::map<std::tuple<const PdfSource*, const PoDoFo::PdfObject*, int>, PoDoFo::PdfObject*> fields_;
    std::map<PoDoFo::PdfObject*, PoDoFo::PdfArray> kids_;
    std::vector<PoDoFo::PdfObject*> topFields_;
    // Fields whose parents are being copied: a parent among them is a loop.
    std::set<const PoDoFo::PdfObject*> inProgress_;
    std::set<std::string> topNames_;
    // Each source's named destinations of its name tree.
    std::map<const PdfSource*, std::map<std::string, const PoDoFo::PdfObject*>> destinationNames_;
    // The sources whose AcroForm has joined the output's.
    std::set<const PdfSource*> forms_;
    PoDoFo::PdfDictionary resources_;
    std::optional<PoDoFo::PdfObject> appearance_;
    bool needAppearances_ = false;
};

} // namespace filetools
