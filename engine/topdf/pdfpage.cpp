// One page of the typesetter: its lines and pen, the table operations that
// move the pen, and the rendering of the finished page into content
// streams.
#include "engine/topdf/typesetter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <map>

namespace {

// A content stream is closed once it holds this much; a token is never cut.
constexpr std::size_t kContentBytes = 9800;

// Table units per point.
constexpr int kUnits = 18;

// Formats up to four ints into a 96-byte buffer; patterns that use fewer conversions ignore the
// trailing zero defaults, and a negative result from snprintf (an encoding error) gives an empty
// string.
std::string Format(const char* pattern, int a, int b = 0, int c = 0, int d = 0)
{
    char buf[96];
    const int n = std::snprintf(buf, sizeof buf, pattern, a, b, c, d);
    return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// A colour component as the content writes it: 0, 1 or "0." and three
// digits of value / 255.
std::string Component(unsigned v)
{
    if (v == 0)
        return "0";
    if (v == 255)
        return "1";
    char buf[16];
    // The & 0xFF keeps the value within one byte; e.g. 128 gives 128 * 1000 / 255 = 501, written
    // "0.501", and 0 and 255 never reach this line.
    std::snprintf(buf, sizeof buf, "0.%03u", (v & 0xFF) * 1000 / 255);
    return buf;
}

bool IsRightToLeft(char32_t c)
{
    // Code points in these ranges are treated as right-to-left letters by VisualOrder; everything
    // else, including digits and punctuation, keeps its logical order.
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) ||
           (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF);
}

// The characters of a piece in the order they are drawn from left to
// right: each run of right-to-left letters (with the blanks and marks
// between its letters) is turned round; the rest keeps its order.
std::u32string VisualOrder(const std::u16string& text)
{
    // First pass: UTF-16 to code points, so that a run is reversed by whole characters and never
    // splits a surrogate pair.
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A high surrogate followed by a low one becomes one code point, e.g. D83D DE00 gives
        // 0x1F600; an unpaired surrogate is copied through unchanged.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
            ++i;
        }
        out += c;
    }
    for (std::size_t i = 0; i < out.size();) {
        if (!IsRightToLeft(out[i])) {
            ++i;
            continue;
        }
        // end scans past right-to-left letters and spaces, while last stays one past the last
        // letter seen, so spaces that trail a run are not pulled inside the reversed span.
        std::size_t end = i + 1, last = i + 1;
        while (end < out.size() && (IsRightToLeft(out[end]) || out[end] == U' ')) {
            if (IsRightToLeft(out[end]))
                last = end + 1;
            ++end;
        }
        // E.g. R1 R2 ' ' R3 ' ' L: last is 4, so the first four become R3 ' ' R2 R1, and the space
        // and L after them keep their places.
        std::reverse(out.begin() + static_cast<std::ptrdiff_t>(i), out.begin() + static_cast<std::ptrdiff_t>(last));
        // Scanning resumes after the reversed span, so no character is reversed twice.
        i = last;
    }
    return out;
}

// Width of a cell's text area: the cell less 4 points each side, at least 1.
int CellTextWidth(int cellWidth)
{
    // cellWidth is in table units; e.g. 1800 units is 100 points, giving 92, and any cell of 8
    // points or less still gets a width of 1.
    const int points = cellWidth / kUnits;
    return points > 8 ? points - 8 : 1;
}

} // namespace

OPdfPage::OPdfPage(OPdfDocument& d, int width, int height)
    : doc(d), marginX(d.marginX()), marginY(d.marginY()), mediaWidth(width), mediaHeight(height)
{
    // The text area must be set first, since the pen starts at its top-left corner.
    resetTextArea();
    curX = left;
    curY = top;
    pageObject = doc.newObject();
    resources = doc.newObject();
    // restartLine reuses a last line that has no tokens, so the page starts with exactly one line,
    // which carries the pen position, box and shape.
    lines.emplace_back();
    restartLine();
}

void OPdfPage::resetTextArea()
{
    left = marginX;
    top = mediaHeight - marginY;
    // Both sizes stay at least 1 even when the margins take the whole page.
    lineWidth = std::max(1, mediaWidth - 2 * marginX);
    textHeight = std::max(1, mediaHeight - 2 * marginY);
}

void OPdfPage::setLineWidth(int width)
{
    lineWidth = std::max(1, width);
    // The current line's width changes too, so that alignLines centres or right-aligns it within
    // the new measure.
    line().width = lineWidth;
}

void OPdfPage::restartLine()
{
    // An empty line is reset in place rather than followed by another, so repeated restarts never
    // leave runs of empty lines.
    if (lines.empty() || !line().tokens.empty())
        lines.emplace_back();
    OPdfLine& l = line();
    // The line is fully reset before it takes the pen's x and the current box and shape numbers,
    // which anchorBoxes and fitShapes group lines by.
    l = OPdfLine{};
    l.startX = l.endX = curX;
    l.width = lineWidth;
    l.box = boxNumber;
    l.shape = shapeNumber;
}

void OPdfPage::endLine()
{
    OPdfLine& l = line();
    // A line with no tokens still advances the pen by the document's base size, so blank lines
    // keep their height.
    const int step = l.tokens.empty() ? doc.baseSize() : l.height;
    curX = left;
    curY -= step;
    // Inside a table the step is added to the cell's gathered height, and the row height so far is
    // stored on the line for anchorBoxes.
    if (openTable) {
        openTable->gathered += step;
        openTable->rowHeight = std::max(openTable->rowHeight, openTable->gathered);
        l.boxHeight = openTable->rowHeight;
    }
    restartLine();
}

void OPdfPage::moveTo(int x, int y)
{
    // Text placed from here on belongs to a new box and shape, so it is anchored and fitted apart
    // from what came before.
    left = curX = x;
    curY = y;
    ++boxNumber;
    ++shapeNumber;
    restartLine();
}

// --- tables ------------------------------------------------------------------

void OPdfPage::beginTable()
{
    // A 4-point gap is left above the table; the edges are kept in table units (points times 18),
    // while the row tops stay in points.
    curY -= 4;
    auto table = std::make_unique<OPdfTable>();
    table->edges.push_back(left * kUnits);
    table->rowTops.push_back(curY);
    table->parent = openTable;
    table->shape = shapeNumber;
    table->cellLeft = table->edges.front();
    // room is the width the columns may take before they are narrowed; for other kinds of
    // document, and for nested tables on slides, it stays 0 and no narrowing takes place. E.g. a
    // 720-point slide with left at 36 gives 684 * 18 = 12312 units.
    if (doc.kind() == KIND_TEXT)
        table->room = static_cast<int>(std::min<long long>(static_cast<long long>(lineWidth) * kUnits, INT_MAX / 4));
    else if (doc.kind() == KIND_PRESENTATION && !table->parent)
        // A slide's table narrows to end at the slide's right edge.
        table->room = static_cast<int>(std::clamp<long long>(static_cast<long long>(mediaWidth) - std::max(left, 0), 1,
                                                             INT_MAX / 4 / kUnits) * kUnits);
    // The page owns the table through tables; openTable only points into that list, so its parent
    // chain stays valid until finish clears it.
    openTable = table.get();
    tables.push_back(std::move(table));
    // Cell text starts 4 points inside the cell's left edge.
    left = curX = openTable->cellLeft / kUnits + 4;
    restartLine();
}

void OPdfPage::addColumn(int width)
{
    // openTable must be set, so this is only valid between beginTable and endTable.
    OPdfTable& t = *openTable;
    // Edges stay far inside the int range whatever widths arrive.
    const int edge = static_cast<int>(std::min<long long>(
        static_cast<long long>(t.edges.back()) + std::max(1, width), INT_MAX / 4));
    t.edges.push_back(edge);
    t.given.push_back(std::max(1, width));
    t.givenTotal += std::max(1, width);
    // Once the given widths exceed room, every edge is recomputed from the running sum; e.g. room
    // 1000 with two columns of 600 gives edges at front + 500 and front + 1000.
    if (t.room > 0 && t.givenTotal > t.room) {
        // Too wide for its page or cell: every column narrows alike.
        long long sum = 0;
        for (std::size_t i = 0; i < t.given.size(); ++i) {
            sum += t.given[i];
            t.edges[i + 1] = t.edges.front() + static_cast<int>(sum * t.room / t.givenTotal);
        }
    }
    // A workbook page grows wide enough to hold the new right edge plus both margins.
    if (doc.kind() == KIND_WORKBOOK)
        mediaWidth = std::max(mediaWidth, 2 * marginX + edge / kUnits);
    // The current cell's width may have changed with the rescaling, so it is taken again from the
    // edges.
    t.cellWidth = t.columnWidth(t.column);
    setLineWidth(CellTextWidth(t.cellWidth));
}

void OPdfPage::setCellWidth(int width)
{
    OPdfTable& t = *openTable;
    // A requested width is narrowed by the same ratio as the columns, so it stays in proportion to
    // them.
    if (t.room > 0 && t.givenTotal > t.room && width > 0)
        width = static_cast<int>(static_cast<long long>(width) * t.room / t.givenTotal);
    // Only a width wider than the cell's current one is taken; a zero, negative or narrower
    // request falls back to the column's own width.
    t.cellWidth = (width <= 0 || width <= t.cellWidth) ? t.columnWidth(t.column) : width;
    setLineWidth(CellTextWidth(t.cellWidth));
}

void OPdfPage::setCellSpan(int count)
{
    OPdfTable& t = *openTable;
    // Spans below 2, and spans requested past the last column, leave the cell as it is.
    if (count < 2 || t.column >= t.columns())
        return;
    // The span is cut off at the last column, and the cell only ever widens.
    const int last = static_cast<int>(std::min<long long>(static_cast<long long>(t.column) + count, t.columns()));
    t.cellWidth = std::max(t.cellWidth, t.edges[std::size_t(last)] - t.edges[std::size_t(t.column)]);
    setLineWidth(CellTextWidth(t.cellWidth));
}

void OPdfPage::nextCell(const RunStyle& style)
{
    OPdfTable& t = *openTable;
    const int row = static_cast<int>(t.rowTops.size()) - 1;
    // Every cell of a row starts at the row's top, whatever the cells before it used.
    curY = t.rowTops.back();
    // right is the cell's right edge in table units; a cell widened by a span or a setCellWidth
    // reaches past its own column.
    const int right = t.cellLeft + std::max(t.cellWidth, t.columnWidth(t.column));
    // A cell under the text of a cell to its left is one cell with it.
    const bool covered = t.coveredId != 0 && t.column < t.columns() && t.edges[std::size_t(t.column)] < t.coveredRight;
    const int id = covered ? t.coveredId : t.nextId++;
    // This cell's text ran past its right edge, so the columns it overlaps are given its id and
    // drawn as one cell with it.
    if (t.runRight > right) {
        t.coveredRight = t.runRight;
        t.coveredId = id;
    }
    t.runOver = 0;
    t.runRight = 0;
    int column = t.column;
    // The first column is always marked; further columns are marked while their left edge lies
    // before right, so a wide cell claims every column it covers.
    while (column < t.columns() && (column == t.column || t.edges[std::size_t(column)] < right)) {
        std::uint32_t colour = style.backColour;
        // The colour is read as four little-endian bytes at offset 4 of the column's 10-byte
        // entry, after a leading count byte that bounds the columns it covers.
        if (style.cellShading && column < style.cellShading[0]) {
            const unsigned char* entry = style.cellShading + 1 + 10 * column + 4;
            colour = std::uint32_t(entry[0]) | (std::uint32_t(entry[1]) << 8) |
                     (std::uint32_t(entry[2]) << 16) | (std::uint32_t(entry[3]) << 24);
        }
        // mergeState 2 marks a cell that continues the one above it; the first row has nothing
        // above, so it gets its own colour and id.
        if (t.mergeState == 2 && row > 0) {
            // A merged cell is one cell: it keeps the id and the shading of
            // the cell it continues, so no border or gap shows inside it.
            t.setCell(row, column, t.cellColour(row - 1, column), t.cellId(row - 1, column));
        } else {
            t.setCell(row, column, colour, id);
        }
        ++column;
    }
    t.mergeState = 0;
    ++boxNumber;
    t.column = column;
    // The cell's gathered height counts towards the row before it is cleared for the next cell.
    t.rowHeight = std::max(t.rowHeight, t.gathered);
    t.gathered = 0;
    // Past the last column the pen and line width stay where they were, and only the line
    // restarts.
    if (column < t.columns()) {
        t.cellLeft = t.edges[std::size_t(column)];
        left = curX = t.cellLeft / kUnits + 4;
        t.cellWidth = t.columnWidth(column);
        setLineWidth(CellTextWidth(t.cellWidth));
    }
    restartLine();
}

void OPdfPage::endRow()
{
    OPdfTable& t = *openTable;
    t.rowHeight = std::max(t.rowHeight, t.gathered);
    // An empty row still takes the base size; e.g. a top of 700 with a row height of 24 puts the
    // next row at 672, after the 4-point gap.
    const int height = t.rowHeight > 0 ? t.rowHeight : doc.baseSize();
    const int row = static_cast<int>(t.rowTops.size()) - 1;
    curY = t.rowTops.back() - height - 4;
    t.rowTops.push_back(curY);
    // Columns the row never reached get white cells, with fresh ids unless overflowing text covers
    // them.
    for (int column = t.column; column < t.columns(); ++column) {
        const bool covered = t.coveredId != 0 && t.edges[std::size_t(column)] < t.coveredRight;
        t.setCell(row, column, 0xFFFFFF, covered ? t.coveredId : t.nextId++);
    }
    t.runOver = 0;
    t.runRight = 0;
    t.coveredRight = 0;
    t.coveredId = 0;
    t.column = 0;
    t.cellLeft = t.edges.front();
    left = curX = t.cellLeft / kUnits + 4;
    t.rowHeight = 0;
    t.gathered = 0;
    t.mergeState = 0;
    t.cellWidth = t.columnWidth(0);
    ++boxNumber;
    // A table with no columns keeps the line width it had.
    if (t.columns() > 0)
        setLineWidth(CellTextWidth(t.cellWidth));
    restartLine();
}

bool OPdfPage::endTable()
{
    OPdfTable* t = openTable;
    openTable = t->parent;
    if (OPdfTable* parent = openTable) {
        // A nested table's whole height is added to the parent cell's gathered height, so the
        // parent row grows to hold it.
        parent->gathered += t->rowTops.front() - t->rowTops.back();
        parent->rowHeight = std::max(parent->rowHeight, parent->gathered);
        left = parent->cellLeft / kUnits + 4;
        // With no columns the parent keeps the current line width, since the parent has no cell
        // width to use.
        lineWidth = parent->columns() > 0 ? CellTextWidth(parent->cellWidth) : lineWidth;
    } else {
        // Leaving the outermost table gives back the full text area between the margins.
        resetTextArea();
    }
    curX = left;
    restartLine();
    const int kind = doc.kind();
    // True only for text and workbook documents, when the outermost table has columns and its last
    // row top fell below the bottom margin.
    return (kind == KIND_TEXT || kind == KIND_WORKBOOK) && !openTable && t->columns() > 0 &&
           t->rowTops.back() < marginY;
}

// --- rendering -----------------------------------------------------------------

std::string& OPdfPage::content()
{
    // The size is checked before anything is added, so each write lands whole in one stream; a
    // stream may run past kContentBytes by the length of its last write.
    if (contents.empty() || contents.back()->stream.size() > kContentBytes) {
        OPdfObject* o = doc.newObject();
        o->hasStream = true;
        o->deflate = true;
        contents.push_back(o);
    }
    return contents.back()->stream;
}

void OPdfPage::beginTextObject()
{
    if (inText)
        return;
    std::string& out = content();
    // Writes after the first in a stream are separated by CR LF.
    out += out.empty() ? "BT" : "\r\nBT";
    inText = true;
    matrixWritten = false;   // BT starts from the identity matrix
}

void OPdfPage::endTextObject()
{
    if (!inText)
        return;
    content() += "\r\nET";
    inText = false;
}

void OPdfPage::writeColour(std::uint32_t colour)
{
    // The low byte is written first, as red: 0x0000FF gives "1 0 0 rg".
    colour &= 0xFFFFFF;
    content() += "\r\n" + Component(colour & 0xFF) + " " + Component((colour >> 8) & 0xFF) + " " +
                 Component((colour >> 16) & 0xFF) + " rg";
    lastColour = colour;
    // Clearing rectSinceColour means text drawn next reuses this colour without writing it again.
    rectSinceColour = false;
}

void OPdfPage::writeRect(std::uint32_t colour, int x, int y, int width, int height)
{
    // Path operators are not allowed inside a text object.
    endTextObject();
    writeColour(colour);
    // A rule of no thickness would paint nothing: it is one point thick.
    content() += Format("\r\n%d %d %d %d re f", x, y, std::max(width, 1), std::max(height, 1));
    // Text drawn after a rectangle always writes its own colour again, even when it matches
    // lastColour.
    rectSinceColour = true;
}

void OPdfPage::alignLines()
{
    for (OPdfLine& l : lines) {
        if (l.aligned || l.tokens.empty())
            continue;
        int shiftX = 0;
        // align 2 centres and 3 right-aligns: with a width of 400 and 300 used, the shift is 50 or
        // 100; other values leave x alone.
        if (l.align == 2 || l.align == 3)
            shiftX = (l.width - (l.endX - l.startX)) * (l.align - 1) / 2;
        // Every item sits on the line's lowest baseline.
        const int shiftY = l.firstHeight - l.height;
        for (auto& token : l.tokens) {
            if (!token->positioned)
                continue;
            token->x += shiftX;
            token->y += shiftY;
        }
        // aligned keeps a second call from shifting the same line again.
        l.align = 0;
        l.aligned = true;
    }
}

void OPdfPage::anchorBoxes()
{
    struct Box {
        int lowest = INT_MAX;
        int highest = INT_MIN;
        int anchor = 0;
        int height = 0;
    };
    // Lines are grouped by box number; a box takes the anchor set on any of its lines and the
    // tallest row height stored on them.
    std::map<int, Box> boxes;
    for (const OPdfLine& l : lines) {
        Box& box = boxes[l.box];
        if (l.anchor)
            box.anchor = l.anchor;
        box.height = std::max(box.height, l.boxHeight);
        for (const auto& token : l.tokens) {
            if (!token->positioned)
                continue;
            box.lowest = std::min(box.lowest, token->y);
            box.highest = std::max(box.highest, token->y + token->height);
        }
    }
    for (OPdfLine& l : lines) {
        const Box& box = boxes[l.box];
        // Only anchors 2 and 3 move anything, and only in boxes with a known height and at least
        // one positioned token.
        if ((box.anchor != 2 && box.anchor != 3) || box.height == 0 || box.lowest > box.highest)
            continue;
        // free is the box height less the height its tokens span; e.g. 100 less 40 gives 60, so
        // anchor 2 moves the text down by 30 and anchor 3 by 60.
        const long long free = static_cast<long long>(box.height) + box.lowest - box.highest;
        // The shift never takes text lower than 4 points above the bottom margin.
        const long long room = std::max<long long>(0, static_cast<long long>(box.lowest) - marginY - 4);
        const int shift = static_cast<int>(std::min(free * (box.anchor - 1) / 2, room));
        for (auto& token : l.tokens) {
            if (token->positioned)
                token->y -= shift;
        }
    }
}

void OPdfPage::fitShapes()
{
    struct Extent {
        long long x0 = LLONG_MAX, y0 = LLONG_MAX, x1 = LLONG_MIN, y1 = LLONG_MIN;
        void add(long long left, long long bottom, long long right, long long top)
        {
            x0 = std::min(x0, left);
            y0 = std::min(y0, bottom);
            x1 = std::max(x1, right);
            y1 = std::max(y1, top);
        }
    };
    // Text reaches below its baseline and above its size by what the
    // faces' descenders and accents take.
    auto reach = [](const OToken& token, long long& bottom, long long& top) {
        bottom = token.y;
        top = static_cast<long long>(token.y) + token.height;
        if (const auto* text = dynamic_cast<const OStrToken*>(&token)) {
            bottom -= (text->size * 3 + 9) / 10;
            top += (text->size + 9) / 10;
        }
    };
    // Each shape's extent covers its tokens and the grids of its tables; tables with no columns or
    // no finished row add nothing.
    std::map<int, Extent> extents;
    for (const OPdfLine& l : lines) {
        for (const auto& token : l.tokens) {
            long long bottom = 0, top = 0;
            reach(*token, bottom, top);
            extents[l.shape].add(token->x, bottom, static_cast<long long>(token->x) + token->width, top);
        }
    }
    for (const auto& t : tables) {
        if (t->columns() > 0 && t->rowTops.size() > 1)
            extents[t->shape].add(t->edges.front() / kUnits, t->rowTops.back(), (t->edges.back() + kUnits - 1) / kUnits,
                                  t->rowTops.front());
    }
    struct Fit {
        double scale = 1;
        long long originX = 0, originY = 0, dx = 0, dy = 0;
        long long x(long long v) const { return originX + std::llround((v - originX) * scale) + dx; }
        long long y(long long v) const { return originY + std::llround((v - originY) * scale) + dy; }
        long long size(long long v) const { return std::llround(v * scale); }
    };
    std::map<int, Fit> fits;
    const long long width = mediaWidth, height = mediaHeight;
    for (const auto& [shape, e] : extents) {
        // A shape that lies wholly on the page is left as it is.
        if (e.x0 >= 0 && e.y0 >= 0 && e.x1 <= width && e.y1 <= height)
            continue;
        Fit f;
        // It keeps its place when it may then take at least half the size
        // it could take on the whole page; a point of room on each side
        // takes up the rounding.
        const double w = std::max<double>(1, double(e.x1 - e.x0)), h = std::max<double>(1, double(e.y1 - e.y0));
        // onPage is the scale that fits the shape on the whole page less 2 points; inPlace is the
        // scale that fits it between its own left and top and the page edges less 1 point; neither
        // exceeds 1.
        const double onPage = std::min({1.0, std::max(0.0, double(width - 2)) / w, std::max(0.0, double(height - 2)) / h});
        const long long placeLeft = std::clamp<long long>(e.x0, 1, width), placeTop = std::clamp<long long>(e.y1, 0, height - 1);
        const double inPlace =
            std::min({1.0, std::max(0.0, double(width - 1 - placeLeft)) / w, std::max(0.0, double(placeTop - 1)) / h});
        // E.g. on a 720 by 540 page, a 300-point-square shape at x0 600 gives inPlace 119 / 300,
        // below half of onPage 1, so it keeps scale 1 and is moved instead.
        f.scale = inPlace >= onPage / 2 ? inPlace : onPage;
        f.originX = e.x0;
        f.originY = e.y1;
        const long long right = e.x0 + static_cast<long long>(std::ceil(w * f.scale));
        const long long bottom = e.y1 - static_cast<long long>(std::ceil(h * f.scale));
        // dx and dy move the scaled shape back onto the page; in that example right is 900, past
        // 719, so dx is -181.
        f.dx = e.x0 < 1 ? 1 - e.x0 : (right > width - 1 ? width - 1 - right : 0);
        f.dy = bottom < 1 ? 1 - bottom : (e.y1 > height - 1 ? height - 1 - e.y1 : 0);
        fits[shape] = f;
    }
    if (fits.empty())
        return;
    // Fitted coordinates are held within plus or minus 2 to the power 20, so no later sum
    // overflows an int.
    auto clamp = [](long long v) { return static_cast<int>(std::clamp<long long>(v, -(1LL << 20), 1LL << 20)); };
    for (OPdfLine& l : lines) {
        const auto found = fits.find(l.shape);
        if (found == fits.end())
            continue;
        const Fit& f = found->second;
        for (auto& token : l.tokens) {
            // Positions scale about the shape's top-left corner, x0 and y1, and then move by dx
            // and dy.
            token->x = clamp(f.x(token->x));
            token->y = clamp(f.y(token->y));
            token->width = clamp(f.size(token->width));
            token->height = clamp(f.size(token->height));
            if (auto* text = dynamic_cast<OStrToken*>(token.get())) {
                // Whole points, rounded down, so that no glyph runs past
                // the scaled piece.
                text->size = std::max(1, static_cast<int>(std::floor(text->size * f.scale)));
            } else if (auto* picture = dynamic_cast<OImgToken*>(token.get())) {
                // A picture's placement follows its token, so the image is drawn and blended where
                // the token now lies.
                picture->image->x = token->x;
                picture->image->y = token->y;
                picture->image->width = std::max(1, token->width);
                picture->image->height = std::max(1, token->height);
            }
        }
    }
    for (auto& t : tables) {
        const auto found = fits.find(t->shape);
        if (found == fits.end())
            continue;
        const Fit& f = found->second;
        for (int& edge : t->edges)
            edge = clamp(f.originX * kUnits + std::llround((edge - f.originX * kUnits) * f.scale) + f.dx * kUnits);
        for (int& rowTop : t->rowTops)
            rowTop = clamp(f.y(rowTop));
    }
}

void OPdfPage::finish()
{
    // finish runs once; later calls return at once, since the lines and tables are cleared at its
    // end.
    if (finished_)
        return;
    finished_ = true;
    // Empty lines are dropped first, so the alignment and anchoring steps only see lines with
    // tokens.
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const OPdfLine& l) { return l.tokens.empty(); }),
                lines.end());
    alignLines();
    anchorBoxes();
    if (doc.kind() == KIND_PRESENTATION)
        fitShapes();
    // Each picture's index is its place in pictures, and OImgToken::write names the image by it.
    for (std::size_t i = 0; i < pictures.size(); ++i)
        pictures[i]->index = static_cast<int>(i);

    // The writing state is reset so that the first text writes a full matrix, a font and a colour
    // from scratch.
    inText = false;
    lastSize = -1;
    lastFace = -1;
    lastColour = 0;   // the initial fill colour is black
    matrixWritten = false;
    rectSinceColour = false;
    // The background is painted first, so tables and tokens drawn after it lie on top.
    if (background != kNoBackground)
        writeRect(background, 0, 0, mediaWidth, mediaHeight);
    // Table grids come before the tokens, so cell shading lies under the text.
    for (const auto& table : tables)
        table->draw(*this, doc.kind());
    for (OPdfLine& l : lines) {
        for (auto& token : l.tokens)
            token->write(*this);
    }
    if (contents.empty())
        content() += "BT\r\nET";   // a page without content: one empty text object
    // Closes a text object left open by the last token.
    endTextObject();
    // The images are written before the content streams are deflated, and after every token has
    // blended its picture.
    writeImages();
    for (OPdfObject* o : contents)
        DeflateObjectStream(*o);
    lines.clear();
    lines.shrink_to_fit();
    tables.clear();
    openTable = nullptr;
}

// --- tokens --------------------------------------------------------------------

void OStrToken::write(OPdfPage& page)
{
    const int fontStyle = (style.bold ? 1 : 0) + (style.italic ? 2 : 0);
    page.beginTextObject();
    std::string& out = page.content();
    // The first text in a text object is placed with an absolute Tm; later text moves from the
    // last text position with Td.
    if (!page.matrixWritten)
        out += Format("\r\n1 0 0 1 %d %d Tm", x, y);
    else
        out += Format("\r\n%d %d Td", x - page.lastTextX, y - page.lastTextY);
    page.matrixWritten = true;
    page.lastTextX = x;
    page.lastTextY = y;
    // The colour is rewritten when it changed, or when a rectangle has been painted since it was
    // last set.
    if ((style.colour & 0xFFFFFF) != page.lastColour || page.rectSinceColour)
        page.writeColour(style.colour);

    // The glyphs go in runs of one face each; a face change sets the font
    // between them, and the pen moves on by the glyphs' own widths. A
    // character no face has moves the pen by its measured width.
    TypesetFonts& fonts = page.doc.fonts();
    static const char kHex[] = "0123456789ABCDEF";
    // page.content() is fetched again because writeColour may have started a new stream.
    std::string& text = page.content();
    bool open = false;
    auto close = [&] {
        if (open)
            text += ">]TJ";
        open = false;
    };
    for (char32_t c : VisualOrder(this->text)) {
        const FontGlyph g = fonts.glyph(fontStyle, c);
        // With no font set yet, a TJ adjustment cannot be written, so Td moves the pen: an advance
        // of 500 at size 12 is 6 points.
        if (g.face < 0 && page.lastFace < 0) {
            // No font set yet for a glyph adjustment: the pen moves itself.
            const int step = g.advance * size / 1000;
            text += Format("\r\n%d 0 Td", step);
            page.lastTextX += step;
            continue;
        }
        if (g.face < 0) {
            if (!open) {
                text += "\r\n[<";
                open = true;
            }
            // Within a TJ array a negative number moves the pen right by that many thousandths of
            // the font size.
            text += Format(">%d<", -g.advance);
            continue;
        }
        fonts.use(g, c);
        // A change of face or size ends the open TJ array, since Tf cannot be written inside it.
        if (g.face != page.lastFace || size != page.lastSize) {
            close();
            // Each face is registered once per page in facesUsed, which asks for its font object.
            if (std::find(page.facesUsed.begin(), page.facesUsed.end(), g.face) == page.facesUsed.end()) {
                page.facesUsed.push_back(g.face);
                fonts.fontObject(g.face);   // the face is written with the file
            }
            text += Format("\r\n/F%d %d Tf", g.face, size);
            page.lastFace = g.face;
            page.lastSize = size;
        }
        if (!open) {
            text += "\r\n[<";
            open = true;
        }
        // Each glyph id is written as four hex digits, so ids above 16 bits keep only their low 16
        // bits.
        text += kHex[(g.glyph >> 12) & 0xF];
        text += kHex[(g.glyph >> 8) & 0xF];
        text += kHex[(g.glyph >> 4) & 0xF];
        text += kHex[g.glyph & 0xF];
    }
    close();
}

void OBackToken::write(OPdfPage& page)
{
    page.writeRect(colour, x, y, width, height);
}

namespace {

// Blends an RGBA picture onto what lies beneath it on the page: the pictures
// placed before it there (the latest first), else white.
void BlendOntoPage(OPdfImage& image, const OPdfPage& page)
{
    DecodedImage& img = image.image;
    // Only RGBA pictures with enough samples are blended; once blended, a picture has 3
    // components, so a second call returns at once.
    if (img.type == IMAGE_JPEG || img.components != 4 || img.width < 1 || img.height < 1 ||
        img.samples.size() < std::size_t(img.width) * std::size_t(img.height) * 4)
        return;
    std::vector<const OPdfImage*> below;
    // Only pictures placed earlier in pictures, and overlapping this one's box, can lie beneath
    // it.
    for (const auto& other : page.pictures) {
        if (other.get() == &image)
            break;
        if (other->x < image.x + image.width && image.x < other->x + other->width &&
            other->y < image.y + image.height && image.y < other->y + other->height &&
            other->width > 0 && other->height > 0)
            below.push_back(other.get());
    }
    // The latest picture comes first, so it wins where several lie under one pixel.
    std::reverse(below.begin(), below.end());

    const std::size_t pixels = std::size_t(img.width) * std::size_t(img.height);
    std::vector<std::uint8_t> rgb(pixels * 3);
    for (int py = 0; py < img.height; ++py) {
        for (int px = 0; px < img.width; ++px) {
            const std::size_t i = std::size_t(py) * std::size_t(img.width) + std::size_t(px);
            const std::uint8_t* s = img.samples.data() + i * 4;
            std::uint8_t* d = rgb.data() + i * 3;
            const unsigned alpha = s[3];
            // Opaque pixels are copied as they are; all others are blended with what lies beneath.
            if (alpha == 255) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
                continue;
            }
            std::uint8_t back[3] = {255, 255, 255};
            if (!below.empty()) {
                // The pixel's centre on the page.
                const double pageX = image.x + (px + 0.5) * image.width / img.width;
                // Sample row 0 is the top of the picture, so page y counts down from the box's
                // top.
                const double pageY = image.y + image.height - (py + 0.5) * image.height / img.height;
                for (const OPdfImage* other : below) {
                    if (pageX < other->x || pageX >= other->x + other->width || pageY < other->y ||
                        pageY >= other->y + other->height)
                        continue;
                    // The pixel centre is mapped into the lower picture's own samples to take its
                    // colour.
                    const int ox = static_cast<int>((pageX - other->x) * other->image.width / other->width);
                    const int oy = static_cast<int>((other->y + other->height - pageY) *
                                                    other->image.height / other->height);
                    ImagePixelColour(other->image, ox, oy, back);
                    break;
                }
            }
            for (int c = 0; c < 3; ++c)
                d[c] = static_cast<std::uint8_t>((s[c] * alpha + back[c] * (255 - alpha)) / 255);
        }
    }
    img.samples = std::move(rgb);
    img.components = 3;
}

} // namespace

namespace {

// The matrix that draws the picture's stored samples (the unit square, its
// first row at the top) upright into the box at x, y of width x height:
// turned and mirrored as its orientation says.
std::string PlacementMatrix(int orientation, int x, int y, int width, int height)
{
    // a b c d e f of "a b c d e f cm" for each orientation 1 to 8.
    const long long w = width, h = height;
    // Orientations 1 to 8 each map the unit square into the box; any other value draws the picture
    // upright, as 1 does.
    long long m[6];
    switch (orientation) {
    case 2: m[0] = -w, m[1] = 0, m[2] = 0, m[3] = h, m[4] = x + w, m[5] = y; break;        // mirrored
    case 3: m[0] = -w, m[1] = 0, m[2] = 0, m[3] = -h, m[4] = x + w, m[5] = y + h; break;   // half a turn
    case 4: m[0] = w, m[1] = 0, m[2] = 0, m[3] = -h, m[4] = x, m[5] = y + h; break;        // upside down
    case 5: m[0] = 0, m[1] = -h, m[2] = -w, m[3] = 0, m[4] = x + w, m[5] = y + h; break;   // transposed
    case 6: m[0] = 0, m[1] = -h, m[2] = w, m[3] = 0, m[4] = x, m[5] = y + h; break;        // a quarter clockwise
    case 7: m[0] = 0, m[1] = h, m[2] = w, m[3] = 0, m[4] = x, m[5] = y; break;             // transversed
    case 8: m[0] = 0, m[1] = h, m[2] = -w, m[3] = 0, m[4] = x + w, m[5] = y; break;        // a quarter anticlockwise
    default: m[0] = w, m[1] = 0, m[2] = 0, m[3] = h, m[4] = x, m[5] = y; break;
    }
    char buf[160];
    // q saves the graphics state before cm; the caller writes the matching Q after the image is
    // drawn.
    const int n = std::snprintf(buf, sizeof buf, "\r\nq\r\n%lld %lld %lld %lld %lld %lld cm", m[0], m[1], m[2], m[3],
                                m[4], m[5]);
    return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
}

} // namespace

void OImgToken::write(OPdfPage& page)
{
    // Images are drawn outside text objects, so an open text object is closed first.
    page.endTextObject();
    // The picture is blended before it is drawn, while the pictures beneath it are still in their
    // placed order.
    BlendOntoPage(*image, page);
    page.content() += PlacementMatrix(image->image.orientation, x, y, width, height) +
                      Format("\r\n/I%d Do\r\nQ", image->index);
}

void OPdfPage::writeImages()
{
    for (auto& picture : pictures) {
        BlendOntoPage(*picture, *this);   // only pictures whose token was lost
        DecodedImage& img = picture->image;
        OPdfObject& o = *picture->object;
        o.hasStream = true;
        // The dictionary depends on the sample type: JPEG data goes out as it is, indexed data
        // refers to a palette object, and all other data is written as 8-bit gray or RGB.
        std::string dict = "/Type/XObject/Subtype/Image";
        if (img.type == IMAGE_JPEG) {
            dict += "/Filter/DCTDecode/BitsPerComponent 8/ColorSpace";
            dict += img.components == 1 ? "/DeviceGray" : img.components == 4 ? "/DeviceCMYK" : "/DeviceRGB";
            // The Decode array inverts all four CMYK components of an inverted JPEG.
            if (img.invertedCmyk)
                dict += "/Decode[1 0 1 0 1 0 1 0]";
            // JPEG data is already compressed, so its stream is not deflated again.
            o.deflate = false;
        } else if (img.indexed() && picture->palette) {
            dict += Format("/BitsPerComponent 8/ColorSpace [/Indexed /DeviceRGB 255 %d 0 R]",
                           picture->palette->number);
            OPdfObject& palette = *picture->palette;
            palette.hasStream = true;
            palette.deflate = true;
            // The palette goes out as its raw bytes, in its own deflated stream object.
            palette.stream.assign(img.palette.begin(), img.palette.end());
            DeflateObjectStream(palette);
            o.deflate = true;
        } else {
            dict += img.components == 1 ? "/BitsPerComponent 8/ColorSpace/DeviceGray"
                                        : "/BitsPerComponent 8/ColorSpace/DeviceRGB";
            o.deflate = true;
        }
        // Width and Height are the sample dimensions, not the placed size.
        dict += Format("/Width %d/Height %d", img.width, img.height);
        o.dict = std::move(dict);
        o.stream.assign(img.samples.begin(), img.samples.end());
        // The samples and palette are released once copied into the object's stream.
        img.samples = {};
        img.palette = {};
        DeflateObjectStream(o);
    }
}
