// How wide a reader sets text rebuilt from a PDF page, for the Word
// writers: a reader sets a run in the font the document names when it has
// it, else in a face of its own (for a family it lacks, LibreOffice takes
// the one fontconfig puts in its place), and a word processor that reads
// the font table's alternative takes the stand-in (textblock.h, WordFontOf).
// Either may be wider than the PDF's font: a line rebuilt from the page is
// scaled down to the width it has on the page, so that it neither runs
// into the next column nor wraps.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

class PdfObjectTable;
class TypesetFonts;

class LineFit {
public:
    LineFit();
    ~LineFit();
    LineFit(const LineFit&) = delete;
    LineFit& operator=(const LineFit&) = delete;

    // The width, in points, of UTF-8 `text` at `size` points in the face
    // this system sets `family` in and in the face of `standIn` (empty:
    // none), with the style's weight and slant: the wider of the two. 0
    // when no face is found.
    double setWidth(const std::string& family, const std::string& standIn, bool bold, bool italic,
                    std::string_view text, double size);

    // The character scale, in whole percent from 1 to 100, that sets text
    // `setWidth` wide within `pageWidth`: 100 when it fits (within a
    // two-hundredth, which no reader shows), else the largest that fits in
    // 98 percent of it (room for the readers' rounding).
    static int scalePercent(double setWidth, double pageWidth);

private:
    double advances(const std::string& family, int style, std::string_view text);

    std::unique_ptr<PdfObjectTable> objects_;
    std::map<std::string, std::unique_ptr<TypesetFonts>> faces_;
};
