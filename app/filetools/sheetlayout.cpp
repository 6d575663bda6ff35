#include "app/filetools/sheetlayout.h"

#include "app/filetools/zlibutil.h"

#include <algorithm>

using namespace PoDoFo;

namespace filetools {

namespace {

// Shapes: a cell is landscape when its height over its width is below
// kLandscapeBelow; a page does not fit a landscape cell when its width over
// its height is below that, nor another cell when it is above
// kPortraitAbove. Near-square pages fit both.
constexpr double kLandscapeBelow = 0.95;
constexpr double kPortraitAbove = 1.05;

// A box with no area would give an infinite scale: such pages are laid out
// as US Letter.
PdfRect UsableBox(const PdfRect& box)
{
    if (box.GetWidth() > 0 && box.GetHeight() > 0)
        return box;
    return PdfRect(0, 0, 612, 792);
}

} // namespace

int PlacementTurn(const PdfRect& cell, const PdfRect& box, int pageRotation, int sheetRotation)
{
    const bool pageSideways = pageRotation % 180 != 0, sheetSideways = sheetRotation % 180 != 0;
    const double pageW = pageSideways ? box.GetHeight() : box.GetWidth();
    const double pageH = pageSideways ? box.GetWidth() : box.GetHeight();
    const double cellW = sheetSideways ? cell.GetHeight() : cell.GetWidth();
    const double cellH = sheetSideways ? cell.GetWidth() : cell.GetHeight();
    const bool cellLandscape = cellH / cellW < kLandscapeBelow;
    const double shape = pageW / pageH;
    const bool mismatch = cellLandscape ? shape < kLandscapeBelow : shape > kPortraitAbove;
    // The quarter turn that fits a page turned sideways by its /Rotate
    // undoes that turn (a page of plain upright content then reads upright);
    // any other page is turned clockwise.
    const int fit = !mismatch ? 0 : pageRotation == 90 ? -90 : 90;
    // Drawn turned by t and shown turned by the sheet's rotation, the page
    // is seen turned by t + sheetRotation: that must be its own rotation
    // plus the quarter turn that fits it.
    return (pageRotation + fit - sheetRotation + 720) % 360;
}

Matrix PlacementMatrix(const PdfRect& cell, const PdfRect& box, int turn)
{
    const double cL = cell.GetLeft(), cB = cell.GetBottom();
    const double cW = cell.GetWidth(), cH = cell.GetHeight();
    const double bL = box.GetLeft(), bB = box.GetBottom();
    const double bW = box.GetWidth(), bH = box.GetHeight();
    switch (((turn % 360) + 360) % 360) {
    case 90: { // origin at the cell's top-left corner
        const double s = std::min(cW / bH, cH / bW);
        return {0, -s, s, 0, cL - s * bB, cB + cH + s * bL};
    }
    case 180: { // origin at the cell's top-right corner
        const double s = std::min(cW / bW, cH / bH);
        return {-s, 0, 0, -s, cL + cW + s * bL, cB + cH + s * bB};
    }
    case 270: { // origin at the cell's bottom-right corner
        const double s = std::min(cW / bH, cH / bW);
        return {0, s, -s, 0, cL + cW + s * bB, cB - s * bL};
    }
    default: { // origin at the cell's bottom-left corner
        const double s = std::min(cW / bW, cH / bH);
        return {s, 0, 0, s, cL - s * bL, cB - s * bB};
    }
    }
}

bool BuildCells(const PdfRect& sheet, int nup, int dir, std::vector<PdfRect>& cells, int& rotation)
{
    const double L = sheet.GetLeft(), B = sheet.GetBottom();
    const double W = sheet.GetWidth(), H = sheet.GetHeight();
    rotation = dir == 2 ? 270 : 0;
    cells.clear();
    switch (nup) {
    case 0:
        cells.push_back(sheet);
        return true;
    case 1:
        if (W <= H) {
            cells.emplace_back(L, B + H / 2, W, H / 2);
            cells.emplace_back(L, B, W, H / 2);
        } else {
            cells.emplace_back(L + W / 2, B, W / 2, H);
            cells.emplace_back(L, B, W / 2, H);
        }
        if (rotation == 0 && dir == 0)
            rotation = 270;
        return true;
    case 2: {
        const PdfRect topLeft(L, B + H / 2, W / 2, H / 2), topRight(L + W / 2, B + H / 2, W / 2, H / 2);
        const PdfRect bottomLeft(L, B, W / 2, H / 2), bottomRight(L + W / 2, B, W / 2, H / 2);
        if (dir == 2)
            cells = {topRight, topLeft, bottomRight, bottomLeft};
        else
            cells = {topLeft, topRight, bottomLeft, bottomRight};
        return true;
    }
    default:
        cells.push_back(sheet);
        return false;
    }
}

SheetLayout::SheetLayout(PdfMemDocument& document, int nup, double width, double height, int dir)
    : document_(document), nup_(nup), dir_(dir >= 0 && dir <= 2 ? dir : 0),
      deferred_(!(width > 0 && height > 0)), annotations_(document)
{
    if (!deferred_) {
        sheet_ = PdfRect(0, 0, width, height);
        BuildCells(sheet_, nup_, dir_, cells_, rotation_);
    }
}

SheetLayout::~SheetLayout()
{
    // A painter must not be destroyed with a page open.
    if (current_) {
        try {
            painter_.FinishPage();
        } catch (const PdfError&) {
        }
    }
}

void SheetLayout::OpenSheet(const PdfRect& box)
{
    if (current_)
        return;
    if (deferred_) {
        sheet_ = box;
        BuildCells(sheet_, nup_, dir_, cells_, rotation_);
    }
    // The sheet joins the root's /Kids directly: the library's page tree
    // walks its kids on every insertion, which makes a long merge quadratic.
    current_ = std::make_unique<PdfPage>(sheet_, &document_);
    PdfObject* root = document_.GetPagesTree()->GetObject();
    PdfDictionary& page = current_->GetObject()->GetDictionary();
    page.AddKey("Parent", root->Reference());
    if (rotation_ != 0)
        page.AddKey("Rotate", PdfVariant(pdf_int64(rotation_)));
    PdfObject* kids = root->GetDictionary().GetKey("Kids");
    if (!kids || !kids->IsArray()) {
        root->GetDictionary().AddKey("Kids", PdfArray());
        kids = root->GetDictionary().GetKey("Kids");
    }
    kids->GetArray().push_back(current_->GetObject()->Reference());
    root->GetDictionary().AddKey("Count", PdfVariant(static_cast<pdf_int64>(kids->GetArray().size())));
    painter_.SetPage(current_.get());
    filled_ = 0;
    ++sheets_;
}

void SheetLayout::Filled()
{
    if (++filled_ >= cells_.size())
        CloseSheet();
}

void SheetLayout::Finish()
{
    CloseSheet();
    annotations_.Finish();
}

void SheetLayout::CloseSheet()
{
    if (!current_)
        return;
    filled_ = 0;
    painter_.FinishPage();
    current_.reset();
}

PdfXObject& SheetLayout::FormOf(PdfSource& source, const SourcePage& page)
{
    auto& form = forms_[page.object];
    if (form)
        return *form;
    // Read first: a page whose content fails leaves nothing behind.
    PageContent content = ReadPageContent(source, page);
    auto made = std::make_unique<PdfXObject>(page.box, &document_);
    try {
        PdfObject* target = made->GetObject();
        if (page.resources)
            target->GetDictionary().AddKey("Resources", source.Copy(*page.resources, document_));
        if (content.filter)
            target->GetDictionary().AddKey("Filter", source.Copy(*content.filter, document_));
        if (content.decodeParms)
            target->GetDictionary().AddKey("DecodeParms",
                                           source.Copy(*content.decodeParms, document_));
        PdfMemoryInputStream in(content.bytes.data(), static_cast<pdf_long>(content.bytes.size()));
        target->GetStream()->SetRawData(&in, static_cast<pdf_long>(content.bytes.size()));
    } catch (...) {
        delete document_.GetObjects().RemoveObject(made->GetObject()->Reference());
        forms_.erase(page.object);
        throw;
    }
    form = std::move(made);
    return *form;
}

void SheetLayout::PlacePage(PdfSource& source, const SourcePage& page)
{
    PdfXObject& form = FormOf(source, page);
    const PdfRect& box = page.box;
    const int rotation = page.rotation;
    // A sheet that takes its size from the page takes it as shown.
    if (rotation == 90 || rotation == 270)
        OpenSheet(PdfRect(box.GetBottom(), box.GetLeft(), box.GetHeight(), box.GetWidth()));
    else
        OpenSheet(box);
    const PdfRect& cell = cells_[filled_];
    const Matrix m = PlacementMatrix(cell, box, PlacementTurn(cell, box, rotation, rotation_));
    painter_.DrawXObjectMatrix(&form, m[0], m[1], m[2], m[3], m[4], m[5]);
    annotations_.Place(source, page, m, *current_->GetObject());
    Filled();
}

void SheetLayout::PlaceImage(PdfImage* image, int turn)
{
    if (!image)
        return;
    const double w = image->GetWidth(), h = image->GetHeight();
    const PdfRect box = UsableBox(PdfRect(0, 0, w, h));
    const bool sideways = turn % 180 != 0;
    OpenSheet(sideways ? PdfRect(0, 0, box.GetHeight(), box.GetWidth()) : box);
    const PdfRect& cell = cells_[filled_];
    const Matrix m = PlacementMatrix(cell, box, PlacementTurn(cell, box, turn, rotation_));
    // The image fills the unit square: scaled to its box first.
    painter_.DrawXObjectMatrix(image, box.GetWidth() * m[0], box.GetWidth() * m[1],
                               box.GetHeight() * m[2], box.GetHeight() * m[3], m[4], m[5]);
    Filled();
}

namespace {

// Decoded bytes kept of one damaged content stream at most.
constexpr std::size_t kMaxSalvaged = std::size_t{64} << 20;

// What decodes of a content stream whose decoding failed: the bytes before
// the damage of a stream compressed with Flate alone, else nothing.
std::string SalvagedContent(const PdfObject& part, const PdfStream& stream)
{
    const PdfObject* filter = part.GetDictionary().GetKey("Filter");
    if (filter && filter->IsArray() && filter->GetArray().GetSize() == 1)
        filter = &filter->GetArray()[0];
    if (!filter || !filter->IsName() || filter->GetName() != PdfName("FlateDecode") ||
        part.GetDictionary().HasKey("DecodeParms"))
        return std::string();
    char* data = nullptr;
    pdf_long length = 0;
    stream.GetCopy(&data, &length);
    std::string decoded;
    Inflate(std::string_view(data, static_cast<std::size_t>(length)), decoded, kMaxSalvaged);
    podofo_free(data);
    return decoded;
}

} // namespace

PageContent ReadPageContent(const PdfSource& source, const SourcePage& page)
{
    PageContent out;
    const PdfObject* contents = source.Resolve(page.object->GetDictionary().GetKey("Contents"));
    if (!contents)
        return out; // an empty page
    // The library's copies are freed on every path.
    struct Freed {
        char* data = nullptr;
        ~Freed() { podofo_free(data); }
    };
    if (const PdfStream* stream = source.Stream(*contents)) {
        Freed copy;
        pdf_long length = 0;
        stream->GetCopy(&copy.data, &length);
        out.bytes.assign(copy.data, static_cast<std::size_t>(length));
        if (const PdfObject* f = contents->GetDictionary().GetKey("Filter"))
            out.filter = *f;
        if (const PdfObject* p = contents->GetDictionary().GetKey("DecodeParms"))
            out.decodeParms = *p;
        return out;
    }
    if (!contents->IsArray())
        return out;
    std::string joined;
    for (const PdfObject& item : contents->GetArray()) {
        const PdfObject* part = source.Resolve(&item);
        const PdfStream* stream = part ? source.Stream(*part) : nullptr;
        if (!stream)
            continue;
        Freed copy;
        pdf_long length = 0;
        try {
            stream->GetFilteredCopy(&copy.data, &length);
            joined.append(copy.data, static_cast<std::size_t>(length));
        } catch (const PdfError&) {
            // A part that cannot be decoded gives what decodes of it, as
            // viewers show it; the page keeps its other parts.
            joined += SalvagedContent(*part, *stream);
            PdfError::LogMessage(eLogSeverity_Warning,
                                 "A content stream of a page cannot be decoded; what decodes of it is kept.\n");
        }
        joined += '\n';
    }
    // Compressed again as one Flate stream.
    if (!Deflate(joined, out.bytes))
        PODOFO_RAISE_ERROR_INFO(ePdfError_Flate, "Cannot compress a page's content.");
    out.filter = PdfObject(PdfName("FlateDecode"));
    return out;
}

} // namespace filetools
