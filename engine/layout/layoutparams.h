// The thresholds by which the page analysis groups runs into words, lines
// and text blocks, blocks into columns and row bands, and pictures,
// drawings and their labels into picture regions: one place to read and to
// change them. Distances are in line sizes (a block's `dim`, a run's text
// height), font sizes or points, as each says; the rules that use them are
// described where they are applied. The page analysis passes kLayoutParams
// to its steps; a test may pass others.
#pragma once

#include <cstddef>

struct LayoutParams {
    // Text blocks. A run joins a block when both line sizes are at least
    // minRunSize points, lie within runSizeRatio of each other, and the
    // run's box meets the block's, each grown by runReach of its own line
    // size to the left and right and runLift of it above and below.
    double minRunSize = 0.1;
    double runSizeRatio = 3.0;
    double runReach = 0.5;
    double runLift = 0.01;
    // A run the page draws after a space continues the line of the run
    // before it when their baselines lie within spaceBaseline of that run's
    // line size, and it begins no further than that left of the run's end.
    double spaceBaseline = 0.1;

    // Words. A run continues the word of the run before it when their
    // baselines lie within wordBaseline font sizes of that run (a script's
    // shift, not the next line of large type set closer than its size, as
    // 72-point lines 60 points apart) and the gap between them is under
    // the gap from which that run's font sets words apart (the parser's,
    // from the font's space), or under wordGap of its font size for a run
    // that has none.
    double wordBaseline = 0.8;
    double wordGap = 0.2;
    // A script (a superscript or a footnote mark after a word or a number,
    // a subscript) is a word of its own outside maths: of two runs, the one
    // under scriptSize of the other's height whose box's lower edge lies
    // more than scriptShift of that height above or below the other's, the
    // second beginning no more than scriptOverlap of that height before the
    // first ends (the raised A of the LaTeX logo, set back into its L, is
    // no script).
    double scriptSize = 0.9;
    double scriptShift = 0.15;
    double scriptOverlap = 0.05;
    // No word goes on past a run of the next line or a script stacked under
    // the run read last: a run that begins before wordRestartShare of that
    // run's width and lies off its baseline by more than wordRestartLift of
    // the larger of their heights begins a word of its own.
    double wordRestartShare = 0.5;
    double wordRestartLift = 0.5;

    // Turned lines. Runs whose baseline is not upright make one line when
    // their directions differ by at most turnedSameDirection (in the
    // cosine and sine), their boxes' corners lie within turnedBaseline of
    // the smaller height across the line, and each begins within
    // turnedLineGapEms of the larger height of the line's extent.
    double turnedSameDirection = 0.02;
    double turnedBaseline = 0.3;
    double turnedLineGapEms = 1.0;

    // Lines. A run opens a new line of its block when the line's first run
    // lies at least lineStep of the run's (whole) font size above it.
    double lineStep = 0.9;
    // Stacked scripts. Among the runs of a line smaller than its largest
    // run, those whose box at scriptLevel of its height lies above the
    // largest run's box at scriptLevel of its height are the upper tier,
    // read first where the tiers stand one over the other.
    double scriptLevel = 0.5;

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

    // Picture regions. An object lies on a region when it lies within
    // regionReach of the region's size plus regionMargin points of it. A
    // run is a figure's label when at least labelCover of its box lies in
    // the figure's rectangle or on one of its pictures or drawings, or,
    // beside a drawing at least figureMinEms of the run's size wide and
    // high, when it stands within labelReachEms of it; labels are looked
    // for labelRounds more times beside the figure grown by those found
    // (an axis's values, then its title). More than figureMaxWords words
    // over a region make it a background or a frame: its words stay text,
    // as do those of a region that covers backgroundShare of the page.
    // Only short labels go into a picture: a run whose line holds more than
    // labelMaxWords words (runs of two letters or more on its baseline,
    // turned alike, apart by less than labelLineGapEms of its size) is
    // running text, and a region
    // without a drawing takes at most pictureMaxLabels words (a form's
    // fields over a picture of it stay text).
    double regionReach = 0.05;
    double regionMargin = 1.0;
    double insideShare = 0.5;
    double labelReachEms = 0.5;
    double figureMinEms = 5.0;
    int labelRounds = 2;
    std::size_t figureMaxWords = 40;
    double backgroundShare = 0.5;
    std::size_t labelMaxWords = 4;
    double labelLineGapEms = 1.5;
    std::size_t pictureMaxLabels = 4;

    // Links. A word is linked when its box lies inside a link's rectangle
    // grown by linkMargin points.
    double linkMargin = 3.0;
};

// The thresholds the page analysis uses.
inline constexpr LayoutParams kLayoutParams{};
