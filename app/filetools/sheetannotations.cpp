/*
 * Copies the annotations of a source page onto the output sheet that the page is placed on,
 * mapping their geometry through the placement matrix and copying every other value through
 * PdfSource::Copy. Links and go-to actions get their destination only in Finish, once all pages
 * are placed, because only then is the sheet holding the target page known. Widgets that belong to
 * fields are joined into a copied field tree, and each source's AcroForm resources are merged as
 * its first field arrives. Place is called for each placement, then Finish once; state such as
 * placed_, links_, fields_ and topFields_ carries from one to the other.
 */
#include "app/filetools/sheetannotations.h"

#include <algorithm>
#include <cmath>

using namespace PoDoFo;

namespace filetools {

namespace {

// Field parents followed above a widget before the rest counts as a loop.
constexpr int kMaxFieldDepth = 32;
// Nodes of a source's name tree of destinations read at most.
constexpr int kMaxNameTreeNodes = 100000;
// Below this a matrix entry counts as zero: the placement is axis-aligned
// or a quarter turn.
constexpr double kZero = 1e-9;

// True only for a name object equal to `name`; a reference is not followed here, so callers pass
// values they have already resolved.
bool NameIs(const PdfObject* value, const char* name)
{
    return value && value->IsName() && value->GetName() == PdfName(name);
}

// Integers and reals both count; callers read either kind with GetReal.
bool IsNumber(const PdfObject* value)
{
    return value && (value->IsNumber() || value->IsReal());
}

// The point (x, y) under m.
std::pair<double, double> Apply(const Matrix& m, double x, double y)
{
    // Row-vector form of the matrix [a b c d e f]: x' = a·x + c·y + e, y' = b·x + d·y + f; for
    // example {0,1,-1,0,0,0} takes (10, 0) to (0, 10).
    return {m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]};
}

// `first`, then `then`.
Matrix Compose(const Matrix& first, const Matrix& then)
{
    // The product first × then; for example scaling by 2 and then shifting by 10 in x,
    // {2,0,0,2,0,0} then {1,0,0,1,10,0}, gives {2,0,0,2,10,0}, so (1, 1) goes to (12, 2).
    return {first[0] * then[0] + first[1] * then[2], first[0] * then[1] + first[1] * then[3],
            first[2] * then[0] + first[3] * then[2], first[2] * then[1] + first[3] * then[3],
            first[4] * then[0] + first[5] * then[2] + then[4],
            first[4] * then[1] + first[5] * then[3] + then[5]};
}

// The turn (and mirror) of m without its scale and shift.
Matrix TurnOf(const Matrix& m)
{
    // The scale is taken as the square root of |determinant|, so a uniform scale divides out; for
    // example {0,2,-2,0,5,5} has determinant 4 and s = 2, which gives {0,1,-1,0,0,0}, with the
    // shift dropped.
    const double s = std::sqrt(std::fabs(m[0] * m[3] - m[1] * m[2]));
    // A zero, NaN or infinite determinant gives the identity, so a degenerate placement counts as
    // unturned.
    if (!(s > 0) || !std::isfinite(s))
        return {1, 0, 0, 1, 0, 0};
    return {m[0] / s, m[1] / s, m[2] / s, m[3] / s, 0, 0};
}

bool Unturned(const Matrix& turn)
{
    // Identity within kZero; a mirror or a quarter turn fails the test, and only then does
    // CopyAnnotation rebuild /AP.
    return std::fabs(turn[0] - 1) < kZero && std::fabs(turn[3] - 1) < kZero &&
           std::fabs(turn[1]) < kZero && std::fabs(turn[2]) < kZero;
}

// The numbers of an array (references allowed); false when it holds
// anything else.
bool Numbers(const PdfSource& source, const PdfObject* value, std::vector<double>& out)
{
    // The array itself and each of its items may be references.
    value = source.Resolve(value);
    if (!value || !value->IsArray())
        return false;
    // The vector is cleared only after the array check, and on a bad item it keeps the numbers
    // read before it, so callers rely on the return value alone.
    out.clear();
    for (const PdfObject& item : value->GetArray()) {
        const PdfObject* n = source.Resolve(&item);
        // A single non-number or non-finite item refuses the whole array.
        if (!IsNumber(n) || !std::isfinite(n->GetReal()))
            return false;
        out.push_back(n->GetReal());
    }
    return true;
}

// Points x1 y1 x2 y2 ... under m.
PdfArray MapPoints(const Matrix& m, const std::vector<double>& points)
{
    PdfArray out;
    // Numbers are read in pairs, and an odd last number is dropped: five numbers give two points.
    for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
        const auto [x, y] = Apply(m, points[i], points[i + 1]);
        out.push_back(PdfObject(x));
        out.push_back(PdfObject(y));
    }
    return out;
}

// The rectangle left bottom right top under m, as the box around its
// corners.
PdfArray MapRect(const Matrix& m, double l, double b, double r, double t)
{
    double xs[4], ys[4];
    // All four corners are mapped, because a turn moves which corner ends up lowest; under
    // {0,1,-1,0,0,0} the rectangle 0 0 10 20 becomes -20 0 0 10.
    const double cx[4] = {l, r, l, r}, cy[4] = {b, b, t, t};
    for (int i = 0; i < 4; ++i)
        std::tie(xs[i], ys[i]) = Apply(m, cx[i], cy[i]);
    PdfArray out;
    out.push_back(PdfObject(*std::min_element(xs, xs + 4)));
    out.push_back(PdfObject(*std::min_element(ys, ys + 4)));
    out.push_back(PdfObject(*std::max_element(xs, xs + 4)));
    out.push_back(PdfObject(*std::max_element(ys, ys + 4)));
    return out;
}

// A destination's view (its kind and numbers, after the page) for the page
// placed under m. A coordinate that the placement turns into the other
// axis moves there with its kind (a top edge becomes a left edge); one
// that cannot be kept becomes null.
PdfArray MapView(const PdfArray& view, const Matrix& m)
{
    PdfArray out;
    // An empty view, or one that does not start with a name, becomes plain Fit.
    if (view.GetSize() == 0 || !view[0].IsName()) {
        out.push_back(PdfName("Fit"));
        return out;
    }
    const std::string kind = view[0].GetName().GetName();
    // Item i only when it is in range and is a number; a name, a null or a missing item gives
    // null.
    auto number = [&](std::size_t i) -> const PdfObject* {
        return i < view.GetSize() && IsNumber(&view[i]) ? &view[i] : nullptr;
    };
    // Only the off-diagonal entries are tested; any placement that is not aligned is handled as a
    // quarter turn in the FitH/FitV branch.
    const bool aligned = std::fabs(m[1]) < kZero && std::fabs(m[2]) < kZero;
    const PdfObject null(PdfVariant::NullValue);
    // With both coordinates, the point is mapped as a whole; the zoom is carried unchanged.
    if (kind == "XYZ") {
        const PdfObject* left = number(1);
        const PdfObject* top = number(2);
        out.push_back(PdfName("XYZ"));
        if (left && top) {
            const auto [x, y] = Apply(m, left->GetReal(), top->GetReal());
            out.push_back(PdfObject(x));
            out.push_back(PdfObject(y));
        } else if (aligned) {
            out.push_back(left ? PdfObject(m[0] * left->GetReal() + m[4]) : null);
            out.push_back(top ? PdfObject(m[3] * top->GetReal() + m[5]) : null);
        } else {
            out.push_back(null);
            out.push_back(null);
        }
        out.push_back(number(3) ? *number(3) : null);
        return out;
    }
    const bool horizontal = kind == "FitH" || kind == "FitBH";
    if (horizontal || kind == "FitV" || kind == "FitBV") {
        const bool fitB = kind == "FitBH" || kind == "FitBV";
        // A quarter turn swaps the kind: FitH becomes FitV, and FitBV becomes FitBH.
        const bool nowHorizontal = aligned ? horizontal : !horizontal;
        out.push_back(PdfName(std::string(fitB ? "FitB" : "Fit") + (nowHorizontal ? "H" : "V")));
        const PdfObject* at = number(1);
        if (!at) {
            out.push_back(null);
        } else if (horizontal) { // a top edge y: under m the line y = top
            // Under a turn m[0] is near zero, so x' = m[2]·y + m[4]; with {0,1,-1,0,0,0}, FitH 100
            // becomes FitV -100.
            out.push_back(PdfObject(aligned ? m[3] * at->GetReal() + m[5] : m[2] * at->GetReal() + m[4]));
        } else { // a left edge x
            out.push_back(PdfObject(aligned ? m[0] * at->GetReal() + m[4] : m[1] * at->GetReal() + m[5]));
        }
        return out;
    }
    // FitR needs all four numbers; the result is the box around the mapped corners.
    if (kind == "FitR" && number(1) && number(2) && number(3) && number(4)) {
        const PdfArray r = MapRect(m, number(1)->GetReal(), number(2)->GetReal(), number(3)->GetReal(),
                                   number(4)->GetReal());
        out.push_back(PdfName("FitR"));
        for (const PdfObject& v : r)
            out.push_back(v);
        return out;
    }
    // Fit, FitB, an unknown kind and an incomplete FitR all land here; only FitB keeps its B.
    out.push_back(PdfName(kind == "FitB" ? "FitB" : "Fit"));
    return out;
}

// The text of a name or string, to look it up among named destinations.
std::string KeyText(const PdfObject& key)
{
    // Any other type gives an empty text, which NamedDestination treats as no name.
    if (key.IsName())
        return key.GetName().GetName();
    if (key.IsString() || key.IsHexString())
        return key.GetString().GetStringUtf8();
    return {};
}

// Every name of the name tree `root` with its value; loops and shared nodes
// are read once, the first value of a name counts.
std::map<std::string, const PdfObject*> ReadNameTree(const PdfSource& source, const PdfObject* root)
{
    std::map<std::string, const PdfObject*> names;
    // Depth-first with an explicit stack; the root and each kid are resolved when they are pushed.
    std::vector<const PdfObject*> stack{source.Resolve(root)};
    std::set<const PdfObject*> seen;
    int read = 0;
    // The limit counts only dictionaries actually read, and nodes beyond it are ignored.
    while (!stack.empty() && read < kMaxNameTreeNodes) {
        const PdfObject* node = stack.back();
        stack.pop_back();
        // Null, non-dictionary and already-seen nodes are skipped without counting toward the
        // limit.
        if (!node || !node->IsDictionary() || !seen.insert(node).second)
            continue;
        ++read;
        if (const PdfObject* list = source.Resolve(node->GetDictionary().GetKey("Names"));
            list && list->IsArray()) {
            const PdfArray& a = list->GetArray();
            // Keys and values alternate, and an odd last key is ignored; emplace keeps the first
            // value, so a later duplicate name loses.
            for (std::size_t i = 0; i + 1 < a.GetSize(); i += 2)
                if (const PdfObject* k = source.Resolve(&a[i]))
                    names.emplace(KeyText(*k), source.Resolve(&a[i + 1]));
        }
        if (const PdfObject* kids = source.Resolve(node->GetDictionary().GetKey("Kids"));
            kids && kids->IsArray())
            for (const PdfObject& kid : kids->GetArray())
                stack.push_back(source.Resolve(&kid));
    }
    return names;
}

void Warn(const char* what)
{
    PdfError::LogMessage(eLogSeverity_Warning, "Annotation: %s\n", what);
}

} // namespace

// Every object this class makes or copies goes into `output`.
SheetAnnotations::SheetAnnotations(PdfMemDocument& output) : output_(output) {}

// The target of a name or string destination, or null when the source has none under that key.
const PdfObject* SheetAnnotations::NamedDestination(const PdfSource& source, const PdfObject& name)
{
    const PdfObject* catalog = source.Catalog();
    const std::string key = KeyText(name);
    if (!catalog || key.empty())
        return nullptr;
    // The catalog's /Dests dictionary, then its /Names /Dests name tree,
    // read once for all links of the source.
    if (const PdfObject* dests = source.Resolve(catalog->GetDictionary().GetKey("Dests"));
        dests && dests->IsDictionary())
        if (const PdfObject* found = source.Resolve(dests->GetDictionary().GetKey(PdfName(key))))
            return found;
    // The tree is cached per source; a source without /Names caches an empty map, so it is not
    // looked up again.
    auto tree = destinationNames_.find(&source);
    if (tree == destinationNames_.end()) {
        const PdfObject* names = source.Resolve(catalog->GetDictionary().GetKey("Names"));
        tree = destinationNames_
                   .emplace(&source, names && names->IsDictionary()
                                         ? ReadNameTree(source, names->GetDictionary().GetKey("Dests"))
                                         : std::map<std::string, const PdfObject*>())
                   .first;
    }
    const auto it = tree->second.find(key);
    return it == tree->second.end() ? nullptr : it->second;
}

// The destination as an array whose first item names the page; null when there is none or it is
// empty.
const PdfArray* SheetAnnotations::ExplicitDestination(const PdfSource& source, const PdfObject* destination)
{
    destination = source.Resolve(destination);
    // A name or string is looked up as a named destination.
    if (destination && !destination->IsArray() && !destination->IsDictionary())
        destination = NamedDestination(source, *destination);
    // A dictionary, whether given directly or found by name, holds its array under /D.
    if (destination && destination->IsDictionary())
        destination = source.Resolve(destination->GetDictionary().GetKey("D"));
    if (!destination || !destination->IsArray() || destination->GetArray().GetSize() == 0)
        return nullptr;
    return &destination->GetArray();
}

void SheetAnnotations::Place(PdfSource& source, const SourcePage& page, const Matrix& m, PdfObject& sheet)
{
    // try_emplace keeps the first placement, so links to a page that is placed several times lead
    // to its first sheet.
    placed_.try_emplace({&source, page.object}, Placed{sheet.Reference(), m});
    // The count before the increment: the first placement is pass 0. It keeps the field copies of
    // each placement of a page apart.
    const int pass = passes_[{&source, page.object}]++;
    const PdfObject* annots = source.Resolve(page.object->GetDictionary().GetKey("Annots"));
    if (!annots || !annots->IsArray())
        return;
    // Each annotation once, with its new object made first, so that a popup
    // and its parent can name each other.
    std::vector<const PdfObject*> originals;
    std::map<const PdfObject*, PdfObject*> copies;
    // Duplicate entries of /Annots and non-dictionaries are skipped, and each other annotation
    // gets an empty output object before any content is copied.
    for (const PdfObject& entry : annots->GetArray()) {
        const PdfObject* original = source.Resolve(&entry);
        if (!original || !original->IsDictionary() || copies.count(original))
            continue;
        originals.push_back(original);
        copies[original] = output_.GetObjects().CreateObject(PdfVariant(PdfDictionary()));
    }
    std::vector<PdfReference> kept;
    std::set<PdfReference> dropped;
    for (const PdfObject* original : originals) {
        PdfObject* copy = copies[original];
        std::vector<PendingLink> links;
        const PdfObject* parent = nullptr;
        bool field = false;
        bool keep = false;
        // A PdfError while copying drops only this annotation; other exceptions propagate.
        try {
            keep = CopyAnnotation(source, *original, m, sheet, copies, *copy, links, parent, field);
        } catch (const PdfError&) {
            Warn("one that cannot be read was left out");
        }
        // A dropped annotation's pending links were collected locally and are discarded with it.
        if (!keep) {
            // Removed once every copy is made, so that its number is not
            // given to another object while a copy may still name it.
            dropped.insert(copy->Reference());
            continue;
        }
        links_.insert(links_.end(), links.begin(), links.end());
        // JoinForm runs when the source's first field appears, so sources without fields add
        // nothing to the form.
        if (field) {
            JoinForm(source);
            AddToParent(source, parent, *copy, pass, 0);
        }
        kept.push_back(copy->Reference());
    }
    // Nothing names an annotation that was left out.
    for (const PdfReference& ref : kept) {
        // Parent is checked too, because a popup's /Parent is set to a sibling copy that may have
        // been dropped.
        PdfDictionary& d = output_.GetObjects().GetObject(ref)->GetDictionary();
        for (const char* key : {"Popup", "IRT", "Parent"})
            if (const PdfObject* v = d.GetKey(key); v && v->IsReference() && dropped.count(v->GetReference()))
                d.RemoveKey(key);
    }
    // Kept copies no longer name these, so the numbers can be freed.
    for (const PdfReference& ref : dropped)
        delete output_.GetObjects().RemoveObject(ref);
    if (kept.empty())
        return;
    // A missing or non-array /Annots on the sheet is replaced; kept copies go after any entries
    // already there.
    PdfObject* list = sheet.GetDictionary().GetKey("Annots");
    if (!list || !list->IsArray()) {
        sheet.GetDictionary().AddKey("Annots", PdfArray());
        list = sheet.GetDictionary().GetKey("Annots");
    }
    for (const PdfReference& ref : kept)
        list->GetArray().push_back(ref);
}

// Fills `copy` from `original`; false means the annotation must be dropped. `links`, `parent` and
// `field` return the deferred destinations, the field parent and whether it is a form field.
bool SheetAnnotations::CopyAnnotation(PdfSource& source, const PdfObject& original, const Matrix& m,
                                      PdfObject& sheet, const std::map<const PdfObject*, PdfObject*>& copies,
                                      PdfObject& copy, std::vector<PendingLink>& links,
                                      const PdfObject*& parent, bool& field)
{
    const PdfDictionary& d = original.GetDictionary();
    PdfDictionary& out = copy.GetDictionary();
    const PdfObject* subtype = source.Resolve(d.GetKey("Subtype"));
    const bool link = NameIs(subtype, "Link");
    const bool popup = NameIs(subtype, "Popup");
    const bool widget = NameIs(subtype, "Widget");
    const Matrix turn = TurnOf(m);
    // Another annotation of the same page, as its copy.
    auto sibling = [&](const PdfObject* value) -> const PdfObject* {
        // An annotation of the same page, found through its original; anything else gives null.
        const auto it = copies.find(source.Resolve(value));
        return it == copies.end() ? nullptr : it->second;
    };
    // A destination whose page is known at the end; false when there is
    // none to follow.
    auto destination = [&](const PdfObject* value, bool inAction) {
        // Records a PendingLink; the page is fixed now, but the sheet and mapped view are filled
        // in by Finish.
        const PdfArray* explicitDest = ExplicitDestination(source, value);
        if (!explicitDest)
            return false;
        const PdfObject* first = source.Resolve(&(*explicitDest)[0]);
        const PdfObject* target = nullptr;
        // A dictionary names the page object; a number is an index into the walked pages, so 2
        // means the third page. Out of range means no target.
        if (first && first->IsDictionary()) {
            target = first;
        } else if (first && first->IsNumber() && first->GetNumber() >= 0 &&
                   static_cast<std::uint64_t>(first->GetNumber()) < source.Pages().size()) {
            target = source.Pages()[static_cast<std::size_t>(first->GetNumber())].object;
        }
        if (!target)
            return false;
        PdfArray view;
        // View items that are neither names nor numbers become null.
        for (std::size_t i = 1; i < explicitDest->GetSize(); ++i) {
            const PdfObject* item = source.Resolve(&(*explicitDest)[i]);
            view.push_back(item && (item->IsName() || IsNumber(item)) ? *item : PdfObject(PdfVariant::NullValue));
        }
        // The `link` flag marks the annotation as removable if its target page never gets placed.
        links.push_back(PendingLink{&copy, &sheet, inAction, link, &source, target, view});
        return true;
    };

    std::vector<double> numbers;
    for (const auto& [key, item] : d.GetKeys()) {
        const std::string name = key.GetName();
        // /P names the sheet, not the source page.
        if (name == "P") {
            out.AddKey(key, sheet.Reference());
        } else if (name == "Rect") {
            // A /Rect that is not exactly four numbers drops the annotation, for example one with
            // three numbers.
            if (!Numbers(source, item, numbers) || numbers.size() != 4)
                return false;
            out.AddKey(key, MapRect(m, numbers[0], numbers[1], numbers[2], numbers[3]));
        } else if (name == "QuadPoints" || name == "Vertices" || name == "L") {
            if (Numbers(source, item, numbers))
                out.AddKey(key, MapPoints(m, numbers));
        } else if (name == "InkList") {
            const PdfObject* strokes = source.Resolve(item);
            if (!strokes || !strokes->IsArray())
                continue;
            PdfArray mapped;
            for (const PdfObject& stroke : strokes->GetArray())
                if (Numbers(source, &stroke, numbers))
                    mapped.push_back(MapPoints(m, numbers));
            out.AddKey(key, mapped);
        } else if (name == "Popup" || name == "IRT" || (name == "Parent" && popup)) {
            if (const PdfObject* other = sibling(item))
                out.AddKey(key, other->Reference());
        } else if (name == "Parent") {
            // A widget's /Parent is not written here; AddToParent sets it to the copied field.
            parent = source.Resolve(item);
        } else if (name == "Dest") {
            // /Dest is written by Finish. A link with no destination to follow is dropped; other
            // subtypes only lose /Dest.
            if (!destination(item, false) && link)
                return false;
        } else if (name == "A") {
            const PdfObject* action = source.Resolve(item);
            // Any action other than GoTo is copied whole, with page references nulled by Copy.
            if (!action || !action->IsDictionary() || !NameIs(source.Resolve(action->GetDictionary().GetKey("S")), "GoTo")) {
                out.AddKey(key, source.Copy(*item, output_));
                continue;
            }
            // A go-to action: its destination waits for the pages; what
            // follows it is not carried.
            PdfDictionary goTo;
            // /D is filled in by Finish, and /Next is left out.
            for (const auto& [actionKey, actionItem] : action->GetDictionary().GetKeys())
                if (actionKey != PdfName("D") && actionKey != PdfName("Next"))
                    goTo.AddKey(actionKey, source.Copy(*actionItem, output_));
            if (destination(action->GetDictionary().GetKey("D"), true))
                out.AddKey(key, goTo);
            else if (link)
                return false;
        } else if (name == "AP" && !Unturned(turn)) {
            out.AddKey(key, Appearance(source, *item, turn));
        } else if (name == "StructParent" || name == "Kids") {
            // The structure tree is not carried; a widget has no kids.
        } else {
            // Copy turns references to pages and the page tree into null, so no other page is
            // pulled in.
            out.AddKey(key, source.Copy(*item, output_));
        }
    }
    // A widget counts as a field when it has a parent, a field type or a name.
    field = widget && (parent || d.HasKey("FT") || d.HasKey("T"));
    return true;
}

PdfObject SheetAnnotations::Appearance(PdfSource& source, const PdfObject& value, const Matrix& turn)
{
    const PdfObject* appearances = source.Resolve(&value);
    if (!appearances || !appearances->IsDictionary())
        return source.Copy(value, output_);
    // A fresh copy of a form whose matrix turns it as the page was turned:
    // a viewer fits the turned box into the annotation's rectangle.
    auto turned = [&](const PdfObject& form) {
        // A fresh copy is made each time, so changing its /Matrix leaves other users of the same
        // form untouched.
        PdfObject* copy = source.CopyObject(form, output_);
        std::vector<double> old;
        Matrix matrix{1, 0, 0, 1, 0, 0};
        // Identity when /Matrix is missing or is not six numbers.
        if (Numbers(source, form.GetDictionary().GetKey("Matrix"), old) && old.size() == 6)
            std::copy(old.begin(), old.end(), matrix.begin());
        // An identity form under the quarter turn {0,1,-1,0,0,0} gets /Matrix [0 1 -1 0 0 0].
        const Matrix now = Compose(matrix, turn);
        PdfArray a;
        for (double v : now)
            a.push_back(PdfObject(v));
        copy->GetDictionary().AddKey("Matrix", a);
        return PdfObject(copy->Reference());
    };
    PdfDictionary out;
    for (const auto& [key, item] : appearances->GetDictionary().GetKeys()) {
        const PdfObject* entry = source.Resolve(item);
        // An entry is either one form stream or a dictionary of appearance states, each of which
        // may be a form.
        if (entry && entry->IsDictionary() && source.Stream(*entry)) {
            out.AddKey(key, turned(*entry));
        } else if (entry && entry->IsDictionary()) {
            PdfDictionary states;
            for (const auto& [state, form] : entry->GetDictionary().GetKeys()) {
                const PdfObject* f = source.Resolve(form);
                states.AddKey(state, f && f->IsDictionary() && source.Stream(*f) ? turned(*f)
                                                                            : source.Copy(*form, output_));
            }
            out.AddKey(key, states);
        } else {
            out.AddKey(key, source.Copy(*item, output_));
        }
    }
    return PdfObject(out);
}

PdfObject* SheetAnnotations::Field(PdfSource& source, const PdfObject& field, int pass, int depth)
{
    // Keyed by source, field and pass, so one placement's widgets share one parent copy while
    // another placement gets its own.
    const auto key = std::make_tuple(static_cast<const PdfSource*>(&source), &field, pass);
    if (const auto it = fields_.find(key); it != fields_.end())
        return it->second;
    // Created and cached before the parents are walked; /Kids is written later by WriteForm from
    // kids_.
    PdfObject* copy = output_.GetObjects().CreateObject(PdfVariant(PdfDictionary()));
    fields_[key] = copy;
    // Marks the chain being built; AddToParent refuses a parent that is on it, which cuts loops.
    inProgress_.insert(&field);
    // Its kids are the copies placed under it, gathered as they come.
    for (const auto& [name, item] : field.GetDictionary().GetKeys())
        if (name != PdfName("Kids") && name != PdfName("Parent"))
            copy->GetDictionary().AddKey(name, source.Copy(*item, output_));
    // Depth grows by one for each level, bounding the climb at kMaxFieldDepth.
    AddToParent(source, source.Resolve(field.GetDictionary().GetKey("Parent")), *copy, pass, depth + 1);
    inProgress_.erase(&field);
    return copy;
}

void SheetAnnotations::AddToParent(PdfSource& source, const PdfObject* parent, PdfObject& child, int pass,
                                   int depth)
{
    // The parent must be a dictionary, within depth, and not already on the chain being copied.
    if (parent && parent->IsDictionary() && depth < kMaxFieldDepth && !inProgress_.count(parent)) {
        PdfObject* copy = Field(source, *parent, pass, depth);
        child.GetDictionary().AddKey("Parent", copy->Reference());
        kids_[copy].push_back(child.Reference());
        return;
    }
    // Otherwise the child becomes a top-level field with no /Parent.
    child.GetDictionary().RemoveKey("Parent");
    AddTopField(child);
}

void SheetAnnotations::AddTopField(PdfObject& field)
{
    // Fields of the same name are one field to a viewer: a second source's
    // field keeps its own value under a name made unique.
    const PdfObject* title = field.GetDictionary().GetKey("T");
    if (title && (title->IsString() || title->IsHexString())) {
        const std::string name = title->GetString().GetStringUtf8();
        std::string unique = name;
        // The first holder keeps the name, then "+1", "+2" and so on are tried; a third "Total"
        // becomes "Total+2".
        for (int n = 1; topNames_.count(unique); ++n)
            unique = name + "+" + std::to_string(n);
        if (unique != name)
            field.GetDictionary().AddKey("T", PdfString(reinterpret_cast<const pdf_utf8*>(unique.c_str())));
        // A title that is not a string is never registered, but the field is still listed at the
        // top level.
        topNames_.insert(unique);
    }
    topFields_.push_back(&field);
}

void SheetAnnotations::JoinForm(PdfSource& source)
{
    // Each source's form is joined at most once, on its first field.
    if (!forms_.insert(&source).second || !source.Catalog())
        return;
    const PdfObject* form = source.Resolve(source.Catalog()->GetDictionary().GetKey("AcroForm"));
    if (!form || !form->IsDictionary())
        return;
    const PdfDictionary& d = form->GetDictionary();
    // Resources the fields' appearances are made with: the first source's
    // entry of a name wins.
    if (const PdfObject* dr = source.Resolve(d.GetKey("DR")); dr && dr->IsDictionary()) {
        // Merged per category, then per name; the first source's entry wins.
        for (const auto& [category, entries] : dr->GetDictionary().GetKeys()) {
            const PdfObject* list = source.Resolve(entries);
            if (!list || !list->IsDictionary())
                continue;
            if (!resources_.HasKey(category))
                resources_.AddKey(category, PdfDictionary());
            PdfObject* into = resources_.GetKey(category);
            // A category that already exists but is not a dictionary is skipped.
            if (!into->IsDictionary())
                continue;
            for (const auto& [name, value] : list->GetDictionary().GetKeys())
                if (!into->GetDictionary().HasKey(name))
                    into->GetDictionary().AddKey(name, source.Copy(*value, output_));
        }
    }
    // The first source's default appearance string is kept.
    if (const PdfObject* da = source.Resolve(d.GetKey("DA")); da && da->IsString() && !appearance_)
        appearance_ = *da;
    // True if any joined source asks for it.
    if (const PdfObject* need = source.Resolve(d.GetKey("NeedAppearances")); need && need->IsBool())
        needAppearances_ = needAppearances_ || need->GetBool();
}

// Runs after every Place call, since placed_ must know all sheets; it resolves pending
// destinations, then writes the form.
void SheetAnnotations::Finish()
{
    std::set<PdfObject*> removed;
    for (const PendingLink& link : links_) {
        // An annotation with both /Dest and a GoTo /A has two pending links; once it is removed,
        // the second one is skipped.
        if (removed.count(link.annotation))
            continue;
        PdfDictionary& d = link.annotation->GetDictionary();
        const auto placed = placed_.find({link.source, link.target});
        // The target page was placed: the destination is its first sheet followed by the view
        // mapped under that placement.
        if (placed != placed_.end()) {
            PdfArray dest;
            dest.push_back(placed->second.sheet);
            for (const PdfObject& v : MapView(link.view, placed->second.m))
                dest.push_back(v);
            // If /A is no longer a dictionary, the destination is not written.
            if (!link.inAction)
                d.AddKey("Dest", dest);
            else if (PdfObject* action = d.GetKey("A"); action && action->IsDictionary())
                action->GetDictionary().AddKey("D", dest);
            continue;
        }
        // A non-link annotation only loses the key that led to the missing page.
        if (!link.removable) {
            d.RemoveKey(link.inAction ? "A" : "Dest");
            continue;
        }
        // A link to a page left out goes: it would lead nowhere.
        if (PdfObject* list = link.sheet->GetDictionary().GetKey("Annots"); list && list->IsArray()) {
            PdfArray& a = list->GetArray();
            a.erase(std::remove_if(a.begin(), a.end(),
                                   [&](const PdfObject& v) {
                                       return v.IsReference() && v.GetReference() == link.annotation->Reference();
                                   }),
                    a.end());
        }
        removed.insert(link.annotation);
        delete output_.GetObjects().RemoveObject(link.annotation->Reference());
    }
    links_.clear();
    WriteForm();
}

void SheetAnnotations::WriteForm()
{
    if (topFields_.empty())
        return;
    // Each copied field gets the kids gathered for it, in the order they came.
    for (auto& [field, kids] : kids_)
        field->GetDictionary().AddKey("Kids", kids);
    PdfArray fields;
    for (PdfObject* field : topFields_)
        fields.push_back(field->Reference());
    PdfDictionary form;
    form.AddKey("Fields", fields);
    // /DR is written only when some source gave resources.
    if (resources_.GetSize() > 0)
        form.AddKey("DR", resources_);
    if (appearance_)
        form.AddKey("DA", *appearance_);
    if (needAppearances_)
        form.AddKey("NeedAppearances", PdfVariant(true));
    // Replaces any /AcroForm already in the output catalog.
    output_.GetCatalog()->GetDictionary().AddKey("AcroForm", form);
}

} // namespace filetools
