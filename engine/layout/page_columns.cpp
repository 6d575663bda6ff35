// Column analysis and row bands of a page: how many text columns the page
// has, which column each block belongs to, and where blocks that span
// several columns cut the page into horizontal bands.
#include "engine/layout/page.h"

#include "engine/layout/block.h"
#include "engine/layout/layoutparams.h"
#include "engine/layout/safemath.h"
#include "engine/layout/textblock.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// The gutters inside a text block (see LayoutParams).
constexpr double kMinGutterEms = kLayoutParams.gutterEms;
constexpr int kMinGutterLines = kLayoutParams.gutterLines;
constexpr double kMinColumnEms = kLayoutParams.gutterColumnEms;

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
double FindGutter(const std::vector<std::unique_ptr<Text>>& runs)
{
    if (runs.size() < 2 * static_cast<std::size_t>(kMinGutterLines) ||
        runs.back()->readingLine - runs.front()->readingLine + 1 < kMinGutterLines)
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
        if (s.left - covered >= kMinGutterEms * em) {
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
            if (flanked >= kMinGutterLines && leftMax - leftMin >= kMinColumnEms * em &&
                rightMax - rightMin >= kMinColumnEms * em &&
                (leftLast < rightFirst || rightLast < leftFirst))
                return gutterRight;
        }
        covered = std::max(covered, s.right);
    }
    return NAN;
}

} // namespace

void Page::SplitCol()
{
    colsAssigned = false;
    if (!splitColumns || (fixedColCount && maxCols == 1)) {
        colCount = 1;
        AllInOneColumn(blocks);
        colsAssigned = true;
        return;
    }
    minX = width;
    colCount = 1;
    maxX = 0;
    for (const auto& b : blocks) {
        if (!dynamic_cast<TextBlock*>(b.get()))
            continue;
        const double x = b->getX();
        if (x < minX && x > -0.01)
            minX = x;
        const double right = x + b->getWidth();
        if (right > maxX && right < width)
            maxX = right;
    }
    for (int n = maxCols; n >= 2; --n) {
        if (TestPageColCnt(n))
            break;
    }
    if (!colsAssigned) {
        AllInOneColumn(blocks);
        colsAssigned = true;
    }
}

bool Page::TestPageColCnt(int n)
{
    const double span = maxX - minX;
    if (span < -0.001) {
        colCount = 1;
        return true;
    }
    const double colW = span / n;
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
            if (rx <= k * colW - kLayoutParams.columnStartSlack * colW) {
                s = k;
                break;
            }
        }
        int e = n;
        if (s < n) {
            for (int k = s; k <= n - 1; ++k) {
                if (rr <= k * colW + kLayoutParams.columnEndSlack * colW) {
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
    if (m < std::max(kLayoutParams.columnMinPageShare * height, kLayoutParams.columnMinHeight))
        return false;
    for (int k = 1; k <= n; ++k) {
        if (acc[static_cast<std::size_t>(k)] < kLayoutParams.columnMinShare * m)
            return false;
    }
    colsAssigned = true;
    colCount = n;
    return true;
}

void Page::SplitRow()
{
    if (colCount <= 1)
        return;
    const double colW = (maxX - minX) / colCount;
    std::vector<double> cuts;
    for (const auto& b : blocks) {
        // A block without a position cuts nothing (and NaN cannot be sorted).
        if (b->getColumn() < 0 && b->getWidth() > kLayoutParams.bandCutWidth * colW &&
            !std::isnan(b->getY()))
            cuts.push_back(b->getY() + safemath::TruncAbs(kLayoutParams.bandCutHeight * b->getHeight()));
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

void Page::SplitAtGutters()
{
    // A block found split is looked at again, then its right part, which
    // follows it and may stand in columns of its own.
    std::size_t i = 0;
    while (i < blocks.size()) {
        auto* text = dynamic_cast<TextBlock*>(blocks[i].get());
        const double gutter = text ? FindGutter(text->getElements()) : NAN;
        std::unique_ptr<TextBlock> right = std::isnan(gutter) ? nullptr : text->SplitAt(gutter);
        if (right)
            blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(right));
        else
            ++i;
    }
}

void Page::SetBlocksCol()
{
    if (colsAssigned)
        return;
    AllInOneColumn(blocks);
    colsAssigned = true;
}

void Page::SetBlockOverColTo1()
{
    for (const auto& b : blocks) {
        if (b->getColumn() < 0)
            b->setColumn(-b->getColumn());
    }
}

void Page::computColWidth()
{
    // One box per column: its left edge is the leftmost text block of the
    // column, its width reaches the next column's left edge (the last one the
    // page's right edge). Nothing in the page parse calls this, so parsed
    // pages keep an empty column list.
    cols.clear();
    const int n = std::max(colCount, 1);
    for (int k = 0; k < n; ++k) {
        auto c = std::make_unique<PageCol>();
        c->index = k;
        c->left = width;
        cols.push_back(std::move(c));
    }
    for (const auto& b : blocks) {
        if (!dynamic_cast<TextBlock*>(b.get()))
            continue;
        const int col = std::abs(b->getColumn());
        if (col < 1 || col > n)
            continue;
        PageCol* c = cols[static_cast<std::size_t>(col - 1)].get();
        c->left = std::min(c->left, b->getX());
    }
    for (int k = 0; k < n; ++k) {
        const double next = k + 1 < n ? cols[static_cast<std::size_t>(k + 1)]->left : width;
        cols[static_cast<std::size_t>(k)]->width = next - cols[static_cast<std::size_t>(k)]->left;
    }
}
