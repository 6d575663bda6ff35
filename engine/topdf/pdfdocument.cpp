// The typesetter's document: page set-up, the content-event sink, text and
// picture layout across pages, splitting pages under long tables, fonts, and
// writing the file.
#include "engine/topdf/typesetter.h"

#include "engine/layout/fileutil.h"
#include "engine/layout/utf8.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

namespace {

// Positions, sizes and widths from senders are kept within these bounds, so
// that no sum of them leaves the int range.
constexpr int kCoordLimit = 1 << 20;
constexpr int kMaxFontSize = 1000;
constexpr int kUnits = 18;
// The tallest row a sheet can have, in points: a workbook cell shows no
// more lines of its text than fit in it.
constexpr int kMaxRowHeight = 409;
// Tab stops stand this far apart (points) from a line's left edge, as the
// default stops of word processors do.
constexpr int kTabStop = 36;

int Clamp(long long v, int low, int high)
{
    return static_cast<int>(std::clamp<long long>(v, low, high));
}

int ArgInt(std::uintptr_t arg)
{
    return static_cast<int>(arg);   // senders pass ints, also negative ones
}

bool IsHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

std::string Format(const char* pattern, int a, int b = 0)
{
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, pattern, a, b);
    return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// The family asked for first when a document names none: the default of
// word-processing documents, and of workbooks and presentations.
const char* const kTextFamily = "Times New Roman";
const char* const kSheetFamily = "Arial";

// A font style index: 0 regular, 1 bold, 2 italic, 3 both.
int FontStyle(const RunStyle& style)
{
    return (style.bold ? 1 : 0) + (style.italic ? 2 : 0);
}

} // namespace

OPdfDocument::OPdfDocument() = default;
OPdfDocument::~OPdfDocument() = default;

void OPdfDocument::setupPage(int kind, double widthInch, double heightInch, int marginX,
                             int marginY, int baseSize)
{
    auto points = [](double inches) {
        const double p = inches * 72;
        return std::isfinite(p) ? Clamp(static_cast<long long>(p), 1, kCoordLimit) : 1;
    };
    pageWidth_ = points(widthInch);
    pageHeight_ = points(heightInch);
    marginX_ = Clamp(marginX, 0, kCoordLimit);
    marginY_ = Clamp(marginY, 0, kCoordLimit);
    baseSize_ = Clamp(baseSize, 0, kMaxFontSize);
    kind_ = kind;
    if (kind != KIND_WORKBOOK && kind != KIND_PRESENTATION)
        newPage();
}

OPdfPage* OPdfDocument::newPage(int mediaWidth)
{
    if (OPdfPage* page = current())
        page->finish();
    pages_.push_back(std::make_unique<OPdfPage>(*this, mediaWidth > 0 ? mediaWidth : pageWidth_,
                                                pageHeight_));
    return pages_.back().get();
}

OPdfPage& OPdfDocument::page()
{
    OPdfPage* p = current();
    return p ? *p : *newPage();
}

// --- events --------------------------------------------------------------------

void docReaderCallback(void* user, const void* data, int len, unsigned code, std::uintptr_t arg)
{
    if (user)
        static_cast<OPdfDocument*>(user)->handleEvent(data, len, code, arg);
}

void OPdfDocument::handleEvent(const void* data, int len, unsigned code, std::uintptr_t arg)
{
    if (written_ || stopped_)
        return;
    // Cancel is asked where a paragraph, a row or a page ends.
    if ((code == CE_LINE_END || code == CE_ROW_END || code == CE_NEW_PAGE) && stopped())
        return;
    const auto* style = reinterpret_cast<const RunStyle*>(arg);
    switch (code) {
    case CE_TEXT_UTF16: {
        const auto* text = static_cast<const char16_t*>(data);
        if (!text || !style)
            return;
        std::size_t n = 0;
        while ((len <= 0 || n < static_cast<std::size_t>(len)) && text[n])
            ++n;
        addText(text, n, *style);
        return;
    }
    case CE_TEXT_UTF8: {
        const auto* text = static_cast<const char*>(data);
        if (!text || !*text || !style)
            return;
        const std::u16string wide =
            utf8::ToUtf16(len > 0 ? std::string_view(text, static_cast<std::size_t>(len)) : std::string_view(text));
        addText(wide.data(), wide.size(), *style);
        return;
    }
    case CE_LINE_END:
        page().endLine();
        return;
    case CE_NEW_PAGE:
        newPage();
        return;
    case CE_MOVE_TO:
        page().moveTo(Clamp(len, -kCoordLimit, kCoordLimit), Clamp(ArgInt(arg), -kCoordLimit, kCoordLimit));
        return;
    case CE_ROW_END:
        if (page().openTable) {
            page().endRow();
            rowEnded();
        }
        return;
    case CE_NEXT_CELL:
        if (page().openTable && style)
            page().nextCell(*style);
        return;
    case CE_TABLE:
        tableEvent(len, Clamp(ArgInt(arg), -kCoordLimit * kUnits, kCoordLimit * kUnits));
        return;
    case CE_TABLE_END:
        if (!page().openTable) {
            page().resetTextArea();
        } else if (page().endTable()) {
            splitPage();
        }
        return;
    case CE_BOX_SIZE: {
        OPdfPage& p = page();
        if (len != 0)
            p.setLineWidth(Clamp(len, 1, kCoordLimit));
        if (ArgInt(arg) != 0) {
            p.textHeight = Clamp(ArgInt(arg), 1, kCoordLimit);
            p.line().boxHeight = p.textHeight;
        }
        return;
    }
    case CE_PAGE_SIZE:
        if (len > 0 && ArgInt(arg) > 0) {
            pageWidth_ = Clamp(len, 1, kCoordLimit);
            pageHeight_ = Clamp(ArgInt(arg), 1, kCoordLimit);
        }
        return;
    case CE_ADVANCE: {
        OPdfPage& p = page();
        p.curX = Clamp(static_cast<long long>(p.curX) + len, -kCoordLimit, kCoordLimit);
        p.line().startX = p.line().endX = p.curX;
        return;
    }
    case CE_FILL_RECT: {
        OPdfPage& p = page();
        const int height = len != 0 ? Clamp(len, 0, kCoordLimit) : p.textHeight;
        auto rect = std::make_unique<OBackToken>();
        rect->x = p.curX;
        rect->y = p.curY - height;
        rect->width = p.lineWidth;
        rect->height = height;
        rect->colour = static_cast<std::uint32_t>(arg);
        p.line().tokens.push_back(std::move(rect));
        return;
    }
    case CE_PAGE_FILL:
        page().background = static_cast<std::uint32_t>(arg) & 0xFFFFFF;
        return;
    default:
        if (data && len > 0)
            placeImage(0, 0, static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(len));
        return;
    }
}

void OPdfDocument::tableEvent(int op, int value)
{
    OPdfPage& p = page();
    if (op == TABLE_COLUMN && value == 0) {
        p.beginTable();
        return;
    }
    OPdfTable* t = p.openTable;
    if (!t)
        return;   // table operations need an open table
    switch (op) {
    case TABLE_COLUMN:
        if (value > 0)
            p.addColumn(value);
        break;
    case TABLE_BORDERS:
        t->borders = value != 0;
        break;
    case TABLE_CELL_WIDTH:
        p.setCellWidth(value);
        break;
    case TABLE_VMERGE:
        t->mergeState = value;
        break;
    case TABLE_SPAN:
        p.setCellSpan(value);
        break;
    case TABLE_ROW_HEIGHT:
        t->rowHeight = std::max(t->rowHeight, value / kUnits);
        break;
    case TABLE_RUN_OVER:
        if (kind_ == KIND_WORKBOOK)
            t->runOver = std::max(0, value);
        break;
    default:
        break;
    }
}

// --- text ----------------------------------------------------------------------

void OPdfDocument::addText(const char16_t* text, std::size_t count, const RunStyle& style)
{
    if (written_ || stopped_ || !text)
        return;
    // A workbook cell that has no room for another line drops the rest of
    // its text, up to the cell's end.
    bool full = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char16_t c = text[i];
        if (c != 0 && c != 7 && c != 9 && c != 10 && c != 11 && c != 13)
            continue;
        if (i > start && !full)
            layRun(text + start, i - start, style);
        start = i + 1;
        if (c == 0)
            return;
        if (c == 9) {
            if (!full)
                tab(style);
            continue;
        }
        if (c == 13 && i + 1 < count && text[i + 1] == 10) {
            ++i;
            start = i + 1;
        }
        if (stopped())
            return;
        if (c == 7) {
            full = false;
            cellMark(style);
        } else if (cellFull(page(), style.fontSize)) {
            full = true;
        } else if (!full) {
            page().endLine();
        }
    }
    if (count > start && !full)
        layRun(text + start, count - start, style);
}

void OPdfDocument::tab(const RunStyle& style)
{
    OPdfPage& p = page();
    const long long offset = static_cast<long long>(p.curX) - p.left;
    // A stop nearer than a blank's width would join the words: the next
    // one is taken then.
    const long long minimum = std::max(1, Clamp(style.fontSize, 0, kMaxFontSize) / 4);
    long long next = (offset / kTabStop + 1) * kTabStop;
    if (next - offset < minimum)
        next += kTabStop;
    if (next >= p.lineWidth) {
        // No stop left on the line: the words after the tab begin the next.
        if (!p.line().tokens.empty())
            p.endLine();
        return;
    }
    p.curX = Clamp(p.left + next, -kCoordLimit, kCoordLimit);
    p.line().endX = p.curX;
}

// A cell mark: ends the cell, or in the last column the row. Outside a
// table it does nothing.
void OPdfDocument::cellMark(const RunStyle& style)
{
    OPdfPage& p = page();
    OPdfTable* t = p.openTable;
    if (!t)
        return;
    p.endLine();
    if (t->column < t->columns() - 1) {
        p.nextCell(style);
    } else {
        p.endRow();
        rowEnded();
    }
}

// A table that has run past the bottom margin moves its rows below it to
// the next page as soon as a row ends, while the page holds about a page
// of them: splitting once at the table's end would walk every later row
// again for every page.
void OPdfDocument::rowEnded()
{
    OPdfPage& p = page();
    const OPdfTable* t = p.openTable;
    if ((kind_ == KIND_TEXT || kind_ == KIND_WORKBOOK) && t && !t->parent && t->columns() > 0 &&
        t->rowTops.back() < p.marginY)
        splitPage();
}

bool OPdfDocument::stopped()
{
    if (!stopped_ && cancelled_ && cancelled_())
        stopped_ = true;
    return stopped_;
}

void OPdfDocument::ranOver(OPdfPage& p)
{
    OPdfTable& t = *p.openTable;
    const long long end = static_cast<long long>(p.curX) + 4;
    if (end <= static_cast<long long>(p.left) + p.lineWidth + 4)
        return;
    t.runRight = std::max(t.runRight, Clamp(end * kUnits, 0, INT_MAX / 4));
    // Text that runs past the table's last edge widens the page as the
    // table's columns do.
    p.mediaWidth = std::max(p.mediaWidth, Clamp(end + p.marginX, 1, 2 * kCoordLimit));
}

bool OPdfDocument::cellFull(const OPdfPage& p, int size) const
{
    const OPdfTable* t = p.openTable;
    return kind_ == KIND_WORKBOOK && t && t->gathered > 0 && static_cast<long long>(t->gathered) + size > kMaxRowHeight;
}

void OPdfDocument::layRun(const char16_t* text, std::size_t count, const RunStyle& given)
{
    RunStyle style = given;
    style.fontSize = Clamp(style.fontSize, 0, kMaxFontSize);
    const long long size = style.fontSize;

    // Advances in thousandths of the font size, of the glyphs that draw
    // the characters; a surrogate pair is one character, its width counted
    // at its first half. Only what a line may take is measured, line by
    // line, so that text dropped at a clipped line's end costs nothing.
    TypesetFonts& faces = fonts();
    const int fontStyle = FontStyle(style);
    auto advanceAt = [&](std::size_t i) -> long long {
        if (IsLowSurrogate(text[i]) && i > 0 && IsHighSurrogate(text[i - 1]))
            return 0;
        char32_t c = text[i];
        if (IsHighSurrogate(text[i]) && i + 1 < count && IsLowSurrogate(text[i + 1]))
            c = 0x10000 + ((char32_t(text[i]) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
        return faces.glyph(fontStyle, c).advance;
    };
    auto points = [&](long long advance) { return (advance * size + 500) / 1000; };

    // lineAdvances[k]: the advance of the line's first k characters.
    std::vector<long long> lineAdvances;
    std::size_t pos = 0;
    auto measured = [&](std::size_t k) {
        while (lineAdvances.size() <= k) {
            const std::size_t i = pos + lineAdvances.size() - 1;
            lineAdvances.push_back(lineAdvances.back() + advanceAt(i));
        }
        return points(lineAdvances[k]);
    };
    bool wrapped = false;
    while (pos < count) {
        OPdfPage* p = &page();
        if (wrapped) {
            // A wrapped line does not begin with the blank it was broken at.
            while (pos < count && text[pos] == u' ')
                ++pos;
            if (pos == count || cellFull(*p, static_cast<int>(size)) || stopped())
                break;
        }
        if (kind_ != KIND_PRESENTATION && !p->openTable && p->curY < p->top &&
            p->curY - (p->top - p->textHeight) < size) {
            p = newPage(p->mediaWidth);
            continue;
        }
        long long room = static_cast<long long>(p->lineWidth) + p->left - p->curX;
        const int runOver = style.clipToLine && style.align <= 1 && p->openTable ? p->openTable->runOver : 0;
        room += runOver / kUnits;
        const bool lineStart = p->curX <= p->line().startX;
        // The longest prefix that fits.
        lineAdvances.assign(1, 0);
        std::size_t fit = 0;
        while (pos + fit < count && measured(fit + 1) <= room)
            ++fit;
        std::size_t take = count - pos;
        if (fit < take && style.clipToLine == kClipNumber) {
            // A number is never cut: where it does not fit, its cell shows
            // "###" instead, as spreadsheet programs do.
            static const char16_t kNoRoom[] = u"###";
            RunStyle hashes = style;
            hashes.clipToLine = 1;
            layRun(kNoRoom, 3, hashes);
            break;
        }
        if (fit < take && style.clipToLine && fit > 0) {
            // A clipped line ends where the room does, as a cell cuts it.
            take = fit;
        } else if (fit < take) {
            // Fewer than two characters never fit.
            take = fit >= 2 ? fit : 0;
            if (take > 0) {
                // Break after the last blank of the prefix; a word that does
                // not fit goes to the next line whole unless it has a line
                // of its own already.
                std::size_t blank = take;
                while (blank > 0 && text[pos + blank - 1] != u' ')
                    --blank;
                if (blank > 0)
                    take = blank;
                else if (!lineStart)
                    take = 0;
            }
            if (take == 0) {
                if (!lineStart) {
                    p->endLine();
                    continue;
                }
                take = 1;
            }
            // A surrogate pair stays together.
            if (pos + take < count && IsHighSurrogate(text[pos + take - 1]))
                take += take == 1 ? 1 : -1;
        }
        emitPiece(*p, text + pos, take, style, measured(take));
        pos += take;
        if (runOver > 0)
            ranOver(*p);
        if (style.clipToLine)
            break;
        if (pos < count) {
            p->endLine();
            wrapped = true;
        }
    }
}

void OPdfDocument::emitPiece(OPdfPage& p, const char16_t* text, std::size_t count,
                             const RunStyle& style, long long pieceWidth)
{
    const int size = style.fontSize;
    const int width = Clamp(pieceWidth, 0, kCoordLimit);
    OPdfLine& line = p.line();
    if (style.align)
        line.align = style.align;
    if (style.vAnchor)
        line.anchor = style.vAnchor;
    if (line.firstHeight == 0)
        line.firstHeight = size;
    const int baseline = p.curY - line.firstHeight;
    auto decoration = [&](int y, int height, std::uint32_t colour) {
        auto rect = std::make_unique<OBackToken>();
        rect->positioned = true;
        rect->x = p.curX;
        rect->y = y;
        rect->width = width;
        rect->height = height;
        rect->colour = colour;
        line.tokens.push_back(std::move(rect));
    };
    if ((style.backColour & 0xFFFFFF) != 0xFFFFFF && !p.openTable)
        decoration(baseline - 3, size + 1, style.backColour);
    if (style.underline)
        decoration(baseline - 2, 0, style.underlineColour);
    if (style.strikeOut)
        decoration(baseline + size / 2 - 2, 0, 0);

    auto token = std::make_unique<OStrToken>();
    token->positioned = true;
    token->x = p.curX;
    token->y = baseline;
    token->width = width;
    token->height = size;
    token->size = size;
    token->style = style;
    token->text.assign(text, count);
    line.tokens.push_back(std::move(token));
    line.height = std::max(line.height, size);
    p.curX = Clamp(static_cast<long long>(p.curX) + width, -kCoordLimit, 2 * kCoordLimit);
    line.endX = p.curX;
}

// --- pictures ------------------------------------------------------------------

bool OPdfDocument::placeImage(int displayWidth, int displayHeight, const std::uint8_t* bytes,
                              std::size_t size)
{
    if (written_ || stopped_ || !bytes)
        return false;
    int sniffedWidth = 0, sniffedHeight = 0;
    const ImageType type = sniffImageType(size, bytes, sniffedWidth, sniffedHeight);
    if (type == IMAGE_UNKNOWN || (sniffedWidth == 0 && sniffedHeight == 0))
        return false;
    DecodedImage image;
    if (!decodeImagePixels(type, bytes, size, image))
        return false;
    return placeDecoded(std::move(image), displayWidth, displayHeight);
}

bool OPdfDocument::placeDecoded(DecodedImage image, int displayWidth, int displayHeight)
{
    if (written_ || stopped_ || image.type == IMAGE_UNKNOWN ||
        !ImageSizeAllowed(image.width, image.height))
        return false;
    auto record = std::make_unique<OPdfImage>();
    record->image = std::move(image);

    long long w = displayWidth, h = displayHeight;
    if (w <= 0 && h <= 0) {
        // One pixel a point, as the picture stands upright.
        const bool transposed = record->image.transposed();
        w = transposed ? record->image.height : record->image.width;
        h = transposed ? record->image.width : record->image.height;
    }
    w = std::clamp<long long>(w, 1, kCoordLimit);
    h = std::clamp<long long>(h, 1, kCoordLimit);
    OPdfPage* p = &page();
    if (kind_ == KIND_PRESENTATION && (w > p->lineWidth + 30 || h > p->textHeight + 30)) {
        w = p->lineWidth;
        h = p->textHeight;
    } else if (kind_ != KIND_PRESENTATION && (w > p->lineWidth || h > p->textHeight)) {
        // A picture larger than the area it goes into is shown whole, at the
        // largest size that fits, in its own proportions; pages keep their
        // size.
        const double scale = std::min(double(p->lineWidth) / double(w), double(p->textHeight) / double(h));
        w = std::max<long long>(1, static_cast<long long>(w * scale));
        h = std::max<long long>(1, static_cast<long long>(h * scale));
    }

    // A picture that does not fit in the rest of a line that holds text
    // begins a line of its own, as a word would.
    if (kind_ != KIND_PRESENTATION && !p->line().tokens.empty() &&
        static_cast<long long>(p->curX) + w > static_cast<long long>(p->left) + p->lineWidth)
        p->endLine();

    int gap = 0;
    while (true) {
        p = &page();
        // The gap parts a picture from the line above it. A slide's picture
        // is a shape of its own, set at its box's top-left corner.
        const bool atTop = p->curY >= p->top || kind_ == KIND_PRESENTATION;
        gap = static_cast<int>(h) + (atTop ? 0 : 5);
        if (atTop)
            break;
        if (kind_ != KIND_PRESENTATION && !p->openTable && p->curY - gap < p->marginY) {
            newPage(p->mediaWidth);
            continue;
        }
        break;
    }

    record->object = newObject();
    if (record->image.indexed())
        record->palette = newObject();
    // The picture stands on the line's baseline: the baseline of what the
    // line holds already, or, when it is the first item, the bottom of the
    // room it takes (its height and the gap above it).
    OPdfLine& line = p->line();
    if (line.firstHeight == 0)
        line.firstHeight = gap;
    record->x = p->curX;
    record->y = p->curY - line.firstHeight;
    record->width = static_cast<int>(w);
    record->height = static_cast<int>(h);

    auto token = std::make_unique<OImgToken>();
    token->positioned = true;
    token->x = record->x;
    token->y = record->y;
    token->width = record->width;
    token->height = record->height;
    token->image = record.get();
    p->pictures.push_back(std::move(record));

    line.tokens.push_back(std::move(token));
    p->curX = Clamp(static_cast<long long>(p->curX) + w, -kCoordLimit, 2 * kCoordLimit);
    line.endX = p->curX;
    // The line goes down by the room the picture takes, the gap above it
    // included, so that the next line begins below the picture.
    line.height = std::max(line.height, gap);
    ++pictures_;
    return true;
}

// --- splitting -------------------------------------------------------------------

void OPdfDocument::splitPage()
{
    // Each round moves what lies below the cut to a new page; it repeats
    // while a table still ends below the bottom margin of the new page.
    while (true) {
        OPdfPage* old = current();
        bool below = false;
        for (const auto& t : old->tables)
            below = below || (t->columns() > 0 && t->rowTops.back() < old->marginY);
        if (!below)
            return;

        old->alignLines();
        struct Extent {
            int low = INT_MAX;
            int high = INT_MIN;
        };
        std::vector<Extent> extents(old->lines.size());
        for (std::size_t i = 0; i < old->lines.size(); ++i) {
            for (const auto& token : old->lines[i].tokens) {
                extents[i].low = std::min(extents[i].low, token->y);
                extents[i].high = std::max(extents[i].high, token->y + token->height);
            }
        }
        // The cut rises from the bottom margin to the top of any line that
        // straddles it, but never above the first line's lowest point, so
        // that each round keeps something on the old page.
        // A table row that would keep less than 12 points above the cut is
        // not drawn on the old page, so the cut rises to its top and its
        // content moves with it.
        int firstLow = INT_MAX;
        for (std::size_t i = 0; i < extents.size() && firstLow == INT_MAX; ++i) {
            if (!old->lines[i].tokens.empty())
                firstLow = extents[i].low;
        }
        int cut = std::min(old->marginY, firstLow);
        for (bool rose = true; rose;) {
            rose = false;
            auto raise = [&](int to) {
                to = std::min(to, firstLow);
                if (to > cut) {
                    cut = to;
                    rose = true;
                }
            };
            for (std::size_t i = 0; i < extents.size(); ++i) {
                if (!old->lines[i].tokens.empty() && extents[i].low < cut && extents[i].high > cut)
                    raise(extents[i].high);
            }
            for (const auto& t : old->tables) {
                if (t->columns() < 1 || t->rowTops.back() >= cut)
                    continue;
                std::size_t k = 0;
                while (t->rowTops[k] >= cut)
                    ++k;
                if (k > 0 && t->rowTops[k - 1] - cut <= 12)
                    raise(t->rowTops[k - 1]);
            }
        }
        const int shift = old->top - cut;
        if (shift <= 0)
            return;

        auto fresh = std::make_unique<OPdfPage>(*this, old->mediaWidth, pageHeight_);
        OPdfPage& next = *fresh;
        std::vector<OPdfLine> moved;
        for (std::size_t i = 0; i < old->lines.size(); ++i) {
            OPdfLine& l = old->lines[i];
            if (l.tokens.empty() || extents[i].low >= cut)
                continue;
            for (auto& token : l.tokens) {
                token->y += shift;
                if (auto* picture = dynamic_cast<OImgToken*>(token.get()))
                    movePicture(*old, next, picture->image, shift);
            }
            OPdfLine line = std::move(l);
            l.tokens.clear();
            line.anchor = 0;
            line.box = 0;
            moved.push_back(std::move(line));
        }
        next.lines.insert(next.lines.begin(), std::make_move_iterator(moved.begin()),
                          std::make_move_iterator(moved.end()));

        for (auto& t : old->tables) {
            if (t->columns() < 1 || t->rowTops.back() >= cut)
                continue;
            std::size_t k = 0;
            while (k < t->rowTops.size() && t->rowTops[k] >= cut)
                ++k;
            auto part = std::make_unique<OPdfTable>();
            part->edges = t->edges;
            part->room = t->room;
            part->given = t->given;
            part->givenTotal = t->givenTotal;
            part->borders = t->borders;
            const std::size_t firstRow = k > 0 ? k - 1 : 0;
            if (k > 0)
                part->rowTops.push_back(next.top);
            for (std::size_t i = k; i < t->rowTops.size(); ++i)
                part->rowTops.push_back(t->rowTops[i] + shift);
            for (std::size_t r = firstRow; r < t->colours.size(); ++r) {
                part->colours.push_back(t->colours[r]);
                part->ids.push_back(t->ids[r]);
            }
            if (k == 0) {
                t->edges.resize(1);   // nothing of it stays on the old page
            } else {
                const bool keepPart = t->rowTops[k - 1] - cut > 12;
                t->rowTops.resize(k);
                if (keepPart)
                    t->rowTops.push_back(old->marginY);
                const std::size_t rows = t->rowTops.size() - 1;
                if (t->colours.size() > rows) {
                    t->colours.resize(rows);
                    t->ids.resize(rows);
                }
            }
            if (t.get() == old->openTable) {
                // The table goes on on the new page, at the start of a row.
                part->nextId = t->nextId;
                part->cellLeft = part->edges.front();
                part->cellWidth = part->columnWidth(0);
                next.openTable = part.get();
                next.left = part->cellLeft / kUnits + 4;
                const int points = part->cellWidth / kUnits;
                next.lineWidth = points > 8 ? points - 8 : 1;
            }
            next.tables.push_back(std::move(part));
        }
        next.curX = next.left;
        next.curY = static_cast<int>(std::clamp<long long>(static_cast<long long>(old->curY) + shift,
                                                           -kCoordLimit, kCoordLimit));
        next.restartLine();
        old->finish();
        pages_.push_back(std::move(fresh));
    }
}

void OPdfDocument::movePicture(OPdfPage& from, OPdfPage& to, OPdfImage* image, int shift)
{
    for (auto it = from.pictures.begin(); it != from.pictures.end(); ++it) {
        if (it->get() != image)
            continue;
        (*it)->y += shift;
        to.pictures.push_back(std::move(*it));
        from.pictures.erase(it);
        return;
    }
}

// --- fonts and file ----------------------------------------------------------------

TypesetFonts& OPdfDocument::fonts()
{
    if (!fonts_)
        fonts_ = std::make_unique<TypesetFonts>(objects_, kind_ == KIND_TEXT ? kTextFamily : kSheetFamily);
    return *fonts_;
}

void OPdfDocument::writePageDict(OPdfPage& p)
{
    std::string dict = Format("/Type/Page/Parent 1 0 R/MediaBox[0 0 %d %d]", p.mediaWidth, p.mediaHeight) +
                       Format("/Resources %d 0 R/Contents [", p.resources->number);
    for (const OPdfObject* o : p.contents)
        dict += Format("%d 0 R ", o->number);
    if (dict.back() == ' ')
        dict.back() = ']';
    else
        dict += ']';
    p.pageObject->dict = std::move(dict);
    p.pageObject->closing = 1;

    std::string res;
    if (!p.facesUsed.empty()) {
        res += "/Font<<";
        for (int face : p.facesUsed)
            res += Format("/F%d %d 0 R", face, fonts().fontObject(face)->number);
        res += ">>";
    }
    res += "/ProcSet[/PDF/ImageC]/XObject<<";
    for (const auto& picture : p.pictures)
        res += Format("/I%d %d 0 R", picture->index, picture->object->number);
    p.resources->dict = std::move(res);
    p.resources->closing = 2;
}

unsigned OPdfDocument::writeFile()
{
    if (written_)
        return 0;
    written_ = true;
    // A PDF without pages is no document, and a cancelled one is not
    // finished: nothing is written.
    if (pages_.empty() || outputPath_.empty() || stopped_) {
        pages_.clear();
        return 0;
    }
    current()->finish();
    std::string fontError;
    if (fonts_ && !fonts_->writeFonts(fontError)) {
        pages_.clear();
        return 0;
    }
    for (auto& p : pages_)
        writePageDict(*p);
    OPdfObject* catalog = newObject();
    catalog->dict = "/Type/Catalog/Pages 1 0 R>>";
    OPdfObject* tree = objects_.createAt(1);
    std::string kids = "/Type /Pages /Kids [";
    for (const auto& p : pages_)
        kids += Format("%d 0 R ", p->pageObject->number);
    kids.back() = ']';
    kids += Format(" /Count %d>>", pageCount());
    tree->dict = std::move(kids);

    const std::string file = objects_.layOut(catalog->number);
    pages_.clear();
    if (file.empty() || !WriteFileReplacing(outputPath_, file.data(), file.size()))
        return 0;
    return file.size() > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<unsigned>(file.size());
}
