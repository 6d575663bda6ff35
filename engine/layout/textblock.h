// Text runs and the text blocks that gather runs lying close together into
// paragraph-like rectangles.
#pragma once

#include "engine/layout/block.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TextCollect;

// Creation numbers of text runs: the last tie-break of their reading order.
std::uint64_t NextTextCreationOrder();
// Creation numbers start again from 0 (at the start of every job).
void ResetTextCreationOrder();

// A name that many runs share, a font's name or family: a run holds a
// pointer to one copy kept for the life of the process instead of a string
// of its own. A page holds a record for every word, and a document's fonts
// are few.
class SharedName {
public:
    SharedName();
    SharedName(const std::string& name);   // assigned like a string
    SharedName(const char* name);

    operator const std::string&() const { return *name_; }
    const std::string& str() const { return *name_; }
    bool empty() const { return name_->empty(); }
    const char* c_str() const { return name_->c_str(); }

    friend bool operator==(const SharedName& a, const SharedName& b) { return a.name_ == b.name_; }
    friend bool operator!=(const SharedName& a, const SharedName& b) { return a.name_ != b.name_; }
    friend bool operator==(const SharedName& a, const std::string& b) { return *a.name_ == b; }
    friend bool operator==(const SharedName& a, const char* b) { return *a.name_ == b; }
    friend std::ostream& operator<<(std::ostream& out, const SharedName& name);

private:
    const std::string* name_;
};

// A text that few runs have, a link's address: empty, it takes no memory
// besides its pointer. Copies copy the text.
class RareText {
public:
    RareText() = default;
    RareText(const RareText& other) { *this = other; }
    RareText& operator=(const RareText& other);
    RareText& operator=(const std::string& text);
    RareText& operator=(const char* text) { return *this = std::string(text); }

    operator const std::string&() const { return str(); }
    const std::string& str() const;
    bool empty() const { return !text_ || text_->empty(); }

    friend bool operator==(const RareText& a, const std::string& b) { return a.str() == b; }
    friend bool operator==(const RareText& a, const char* b) { return a.str() == b; }
    friend std::ostream& operator<<(std::ostream& out, const RareText& text);

private:
    std::unique_ptr<std::string> text_;
};

// The direction a run's text is read in: that of its first letter; digits
// and punctuation have none of their own.
enum class RunDirection : std::uint8_t { Neutral, LeftToRight, RightToLeft };

// One run of text on a page, as the parser reports it, with its link. A
// page holds one for every word, on every thread that analyses pages: the
// fields are laid out without gaps, and what few runs have takes no room.
struct Text {
    SharedName fontName;
    SharedName fontFamily;       // the family a word processor knows it by
    std::string text;            // UTF-8
    double matrix[6] = {0, 0, 0, 0, 0, 0};   // a b c d e f
    double color[3] = {0, 0, 0};             // r g b, each 0..1
    double width = 0;            // run width in points
    double height = 0;           // text height in points
    double fontSize = 0;         // font size times the matrix's d
    double x = 0;                // origin: the matrix's e
    double y = 0;                // origin: the matrix's f (y upward)
    double pageHeight = 0;
    double runHeight = 0;        // height in text space, before the matrix
    double runWidth = 0;         // width in text space
    double angle = 0;            // rotation in degrees, set by scaleText
    std::uint64_t creationOrder = NextTextCreationOrder();   // copies share it
    RareText uri;
    int linkKind = 0;            // 0 a page of this document, 1 a URI
    int linkPage = 0;            // target page of a page link, from 0
    int readingLine = 0;         // line number, set by SortTexts
    bool fixedPitch = false;     // the font's glyphs all have one width
    bool serif = false;          // the font has serifs
    bool invisible = false;      // drawn unseen (a scanned page's text layer)
    bool italic = false;
    bool bold = false;
    bool underline = false;
    bool strikeOut = false;
    bool hasLink = false;
    bool spaceBefore = false;    // the page draws a space right before it
    RunDirection direction = RunDirection::Neutral;

    // A page makes and frees a record for every word: the memory of freed
    // records is kept by the thread that freed it (a few thousand at most)
    // and taken again for the next records made there.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;
};

// Reading order of two runs: true when a goes before b. A strict weak
// ordering on (reading line, x, creation order); SortTexts numbers the lines.
bool TextSortPredicate(const Text* a, const Text* b);
// Numbers the lines of the runs from the top (runs whose baselines lie
// within 0.9 of a font size share a line) and sorts them with
// TextSortPredicate.
void SortTexts(std::vector<Text*>& texts);
void SortTexts(std::vector<std::unique_ptr<Text>>& texts);

// The run is not turned: the word join and the column gutters measure gaps
// along x and lines along y, which only holds for such runs.
bool IsUpright(const Text& t);

// The size of the run's glyphs: the font size times the length of the
// matrix's y axis. Upright text (d = 1) keeps the font size as it is; text
// turned on its side or upside down keeps a positive size as well.
double RunFontSize(const TextCollect& run);

// The text of a run without control characters: bytes below 0x20 other than
// tab, line feed and carriage return are dropped. UTF-8 stays intact.
std::string CleanRunText(std::string_view text);

// How reflowed text joins the run that ends a line to the first run of the
// next line of the same paragraph. A hyphen between letters breaks a word:
// the two join without a space, and the hyphen goes where the word goes on
// in lower case ("adip-" "iscing"), as readers print the word, and stays
// before anything else ("Jean-" "Pierre"); a soft hyphen always goes.
enum class LineJoin { Space, KeepHyphen, DropHyphen };
LineJoin JoinAtLineEnd(std::string_view end, std::string_view next);
// Removes the hyphen that ends `text` (as JoinAtLineEnd saw it).
void DropLineEndHyphen(std::string& text);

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

// Whether a line whose runs have these directions is read from right to
// left: when more of its runs are of right-to-left script than of
// left-to-right script.
bool ReadsRightToLeft(const std::vector<RunDirection>& directions);
// The order in which the runs of one line are read: indices into
// `leftToRight`, the runs' directions as they stand on the page from left
// to right. Runs of the line's own direction keep their places; a stretch of
// the other direction (from its first run to its last, with any digits and
// punctuation between) is read the other way. A line read from right to
// left is thus read from its right end, its stretches of left-to-right text
// each from its left end; a line read from left to right takes the words of
// a right-to-left stretch from its right end.
std::vector<std::size_t> LineReadingOrder(const std::vector<RunDirection>& leftToRight, bool rightToLeft);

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
    void SortElements();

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
    bool addElement(TextCollect* run, double pageHeight);
    // Takes the run wherever it lies, for a block that already holds a run:
    // a run the page draws on the line of the block's last run, after a
    // space, continues that line however wide the gap.
    void appendRun(TextCollect* run, double pageHeight);
    // Whether a block of this rectangle and line size that already holds a
    // run takes a run at (tx, ty) of width tw and text height th: the test of
    // addElement, for callers that scan many blocks.
    static bool TakesRun(double x, double y, double width, double height, double dim,
                         double tx, double ty, double tw, double th)
    {
        if (!(th >= 0.1) || !(tw >= 0.1))
            return false;
        // Line sizes within a factor of three (a zero dim refuses every run,
        // as an infinite ratio would).
        if (th > 3.0 * dim || dim > 3.0 * th)
            return false;
        return rectsOverlap(tx - 0.5 * th, ty - 0.01 * th, tx + tw + 0.5 * th,
                            ty + th + 0.01 * th, x - 0.5 * dim, y - 0.01 * dim,
                            x + width + 0.5 * dim, y + height + 0.01 * dim);
    }
    // Joins runs into words (sorted into reading order first).
    void parserLatinWords();
    // Moves the runs that begin at or right of `x` into a new block of the
    // same writer, line size, column and band, and returns it (null when
    // either side would be empty). Both blocks are then the bounds of their
    // runs, in whole points as addElement makes them, with their runs in
    // reading order.
    std::unique_ptr<TextBlock> SplitAt(double x);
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
