// The thresholds by which the page analysis groups runs into words, lines
// and text blocks, and blocks into columns and row bands: one place to read
// and to change them. Distances are in line sizes (a block's `dim`, a run's
// text height) or font sizes, as each says; the rules that use them are
// described where they are applied.
#pragma once

struct LayoutParams {
    // Text blocks. A run joins a block when both line sizes are at least
    // minRunSize points, lie within runSizeRatio of each other, and the
    // run's box meets the block's, each grown by runReach of its own line
    // size to the left and right and runLift of it above and below.
    double minRunSize = 0.1;
    double runSizeRatio = 3.0;
    double runReach = 0.5;
    double runLift = 0.01;

    // Words. A run continues the word of the run before it when their
    // baselines lie within wordBaseline font sizes of that run and the gap
    // between them is under wordGap of its font size.
    double wordBaseline = 0.85;
    double wordGap = 0.2;

    // Lines. A run opens a new line of its block when the line's first run
    // lies at least lineStep of the run's (whole) font size above it.
    double lineStep = 0.9;

    // Merging blocks. Two blocks of one column whose line sizes (at least
    // minRunSize) lie within blockSizeRatio of each other merge when their
    // rectangles, grown by blockLift of their line size above and below,
    // meet.
    double blockSizeRatio = 3.0;
    double blockLift = 0.4;

    // Columns. A page has at most maxColumns text columns; a page of n columns cuts the span of its text blocks into n
    // equal columns; a block starts in a column when its left edge lies
    // columnStartSlack of a column width before the column's right edge,
    // and ends in it when its right edge reaches at most columnEndSlack
    // past it. The split holds when no column is less than columnMinShare
    // of the fullest and the fullest reaches columnMinHeight points or
    // columnMinPageShare of the page height, whichever is more.
    int maxColumns = 3;
    double columnStartSlack = 0.05;
    double columnEndSlack = 0.03;
    double columnMinShare = 0.5;
    double columnMinHeight = 30.0;
    double columnMinPageShare = 0.05;

    // Row bands. A block that spans columns and is wider than bandCutWidth
    // of a column cuts the page at bandCutHeight of its height (whole
    // points) above its lower edge.
    double bandCutWidth = 0.9;
    double bandCutHeight = 0.3;

    // Gutters inside a text block. A gutter is a strip of the page that no
    // run of the block crosses, at least gutterEms wide in ems of the
    // block's text: wider than the widest space of a justified line (TeX
    // stretches its spaces to half an em) and than a space of a typewriter
    // font (0.6 em), which the gaps of a code listing's columns are. It
    // parts columns only when both sides hold text on gutterLines of the
    // block's lines (one wide gap on one line is a gap, not a gutter), and
    // the text on each side is at least gutterColumnEms wide: a list's
    // numbers and bullets stand apart from their items, but are no column.
    double gutterEms = 0.7;
    int gutterLines = 2;
    double gutterColumnEms = 3.0;
};

// The thresholds the page analysis uses.
inline constexpr LayoutParams kLayoutParams{};
