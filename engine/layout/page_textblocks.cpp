// Text runs into text blocks: each run joins the first block that takes it,
// found through an index of the blocks' rectangles.
#include "engine/layout/pagesteps.h"

#include "engine/layout/layoutparams.h"
#include "engine/layout/textblock.h"
#include "parser/parser.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {

// The text blocks of the page as TextBlockBuilder::Add sees them: each
// block's rectangle and line size, and the blocks ordered by the lower edge
// of the area in which they take runs. A block whose lower edge lies above a run's top
// cannot take the run, so only the blocks at or below the run are tested;
// for text that comes from the top of the page down, that is the block of
// the current line.
struct TextBlockIndex {
    struct Box {
        double x, y, width, height, dim;
        bool holdsRuns;
    };
    std::vector<Box> boxes;                                 // by block index
    std::vector<std::pair<double, std::size_t>> byBottom;   // (lower edge, index), ascending
    std::vector<std::size_t> always;   // tested for every run: empty blocks, NaN edges
    std::vector<std::size_t> found;    // the blocks that may take the current run
    const TextCollect* lastRun = nullptr;   // the run placed last, and its block
    std::size_t lastBlock = 0;
    const LayoutParams* params = nullptr;

    double Bottom(const Box& b) const { return b.y - params->runLift * b.dim; }

    static Box BoxOf(const TextBlock* block)
    {
        return {block->getX(),      block->getY(),   block->getWidth(),
                block->getHeight(), block->getDim(), block->GetEleCount() > 0};
    }

    void add(std::size_t i, const TextBlock* block)
    {
        if (boxes.size() <= i)
            boxes.resize(i + 1);
        Box& b = boxes[i];
        b = BoxOf(block);
        const double bottom = Bottom(b);
        if (!b.holdsRuns || std::isnan(bottom)) {
            always.insert(std::lower_bound(always.begin(), always.end(), i), i);
            return;
        }
        const std::pair<double, std::size_t> key{bottom, i};
        byBottom.insert(std::lower_bound(byBottom.begin(), byBottom.end(), key), key);
    }

    void remove(std::size_t i)
    {
        const Box& b = boxes[i];
        const double bottom = Bottom(b);
        if (!b.holdsRuns || std::isnan(bottom)) {
            always.erase(std::find(always.begin(), always.end(), i));
            return;
        }
        const auto it = std::lower_bound(byBottom.begin(), byBottom.end(),
                                         std::pair<double, std::size_t>{bottom, i});
        byBottom.erase(it);
    }

    // Block i took a run. A run on the block's line widens it and leaves
    // its lower edge where it was, and with it the block's place in
    // byBottom: only its box changes.
    void update(std::size_t i, const TextBlock* block)
    {
        const Box now = BoxOf(block);
        const Box& was = boxes[i];
        const double bottom = Bottom(now);
        if (was.holdsRuns && now.holdsRuns && !std::isnan(bottom) && bottom == Bottom(was)) {
            boxes[i] = now;
            return;
        }
        remove(i);
        add(i, block);
    }

    void rebuild(const std::vector<std::unique_ptr<TextBlock>>& blocks)
    {
        boxes.clear();
        byBottom.clear();
        always.clear();
        for (std::size_t i = 0; i < blocks.size(); ++i)
            add(i, blocks[i].get());
    }

    // The blocks that may take the run, in block order.
    const std::vector<std::size_t>& candidates(double tx, double ty, double tw, double th)
    {
        std::vector<std::size_t>& out = found;
        out.clear();
        for (std::size_t i : always) {
            const Box& b = boxes[i];
            if (!b.holdsRuns ||
                TextBlock::TakesRun(b.x, b.y, b.width, b.height, b.dim, tx, ty, tw, th, *params))
                out.push_back(i);
        }
        if (th >= params->minRunSize && tw >= params->minRunSize) {
            // One point of slack keeps every block whose lower edge reaches
            // the run's top whatever the rounding; TakesRun decides.
            const double runTop = ty + th + params->runLift * th;
            const auto end = std::isnan(runTop)
                                 ? byBottom.end()
                                 : std::upper_bound(byBottom.begin(), byBottom.end(),
                                                    std::pair<double, std::size_t>{
                                                        runTop + 1.0, SIZE_MAX});
            for (auto it = byBottom.begin(); it != end; ++it) {
                const Box& b = boxes[it->second];
                if (TextBlock::TakesRun(b.x, b.y, b.width, b.height, b.dim, tx, ty, tw, th, *params))
                    out.push_back(it->second);
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    }
};

// Whether `run` is drawn after a space on the baseline of `before`, to its
// right: upright runs of line sizes within a factor of three (as a block
// takes them), the second flagged by the parser as following a drawn space.
bool ContinuesAfterSpace(const TextCollect& before, const TextCollect& run, const LayoutParams& lp)
{
    if (!run.HasSpaceBefore())
        return false;
    const ParserMatrix& p = before.GetMatrix();
    const ParserMatrix& m = run.GetMatrix();
    const auto upright = [](const ParserMatrix& k) {
        return k.a > 0.999 && std::fabs(k.b) < 1e-3;
    };
    if (!upright(p) || !upright(m))
        return false;
    const double ph = before.GetTextHeight();
    const double th = run.GetTextHeight();
    if (!(ph >= lp.minRunSize) || !(th >= lp.minRunSize) || th > lp.runSizeRatio * ph ||
        ph > lp.runSizeRatio * th)
        return false;
    return std::fabs(m.f - p.f) <= lp.spaceBaseline * ph &&
           m.e >= p.e + before.GetTextWidth() - lp.spaceBaseline * ph;
}

}   // namespace

namespace pagesteps {

struct TextBlockBuilder::Index : TextBlockIndex {};

TextBlockBuilder::TextBlockBuilder(IWriter* writer, double pageHeight, const LayoutParams& params)
    : writer(writer), height(pageHeight), params(params)
{
}

TextBlockBuilder::~TextBlockBuilder() = default;

std::vector<std::unique_ptr<TextBlock>> TextBlockBuilder::Take()
{
    textIndex.reset();
    return std::move(textBlocks);
}

bool TextBlockBuilder::Add(TextCollect* run)
{
    if (!textIndex) {
        textIndex = std::make_unique<Index>();
        textIndex->params = &params;
    }
    TextBlockIndex& index = *textIndex;
    if (index.boxes.size() != textBlocks.size())
        index.rebuild(textBlocks);

    const TextCollect* last = index.lastRun;
    index.lastRun = run;
    // The first block, in order, that takes the run.
    const ParserMatrix& m = run->GetMatrix();
    for (std::size_t i : index.candidates(m.e, m.f, run->GetTextWidth(), run->GetTextHeight())) {
        if (textBlocks[i]->addElement(run, height, params)) {
            index.update(i, textBlocks[i].get());
            index.lastBlock = i;
            return true;
        }
    }
    // A run drawn after a space on the line of the run before it goes on
    // that line, however far the space sets it apart: the text layer of a
    // scanned page places each word where the scan shows it, and its gaps
    // reach past the slack of a block.
    if (last && ContinuesAfterSpace(*last, *run, params)) {
        textBlocks[index.lastBlock]->appendRun(run, height);
        index.update(index.lastBlock, textBlocks[index.lastBlock].get());
        return true;
    }
    auto b = std::make_unique<TextBlock>(writer);
    b->addElement(run, height, params);
    index.add(textBlocks.size(), b.get());
    textBlocks.push_back(std::move(b));
    index.lastBlock = textBlocks.size() - 1;
    return true;
}

}   // namespace pagesteps
