// The fonts a typeset document draws with. For each of the four styles
// (0 regular, 1 bold, 2 italic, 3 both) a TrueType face is found among the
// installed fonts through fontconfig: the document's family when installed,
// else the face fontconfig puts in its place (a metric-compatible or similar
// one). A character that face lacks is drawn from the first face of the
// style's fallback list that has it. Text is measured with the advances of
// the very glyphs that are drawn, so line breaks match the page.
//
// Each face used becomes one font of the file: a Type0 font with the
// Identity-H encoding over a CIDFontType2 whose program is the face cut down
// to the glyphs drawn (glyph ids kept, so a glyph id is its CID), with the
// glyphs' real widths and a ToUnicode map that gives every drawn character
// back to a reader.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct OPdfObject;
class PdfObjectTable;

// One glyph as drawn: the face it comes from (an index into the document's
// faces; -1 when no installed face has it and nothing is drawn) and its
// glyph id and advance in thousandths of the font size.
struct FontGlyph {
    int face = -1;
    std::uint16_t glyph = 0;
    int advance = 0;
};

// The fonts are found and written by the typesetting module
// (typesetmodule.h); without it a document has no faces, draws no text and
// cannot write its fonts.
class TypesetFonts {
public:
    // `family` is the family asked for first; the styles are found on
    // first use. Font objects are made in `objects`.
    TypesetFonts(PdfObjectTable& objects, std::string family);
    ~TypesetFonts();
    TypesetFonts(const TypesetFonts&) = delete;
    TypesetFonts& operator=(const TypesetFonts&) = delete;

    // The glyph that draws `c` in `style` (0 to 3). Characters below 32 are
    // drawn as a blank.
    FontGlyph glyph(int style, char32_t c);
    // Records that `g` is drawn for `c`: its face is written with it and
    // its ToUnicode map gives `c` back.
    void use(const FontGlyph& g, char32_t c);

    // The number of faces found so far.
    int faceCount() const;
    // The font object of a face, made on first call; its dictionary is
    // filled by writeFonts.
    OPdfObject* fontObject(int face);
    // Fills the font objects of every face asked for, with their
    // descendant, descriptor, program and ToUnicode objects. False when a
    // face's program cannot be cut down (the reason in `error`).
    bool writeFonts(std::string& error);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
