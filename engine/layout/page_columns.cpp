// Reading order of a page: how many text columns the page has, which
// column each block belongs to, the blocks of one column that merge, where
// blocks that span several columns cut the page into horizontal bands, and
// the blocks that a gutter parts into columns of their own.
#include "engine/layout/pagesteps.h"

#include "engine/layout/block.h"
#include "engine/layout/safemath.h"
#include "engine/layout/textblock.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

void AllInOneColumn(const std::vector<std::unique_ptr<Block>>& blocks)
{
    for (const auto& b : blocks) {
        b->setColumn(1);
        b->setRowBand(1);
    }
}

// Where a gutter parts the lines of the block into two columns: the x from
// which runs belong to the right column, or NaN when no gutter does. The
// runs are in reading order, their lines numbered (SortTexts). Columns are
// drawn one after the other: text drawn line by line across the gap (an
// equation and its condition, the rows of a matrix or of a form) is read
// line by line, as it was drawn. A space the page draws between two runs
// joins them: the columns of a line set in one string are no columns.
double FindGutter(const std::vector<std::unique_ptr<Text>>& runs, const LayoutParams& params)
{
    if (runs.size() < 2 * static_cast<std::size_t>(params.gutterLines) ||
        runs.back()->readingLine - runs.front()->readingLine + 1 < params.gutterLines)
        return NAN;
    struct Span {
        double left, right;
    };
    std::vector<Span> spans;
    spans.reserve(runs.size());
    std::vector<double> heights;
    heights.reserve(runs.size());
    const Text* prev = nullptr;
    for (const auto& t : runs) {
        if (!IsUpright(*t) || !std::isfinite(t->x) || !std::isfinite(t->width) || t->width < 0)
            return NAN;
        double left = t->x;
        if (prev && prev->readingLine == t->readingLine && t->spaceBefore)
            left = std::min(left, prev->x + prev->width);
        spans.push_back({left, t->x + t->width});
        heights.push_back(t->height);
        prev = t.get();
    }
    std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
    const double em = heights[heights.size() / 2];
    if (!(em > 0) || !std::isfinite(em))
        return NAN;

    std::vector<Span> byLeft(spans);
    std::sort(byLeft.begin(), byLeft.end(), [](const Span& a, const Span& b) { return a.left < b.left; });
    double covered = byLeft.front().right;
    for (const Span& s : byLeft) {
        if (s.left - covered >= params.gutterEms * em) {
            // A strip from `covered` to s.left that no run crosses: the runs
            // lie wholly on one side of it.
            const double gutterLeft = covered;
            const double gutterRight = s.left;
            int flanked = 0;
            double leftMin = INFINITY, leftMax = -INFINITY, rightMin = INFINITY, rightMax = -INFINITY;
            std::uint64_t leftFirst = UINT64_MAX, leftLast = 0, rightFirst = UINT64_MAX, rightLast = 0;
            bool hasLeft = false, hasRight = false;
            for (std::size_t i = 0; i <= runs.size(); ++i) {
                if (i == runs.size() || (i > 0 && runs[i]->readingLine != runs[i - 1]->readingLine)) {
                    flanked += hasLeft && hasRight;
                    hasLeft = hasRight = false;
                    if (i == runs.size())
                        break;
                }
                const Span& sp = spans[i];
                const std::uint64_t order = runs[i]->creationOrder;
                if (sp.right <= gutterLeft) {
                    hasLeft = true;
                    leftMin = std::min(leftMin, sp.left);
                    leftMax = std::max(leftMax, sp.right);
                    leftFirst = std::min(leftFirst, order);
                    leftLast = std::max(leftLast, order);
                } else {
                    hasRight = true;
                    rightMin = std::min(rightMin, sp.left);
                    rightMax = std::max(rightMax, sp.right);
                    rightFirst = std::min(rightFirst, order);
                    rightLast = std::max(rightLast, order);
                }
            }
            if (flanked >= params.gutterLines && leftMax - leftMin >= params.gutterColumnEms * em &&
                rightMax - rightMin >= params.gutterColumnEms * em &&
                (leftLast < rightFirst || rightLast < leftFirst))
                return gutterRight;
        }
        covered = std::max(covered, s.right);
    }
    return NAN;
}

} // namespace

namespace pagesteps {

void MergeTextBlocks(std::vector<std::unique_ptr<Block>>& blocks, const LayoutParams& params,
                     const std::function<bool()>& stopped)
{
    // The text blocks among `blocks`, cast once (null for other kinds), kept
    // in step with `blocks`.
    std::vector<TextBlock*> text(blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i)
        text[i] = dynamic_cast<TextBlock*>(blocks[i].get());
    // Blocks that took others are sorted once, after the last merge: the
    // merge test looks at rectangles only, never at the order of the runs.
    std::vector<char> grown(blocks.size(), 0);
    bool merged = true;
    while (merged) {
        merged = false;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            TextBlock* a = text[i];
            if (!a)
                continue;
            if (stopped && stopped())
                return;
            std::size_t j = i + 1;
            while (j < blocks.size()) {
                TextBlock* b = text[j];
                if (b && a->isContain(b, params) && a->Absorb(b)) {
                    blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(j));
                    text.erase(text.begin() + static_cast<std::ptrdiff_t>(j));
                    grown.erase(grown.begin() + static_cast<std::ptrdiff_t>(j));
                    grown[i] = 1;
                    merged = true;
                    continue;   // the next block now stands at j
                }
                ++j;
            }
        }
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (grown[i])
            text[i]->SortElements(params);
    }
}

Columns SplitColumns(const std::vector<std::unique_ptr<Block>>& blocks, double pageWidth,
                     double pageHeight, const LayoutParams& params)
{
    Columns columns;
    columns.minX = pageWidth;
    columns.maxX = 0;
    for (const auto& b : blocks) {
        if (!dynamic_cast<TextBlock*>(b.get()))
            continue;
        const double x = b->getX();
        if (x < columns.minX && x > -0.01)
            columns.minX = x;
        const double right = x + b->getWidth();
        if (right > columns.maxX && right < pageWidth)
            columns.maxX = right;
    }
    // A span below zero (no text block on the page) is one column.
    if (columns.maxX - columns.minX >= -0.001) {
        for (int n = params.maxColumns; n >= 2; --n) {
            if (FitsColumns(blocks, n, columns.minX, columns.maxX, pageHeight, params)) {
                columns.count = n;
                return columns;
            }
        }
    }
    AllInOneColumn(blocks);
    return columns;
}

bool FitsColumns(const std::vector<std::unique_ptr<Block>>& blocks, int n, double minX,
                 double maxX, double pageHeight, const LayoutParams& params)
{
    const double colW = (maxX - minX) / n;
    // Text that spans no width cannot stand in columns (and would divide by
    // zero below).
    if (!(colW > 0) || !std::isfinite(colW))
        return false;

    std::vector<double> acc(static_cast<std::size_t>(n) + 1, 0.0);
    for (const auto& b : blocks) {
        const double rx = b->getX() - minX;
        const double rr = rx + b->getWidth();
        int s = n;
        for (int k = 1; k <= n - 1; ++k) {
            if (rx <= k * colW - params.columnStartSlack * colW) {
                s = k;
                break;
            }
        }
        int e = n;
        if (s < n) {
            for (int k = s; k <= n - 1; ++k) {
                if (rr <= k * colW + params.columnEndSlack * colW) {
                    e = k;
                    break;
                }
            }
        }
        const double w = safemath::TruncAbs(b->getWidth());
        const double h = safemath::TruncAbs(b->getHeight());
        b->setRowBand(1);
        if (s < e) {
            b->setColumn(-s);
            if (s != 1)
                acc[0] += w / colW * h;
        } else {
            b->setColumn(s);
            acc[static_cast<std::size_t>(s)] += h * w / colW;
        }
    }

    double m = 0;
    for (int k = 1; k <= n; ++k) {
        if (acc[static_cast<std::size_t>(k)] < acc[0])
            return false;
        m = std::max(m, acc[static_cast<std::size_t>(k)]);
    }
    if (m < std::max(params.columnMinPageShare * pageHeight, params.columnMinHeight))
        return false;
    for (int k = 1; k <= n; ++k) {
        if (acc[static_cast<std::size_t>(k)] < params.columnMinShare * m)
            return false;
    }
    return true;
}

void SplitRowBands(const std::vector<std::unique_ptr<Block>>& blocks, const Columns& columns,
                   const LayoutParams& params)
{
    if (columns.count <= 1)
        return;
    const double colW = (columns.maxX - columns.minX) / columns.count;
    std::vector<double> cuts;
    for (const auto& b : blocks) {
        // A block without a position cuts nothing (and NaN cannot be sorted).
        if (b->getColumn() < 0 && b->getWidth() > params.bandCutWidth * colW &&
            !std::isnan(b->getY()))
            cuts.push_back(b->getY() + safemath::TruncAbs(params.bandCutHeight * b->getHeight()));
    }
    if (cuts.empty())
        return;
    std::sort(cuts.begin(), cuts.end());
    for (const auto& b : blocks) {
        // Cuts strictly above the block's lower edge.
        const auto above = cuts.end() - std::upper_bound(cuts.begin(), cuts.end(), b->getY());
        b->setRowBand(1 + static_cast<int>(above));
    }
}

void SplitAtGutters(std::vector<std::unique_ptr<Block>>& blocks, const LayoutParams& params)
{
    // A block found split is looked at again, then its right part, which
    // follows it and may stand in columns of its own.
    std::size_t i = 0;
    while (i < blocks.size()) {
        auto* text = dynamic_cast<TextBlock*>(blocks[i].get());
        const double gutter = text ? FindGutter(text->getElements(), params) : NAN;
        std::unique_ptr<TextBlock> right = std::isnan(gutter) ? nullptr : text->SplitAt(gutter, params);
        if (right)
            blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(right));
        else
            ++i;
    }
}

}   // namespace pagesteps
