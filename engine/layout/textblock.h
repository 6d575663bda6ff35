// The text blocks that gather runs lying close together into paragraph-like
// rectangles, and the rules by which a run becomes a record of a block.
#pragma once

#include "engine/layout/block.h"
#include "engine/layout/layoutparams.h"
#include "engine/layout/linejoin.h"
#include "engine/layout/textrecord.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TextCollect;

// The run is not turned: the word join and the column gutters measure gaps
// along x and lines along y, which only holds for such runs.
bool IsUpright(const Text& t);

// Whether the smaller of two runs stands raised or lowered beside the other
// as its script (a superscript or a footnote mark after a word or a number,
// a subscript), outside maths (see LayoutParams): a word of its own.
bool IsScriptPair(const Text& a, const Text& b, const LayoutParams& params = kLayoutParams);

// Whether run t, read after run prev, goes on prev's line though its
// baseline differs: one is a script of the other (under scriptSize of its
// height), t begins where prev ends or after, and their boxes share at
// least half the smaller one's height (a script, and the word after it).
bool GoesOnLine(const Text& prev, const Text& t, const LayoutParams& params = kLayoutParams);

// The size of the run's glyphs: the font size times the length of the
// matrix's y axis. Upright text (d = 1) keeps the font size as it is; text
// turned on its side or upside down keeps a positive size as well.
double RunFontSize(const TextCollect& run);

// The text of a run without control characters: bytes below 0x20 other than
// tab, line feed and carriage return are dropped. UTF-8 stays intact.
std::string CleanRunText(std::string_view text);

// The kinds of script a word processor sets with properties of their own
// (font, size), found in a text: the blocks of Unicode that Word treats so.
struct TextScripts {
    bool complex = false;     // right to left, Indic, Thai and the like
    bool eastAsian = false;   // Chinese, Japanese, Korean
};
TextScripts ScriptsOf(std::string_view utf8);

// A family that word processors have, to name beside a font of the PDF
// that a reader may lack: Liberation Serif, Sans and Mono, which set text
// as wide as Times (Nimbus Roman), Helvetica and Arial (Nimbus Sans) and
// Courier (Nimbus Mono); for the Computer Modern and Latin Modern faces the
// one of their kind (roman, sans, typewriter); for any other font the one
// of its kind (fixed pitch, serif, else sans). Empty when `family` is that
// family itself.
std::string StandInFamily(const std::string& family, bool fixedPitch, bool serif);

// How Word output names a font of the PDF: the family its runs name, the
// alternative name its font table gives beside it (empty for none), and
// the stand-in whose kind (serif, sans, fixed pitch) the entry declares.
// A family is named itself, with its stand-in as the alternative, except
// the PostScript names of TeX's Type 1 faces (Computer Modern "CMR10",
// "CMTT10"; cm-super "SFRM1000"; Latin Modern "LMRoman10"), which desktop
// systems do not install under those names: their runs name the stand-in,
// and the PDF's name is the alternative. Word takes an alternative for a
// font it lacks, but LibreOffice reads none in a .docx, and in a .doc it
// reads the alternative as the second name of a list whose first one,
// missing, fontconfig has already replaced by its default sans face.
struct WordFont {
    std::string name, alternative, standIn;
};
WordFont WordFontOf(const std::string& family, bool fixedPitch, bool serif);

// The run as an upright box for a writer whose y axis grows downward.
std::unique_ptr<Text> scaleText(const Text* src, double scale, double sizeScale, double pageHeight);

class TextBlock : public Block {
public:
    explicit TextBlock(IWriter* writer);
    // Makes the calling thread's spare records and sort keys (see
    // PagePipeline).
    static void PrepareThread();
    TextBlock(const TextBlock&) = delete;
    TextBlock& operator=(const TextBlock&) = delete;
    ~TextBlock() override;

    void Write(void* ctx) override;
    bool EatBlock(Block* other) override;
    // EatBlock without putting the runs back into reading order: a caller
    // that merges many blocks into one sorts once, with SortElements, after
    // the last merge (the order depends only on the runs held, so sorting
    // once gives what sorting after every merge gives).
    bool Absorb(Block* other);
    void SortElements(const LayoutParams& params = kLayoutParams);

    // Cursor walk used by the writers.
    int GetEleCount() const { return static_cast<int>(elements.size()); }
    void returnTheFirst() { cursor = 0; }
    Text* getCurrentElement() const { return cursor < elements.size() ? elements[cursor].get() : nullptr; }
    void setNext()
    {
        if (cursor < elements.size())
            ++cursor;
    }

    // Takes the run when it lies close enough to the block; true when taken.
    bool addElement(TextCollect* run, double pageHeight, const LayoutParams& params = kLayoutParams);
    // Takes the run wherever it lies, for a block that already holds a run:
    // a run the page draws on the line of the block's last run, after a
    // space, continues that line however wide the gap.
    void appendRun(TextCollect* run, double pageHeight);
    // Whether a block of this rectangle and line size that already holds a
    // run takes a run at (tx, ty) of width tw and text height th: the test of
    // addElement, for callers that scan many blocks.
    static bool TakesRun(double x, double y, double width, double height, double dim,
                         double tx, double ty, double tw, double th, const LayoutParams& p)
    {
        if (!(th >= p.minRunSize) || !(tw >= p.minRunSize))
            return false;
        // Line sizes within a factor of three (a zero dim refuses every run,
        // as an infinite ratio would).
        if (th > p.runSizeRatio * dim || dim > p.runSizeRatio * th)
            return false;
        return rectsOverlap(tx - p.runReach * th, ty - p.runLift * th, tx + tw + p.runReach * th,
                            ty + th + p.runLift * th, x - p.runReach * dim, y - p.runLift * dim,
                            x + width + p.runReach * dim, y + height + p.runLift * dim);
    }
    // Joins runs into words (sorted into reading order first).
    void parserLatinWords(const LayoutParams& params = kLayoutParams);
    // Moves the runs that begin at or right of `x` into a new block of the
    // same writer, line size, column and band, and returns it (null when
    // either side would be empty). Both blocks are then the bounds of their
    // runs, in whole points as addElement makes them, with their runs in
    // reading order.
    std::unique_ptr<TextBlock> SplitAt(double x, const LayoutParams& params = kLayoutParams);
    // Joins all runs into the first one (recognised pages).
    void CombineElements();
    // Appends a record.
    void addText(std::unique_ptr<Text> text) { elements.push_back(std::move(text)); }
    void moveX(double dx);
    void moveY(double dy);
    // Frees every record and empties the list.
    void destory();

    const std::vector<std::unique_ptr<Text>>& getElements() const { return elements; }

private:
    std::vector<std::unique_ptr<Text>> elements;
    std::size_t cursor = 0;
};
