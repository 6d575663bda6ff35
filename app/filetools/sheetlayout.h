// Puts pages and pictures onto output sheets, one, two or four to a sheet.
// Each source page becomes a form XObject of the output document, drawn into
// the next free cell of the current sheet under a matrix that fits the page
// into the cell as a viewer shows it, turned by a quarter turn only when its
// shape as shown does not match the cell's as shown. A sheet is a new page of the output document; it is finished when
// its cells are full, and the next placement opens a new one.
#pragma once

#include "app/filetools/pdflib.h"
#include "app/filetools/pdfsource.h"
#include "app/filetools/sheetannotations.h"

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace filetools {

// The clockwise turn (0, 90, 180 or 270) under which a page with the stored
// box `box` and /Rotate `pageRotation` is drawn into `cell` of a sheet with
// /Rotate `sheetRotation`, so that it is seen as a viewer shows the page,
// turned by a further quarter turn only when its shape as shown does not
// fit the shape of the cell as shown: a landscape cell (height / width below
// 0.95) takes pages whose width / height is at least 0.95, another cell
// pages whose width / height is at most 1.05. That turn undoes a /Rotate of
// 90 or 270 (so the stored content is seen upright); it is clockwise as
// seen for other pages.
int PlacementTurn(const PoDoFo::PdfRect& cell, const PoDoFo::PdfRect& box, int pageRotation,
                  int sheetRotation);

// The matrix that draws `box` turned clockwise by `turn` (0, 90, 180, 270)
// into `cell`: scaled by the smaller of the two ratios that keep it inside
// and anchored at a corner of the cell. The box may start anywhere: its
// corner lands on the cell's, not shifted out of it.
Matrix PlacementMatrix(const PoDoFo::PdfRect& cell, const PoDoFo::PdfRect& box, int turn);

// The cells of a sheet in fill order, and the /Rotate of its pages: nup 0
// one cell; 1 two (top and bottom halves of a portrait sheet, right and left
// of a landscape one); 2 four (reading order, or with dir 2 top right, top
// left, bottom right, bottom left). dir 2 turns sheets by 270 degrees, and so
// does two-up with dir 0. False (one cell) for another nup.
bool BuildCells(const PoDoFo::PdfRect& sheet, int nup, int dir,
                std::vector<PoDoFo::PdfRect>& cells, int& rotation);

class SheetLayout {
public:
    // width and height in points; either below 1 takes each sheet's size
    // from the page that opens it. dir: 0 auto, 1 vertical, 2 horizontal
    // (anything else counts as 0).
    SheetLayout(PoDoFo::PdfMemDocument& document, int nup, double width, double height, int dir);
    ~SheetLayout();
    SheetLayout(const SheetLayout&) = delete;
    SheetLayout& operator=(const SheetLayout&) = delete;

    // Places a page of `source`, copying what it uses into the output
    // document; a page placed again reuses its first copy. Its annotations
    // come along (see SheetAnnotations). A page whose content cannot be
    // read raises the library's PdfError before anything is placed, and the
    // sheet stays as it was.
    void PlacePage(PdfSource& source, const SourcePage& page);

    // Places a picture of the output document (nothing for null), shown
    // turned clockwise by `turn` (0, 90, 180, 270: the turn its camera
    // recorded) as a page with that /Rotate would be.
    void PlaceImage(PoDoFo::PdfImage* image, int turn = 0);

    // Finishes a partly filled sheet, then the links between sheets and the
    // output's form fields. After the last placement.
    void Finish();

    // Sheets opened so far.
    int Sheets() const { return sheets_; }

private:
    void OpenSheet(const PoDoFo::PdfRect& box);
    void Filled();
    void CloseSheet();
    PoDoFo::PdfXObject& FormOf(PdfSource& source, const SourcePage& page);

    PoDoFo::PdfMemDocument& document_;
    PoDoFo::PdfRect sheet_;
    std::vector<PoDoFo::PdfRect> cells_;
    MatrixPainter painter_;
    std::unique_ptr<PoDoFo::PdfPage> current_;
    std::size_t filled_ = 0;
    int rotation_ = 0;
    int nup_;
    int dir_;
    bool deferred_;
    int sheets_ = 0;
    // The page objects of the sources already made into forms.
    std::map<const PoDoFo::PdfObject*, std::unique_ptr<PoDoFo::PdfXObject>> forms_;
    SheetAnnotations annotations_;
};

// The content of `page` as one stream's stored bytes and the /Filter and
// /DecodeParms that go with them (null when it has no filter): a single
// content stream as it is stored, several decoded and joined with a line
// end between two. Raises the library's PdfError when a stream of several
// cannot be decoded.
struct PageContent {
    std::string bytes;
    std::optional<PoDoFo::PdfObject> filter, decodeParms;
};
PageContent ReadPageContent(const PdfSource& source, const SourcePage& page);

} // namespace filetools
