// Picture regions (images with the graphics and text drawn over them) and the
// links that the page's annotations put on its words.
#include "engine/layout/pagesteps.h"

#include "engine/layout/imageblock.h"
#include "engine/layout/textblock.h"
#include "parser/parser.h"

#include <algorithm>
#include <limits>
#include <cmath>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// A text run's box on the page, turned as its matrix turns it.
struct Box {
    double x0, y0, x1, y1;
};

bool RunBox(const TextCollect& t, Box& box)
{
    const ParserMatrix& m = t.GetMatrix();
    const double w = t.GetTextWidth();
    const double h = t.GetTextHeight();
    if (!(w > 0) || !(h > 0))
        return false;
    box = {INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (const auto& [u, v] : {std::pair{0.0, 0.0}, {w, 0.0}, {0.0, h}, {w, h}}) {
        // The matrix carries only the rotation (see TextCollect).
        const double px = m.e + m.a * u + m.c * v;
        const double py = m.f + m.b * u + m.d * v;
        box.x0 = std::min(box.x0, px);
        box.y0 = std::min(box.y0, py);
        box.x1 = std::max(box.x1, px);
        box.y1 = std::max(box.y1, py);
    }
    return std::isfinite(box.x0) && std::isfinite(box.y0) && std::isfinite(box.x1) &&
           std::isfinite(box.y1);
}

// At least `share` of the box lies inside the rectangle.
bool Inside(const Box& b, double x0, double y0, double x1, double y1, double share)
{
    const double ow = std::min(b.x1, x1) - std::max(b.x0, x0);
    const double oh = std::min(b.y1, y1) - std::max(b.y0, y0);
    return ow > 0 && oh > 0 && ow * oh >= share * (b.x1 - b.x0) * (b.y1 - b.y0);
}

// How far apart the box and the rectangle are (0 when they meet).
double Distance(const Box& b, double x0, double y0, double x1, double y1)
{
    const double dx = std::max({0.0, x0 - b.x1, b.x0 - x1});
    const double dy = std::max({0.0, y0 - b.y1, b.y0 - y1});
    return std::hypot(dx, dy);
}

// The labels of each region (by region index): the runs drawn after
// something of the region that lie inside its rectangle (a legend in a
// plot's frame, a value between its grid lines), and, for a drawing several
// ems large, those that stand within a fraction of an em of it (the values
// beside an axis's ticks; once more beside those, the axis's title). A run is a label of the first region it is one of. `drawing`
// tells, by region index, which regions hold a drawing that is no ruling
// line.
std::vector<std::vector<TextCollect*>> FigureLabels(const std::vector<std::unique_ptr<ImageBlock>>& regions,
                                                    const std::vector<char>& drawing,
                                                    const std::vector<TextCollect*>& runs,
                                                    const LayoutParams& params)
{
    struct Area {
        int firstId = 0;
        bool drawing = false;
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };
    std::vector<Area> areas(regions.size());
    for (std::size_t i = 0; i < regions.size(); ++i) {
        const ImageBlock* b = regions[i].get();
        const std::vector<CollectBase*>& objects = b->getObjects();
        Area& a = areas[i];
        a.firstId = objects.empty() ? 0 : objects.front()->GetID();
        for (const CollectBase* o : objects)
            a.firstId = std::min(a.firstId, o->GetID());
        a.drawing = drawing[i] != 0;
        a.x0 = b->getX();
        a.y0 = b->getY();
        a.x1 = b->getX() + b->getWidth();
        a.y1 = b->getY() + b->getHeight();
    }
    std::vector<std::vector<TextCollect*>> labels(regions.size());
    std::vector<TextCollect*> unplaced = runs;
    for (int round = 0; round <= params.labelRounds; ++round) {
        std::vector<Area> grown = areas;
        std::vector<TextCollect*> left;
        for (TextCollect* t : unplaced) {
            Box box;
            bool placed = false;
            if (RunBox(*t, box)) {
                const double em = t->GetTextHeight();
                for (std::size_t i = 0; i < areas.size() && !placed; ++i) {
                    const Area& a = areas[i];
                    if (a.firstId >= t->GetID())
                        continue;
                    placed = round == 0
                                 ? Inside(box, a.x0, a.y0, a.x1, a.y1, params.insideShare)
                                 : a.drawing && a.x1 - a.x0 >= params.figureMinEms * em &&
                                       a.y1 - a.y0 >= params.figureMinEms * em &&
                                       Distance(box, a.x0, a.y0, a.x1, a.y1) <=
                                           params.labelReachEms * em;
                    if (placed) {
                        labels[i].push_back(t);
                        Area& g = grown[i];
                        g.x0 = std::min(g.x0, box.x0);
                        g.y0 = std::min(g.y0, box.y0);
                        g.x1 = std::max(g.x1, box.x1);
                        g.y1 = std::max(g.y1, box.y1);
                    }
                }
            }
            if (!placed)
                left.push_back(t);
        }
        unplaced.swap(left);
        areas.swap(grown);
    }
    return labels;
}

// Whether the run holds two letters or more (Latin, Greek, Cyrillic): a
// word of running text, not a number or a sign of a formula.
bool Wordlike(const std::string& text)
{
    int letters = 0;
    for (const char ch : text) {
        const auto u = static_cast<unsigned char>(ch);
        // ASCII letters, and the lead bytes of U+00C0 to U+04FF.
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= 0xC3 && u <= 0xD3))
            ++letters;
    }
    return letters >= 2;
}

// How many words the line of run `t` holds: the runs of `runs` on its
// baseline (within half its height, turned as it is) that follow one
// another with gaps under labelLineGapEms of its height, t among them,
// counting those that hold letters (a row of tick values is no text).
std::size_t LineWords(const TextCollect* t, const std::vector<TextCollect*>& runs,
                      const LayoutParams& params)
{
    const ParserMatrix& m = t->GetMatrix();
    const double em = t->GetTextHeight();
    if (!(em > 0))
        return 1;
    struct Span {
        double from, to;
        bool self;
        bool word;
    };
    std::vector<Span> spans;
    for (const TextCollect* u : runs) {
        const ParserMatrix& n = u->GetMatrix();
        if (std::fabs(n.a - m.a) > 0.05 || std::fabs(n.b - m.b) > 0.05)
            continue;
        const double dx = n.e - m.e, dy = n.f - m.f;
        const double along = dx * m.a + dy * m.b;
        const double across = dy * m.a - dx * m.b;
        if (!(std::fabs(across) <= 0.5 * em))
            continue;
        spans.push_back({along, along + u->GetTextWidth(), u == t, Wordlike(u->GetText())});
    }
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.from < b.from; });
    std::size_t count = 0;
    bool hasSelf = false;
    double end = -INFINITY;
    for (const Span& sp : spans) {
        if (sp.from - end > params.labelLineGapEms * em) {
            if (hasSelf)
                break;
            count = 0;
        }
        count += sp.word ? 1 : 0;
        hasSelf = hasSelf || sp.self;
        end = std::max(end, sp.to);
    }
    return count;
}

// Whether the graphic is the outline of an upright rectangle, stroked only,
// around text with nothing else drawn inside it: the frame of a note or a
// boxed line, which makes no figure of its words. A frame that holds a
// drawing or a picture (a plot's frame around its curve, a legend with its
// swatch) is part of that figure. `drawn` holds the page's pictures and
// graphics.
bool FramesText(const GraphicsCollect* g, const std::vector<TextCollect*>& runs,
                const std::vector<CollectBase*>& drawn, const LayoutParams& params)
{
    const int way = g->GetPaintWay();
    if ((way != kPaintStroke && way != kPaintStrokeClosed) || g->GetPathCount() != 1)
        return false;
    const GraphPath& path = g->GetPaintPath(0);
    double x0 = 0, y1 = 0, x1 = 0, y0 = 0;
    if (path.Count() != 5 || !path.GetRegion(x0, y1, x1, y0) || !(x1 - x0 >= 1) || !(y1 - y0 >= 1))
        return false;
    for (unsigned k = 0; k < 5; ++k) {
        const PathPoint& p = path.GetAt(k);
        if (!p.IsGeneralPoint() || (p.x != x0 && p.x != x1) || (p.y != y0 && p.y != y1))
            return false;
        if (k > 0 && p.x != path.GetAt(k - 1).x && p.y != path.GetAt(k - 1).y)
            return false;   // a diagonal, from corner to corner
    }
    if (path.GetAt(4).x != path.GetAt(0).x || path.GetAt(4).y != path.GetAt(0).y)
        return false;
    const bool holdsText = std::any_of(runs.begin(), runs.end(), [&](const TextCollect* t) {
        Box box;
        return RunBox(*t, box) && Inside(box, x0, y0, x1, y1, params.insideShare);
    });
    if (!holdsText)
        return false;
    // Inside the frame's lines: what touches them from outside does not count.
    const double i0 = x0 + 1, j0 = y0 + 1, i1 = x1 - 1, j1 = y1 - 1;
    return std::none_of(drawn.begin(), drawn.end(), [&](CollectBase* o) {
        double x = 0, y = 0, w = 0, h = 0;
        return o != g && ImageBlock::ObjectRect(o, x, y, w, h) && std::min(x + w, i1) > std::max(x, i0) &&
               std::min(y + h, j1) > std::max(y, j0);
    });
}

// An object's rectangle as the regions see it, worked out once for the
// object however many regions it is tested against.
// An object without one lies nowhere (NaN).
struct Seen {
    explicit Seen(CollectBase* obj)
    {
        if (!ImageBlock::ObjectRect(obj, x, y, width, height))
            x = std::numeric_limits<double>::quiet_NaN();
    }
    double x = 0, y = 0, width = 0, height = 0;
};

bool LiesOn(const std::unique_ptr<ImageBlock>& b, const Seen& o, const LayoutParams& params)
{
    return b->isContainRect(o.x, o.y, o.width, o.height, params.regionReach, params.regionReach,
                            params.regionMargin);
}

ImageBlock* FirstContaining(const std::vector<std::unique_ptr<ImageBlock>>& blocks, CollectBase* obj,
                            const LayoutParams& params)
{
    const Seen seen(obj);
    for (const auto& b : blocks) {
        if (LiesOn(b, seen, params))
            return b.get();
    }
    return nullptr;
}

// The index of the first region the object lies on that holds something
// drawn before it (the object is drawn over it); -1 when there is none.
int FirstUnder(const std::vector<std::unique_ptr<ImageBlock>>& blocks, CollectBase* obj,
               const LayoutParams& params)
{
    const Seen seen(obj);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const std::vector<CollectBase*>& objects = blocks[i]->getObjects();
        const bool drawnBefore = std::any_of(objects.begin(), objects.end(), [obj](const CollectBase* o) {
            return o->GetID() < obj->GetID();
        });
        if (drawnBefore && LiesOn(blocks[i], seen, params))
            return static_cast<int>(i);
    }
    return -1;
}

// Each object joins the first region it lies on, or seeds a region of its
// own.
void SeedRegions(const std::vector<CollectBase*>& objects, std::vector<std::unique_ptr<ImageBlock>>& regions,
                 IWriter* writer, double pageWidth, double pageHeight, const LayoutParams& params)
{
    for (CollectBase* obj : objects) {
        if (ImageBlock* b = FirstContaining(regions, obj, params)) {
            b->addElement(obj);
            continue;
        }
        auto b = std::make_unique<ImageBlock>(writer);
        b->SetPageHeight(pageHeight);
        b->SetPageWidth(pageWidth);
        b->addElement(obj);
        // A graphic without any point has nothing to show.
        if (!b->getObjects().empty())
            regions.push_back(std::move(b));
    }
}

// Regions that lie close together become one.
void MergeRegions(std::vector<std::unique_ptr<ImageBlock>>& regions, const LayoutParams& params)
{
    bool merged = true;
    while (merged) {
        merged = false;
        for (std::size_t a = 0; a < regions.size(); ++a) {
            std::size_t b = a + 1;
            while (b < regions.size()) {
                if (regions[a]->isContain(regions[b].get(), params) && regions[a]->EatBlock(regions[b].get())) {
                    regions.erase(regions.begin() + static_cast<std::ptrdiff_t>(b));
                    merged = true;
                } else {
                    ++b;
                }
            }
        }
    }
}

bool HoldsImage(const ImageBlock& b)
{
    const std::vector<CollectBase*>& objects = b.getObjects();
    return std::any_of(objects.begin(), objects.end(),
                       [](CollectBase* o) { return dynamic_cast<ImageCollect*>(o) != nullptr; });
}

void AddLink(Text* text, const LinkCollect* link)
{
    // Only targets a reader can follow mark the word: a page link whose page
    // could not be found, or a link of another kind (launching a file, a
    // named action), would otherwise send the reader to the first page.
    switch (link->GetType()) {
    case 0:
        if (link->GetPage() < 0)
            return;
        text->hasLink = true;
        text->linkKind = 0;
        text->linkPage = link->GetPage();
        break;
    case 1:
        text->hasLink = true;
        text->linkKind = 1;
        text->uri = link->GetURI();
        break;
    default:
        break;
    }
}

// A graphic painted with some opacity below solid.
bool Translucent(const GraphicsCollect& g)
{
    for (int i = 0; i < g.GetPathCount(); ++i) {
        const GraphPath& p = g.GetPaintPath(i);
        if (p.GetFillOpacity() < 1.0 || p.GetStrokeOpacity() < 1.0)
            return true;
    }
    return false;
}

} // namespace

namespace pagesteps {

std::vector<std::unique_ptr<ImageBlock>> GatherPictureRegions(const std::vector<CollectBase*>& pictures,
                                                              std::vector<GraphicsCollect*>& graphics,
                                                              std::vector<TextCollect*>& text,
                                                              bool takeText, IWriter* writer,
                                                              double width, double height,
                                                              const LayoutParams& params)
{
    std::vector<std::unique_ptr<ImageBlock>> imageBlocks;
    // Seed a region with every picture object; objects lying on a region
    // join it.
    SeedRegions(pictures, imageBlocks, writer, width, height, params);

    // A graphic lying on a region joins the first region it lies on. When it
    // was drawn before something of a region it lies on (a frame or
    // background under a picture), it belongs to the picture only; so does
    // a translucent one, which the picture shows as the page does and which
    // drawn over it once more would show twice as dense.
    for (std::size_t i = 0; i < graphics.size();) {
        GraphicsCollect* g = graphics[i];
        const Seen seen(g);
        bool received = false;
        bool underPicture = false;
        for (const auto& b : imageBlocks) {
            if (!LiesOn(b, seen, params))
                continue;
            if (!received) {
                b->addElement(g);
                received = true;
            }
            for (const CollectBase* o : b->getObjects()) {
                if (o->GetID() > g->GetID()) {
                    underPicture = true;
                    break;
                }
            }
            if (underPicture)
                break;
        }
        if (underPicture || (received && Translucent(*g)))
            graphics.erase(graphics.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }

    // Text over a picture is drawn into it (unless tables are off, where
    // text stays text). Over means drawn on top: text that a region's
    // objects were drawn over (a highlight laid on a line) stays text.
    // Every run is measured against the regions as their pictures and
    // drawings make them: a region grown by the text it took must not reach
    // the next line and take it too.
    if (takeText) {
        std::vector<std::pair<ImageBlock*, TextCollect*>> taken;
        for (auto it = text.begin(); it != text.end();) {
            const int i = FirstUnder(imageBlocks, *it, params);
            if (i >= 0) {
                taken.emplace_back(imageBlocks[static_cast<std::size_t>(i)].get(), *it);
                it = text.erase(it);
            } else {
                ++it;
            }
        }
        for (const auto& [b, t] : taken)
            b->addElement(t);
    }

    MergeRegions(imageBlocks, params);
    return imageBlocks;
}

std::vector<std::unique_ptr<ImageBlock>> PlacePictureRegions(const std::vector<CollectBase*>& pictures,
                                                             std::vector<GraphicsCollect*>& graphics,
                                                             std::vector<TextCollect*>& text,
                                                             IWriter* writer, double width,
                                                             double height, const LayoutParams& params)
{
    std::vector<std::unique_ptr<ImageBlock>> imageBlocks;
    // Pictures and drawings, in drawing order, make the regions; the frames
    // drawn around text alone stay with the ruling lines.
    std::vector<CollectBase*> seeds = pictures;
    seeds.insert(seeds.end(), graphics.begin(), graphics.end());
    std::vector<GraphicsCollect*> frames;
    for (GraphicsCollect* g : graphics) {
        if (FramesText(g, text, seeds, params))
            frames.push_back(g);
    }
    if (!frames.empty()) {
        std::erase_if(seeds, [&frames](CollectBase* o) {
            return std::find(frames.begin(), frames.end(), o) != frames.end();
        });
    }
    std::stable_sort(seeds.begin(), seeds.end(),
                     [](const CollectBase* a, const CollectBase* b) { return a->GetID() < b->GetID(); });
    graphics = std::move(frames);
    SeedRegions(seeds, imageBlocks, writer, width, height, params);
    MergeRegions(imageBlocks, params);

    // A drawing is a graphic that is no ruling line. An area painted by a
    // shading, a pattern or glyphs without characters has only its
    // rectangle for a path, but shows what no table's frame can: it is a
    // drawing, whatever its shape.
    auto isDrawing = [](const CollectBase* o) {
        auto* g = dynamic_cast<const GraphicsCollect*>(o);
        return g != nullptr && (g->GetPaintWay() == kPaintShading || !pagesteps::IsRulingGraphic(g));
    };

    // A region is given back to the table step (its graphics, in drawing
    // order) when it is no picture: nothing but ruling lines.
    auto dissolve = [&imageBlocks, &graphics](std::size_t i) {
        for (CollectBase* o : imageBlocks[i]->getObjects()) {
            if (auto* g = dynamic_cast<GraphicsCollect*>(o))
                graphics.push_back(g);
        }
        imageBlocks.erase(imageBlocks.begin() + static_cast<std::ptrdiff_t>(i));
    };
    for (std::size_t i = imageBlocks.size(); i-- > 0;) {
        const std::vector<CollectBase*>& objects = imageBlocks[i]->getObjects();
        const bool drawing = std::any_of(objects.begin(), objects.end(), isDrawing);
        if (!drawing && !HoldsImage(*imageBlocks[i]))
            dissolve(i);
    }

    // Text drawn over a figure is part of it: a run at least half of which
    // lies on a picture or a drawing (not a ruling line) of the region that
    // was drawn before it. A region with more words over it than a figure
    // has labels is a background or a frame: its words stay text, and a
    // frame without a picture is no picture at all. A figure takes all its
    // labels (FigureLabels) into its picture, also those inside its frame
    // or beside its axes: left as text they stood as one-word paragraphs
    // around the picture, which showed holes where they belong.
    struct Cover {
        int id;
        double x0, y0, x1, y1;
    };
    std::vector<std::vector<Cover>> covers(imageBlocks.size());
    std::vector<char> drawing(imageBlocks.size(), 0);
    for (std::size_t i = 0; i < imageBlocks.size(); ++i) {
        for (CollectBase* o : imageBlocks[i]->getObjects()) {
            double x = 0, y = 0, w = 0, h = 0;
            if (isDrawing(o))
                drawing[i] = 1;
            if ((dynamic_cast<GraphicsCollect*>(o) == nullptr || isDrawing(o)) &&
                ImageBlock::ObjectRect(o, x, y, w, h))
                covers[i].push_back({o->GetID(), x, y, x + w, y + h});
        }
    }
    auto lies = [&](std::size_t i, TextCollect* t) {
        double x = 0, y = 0, w = 0, h = 0;
        if (!ImageBlock::ObjectRect(t, x, y, w, h) || !(w > 0) || !(h > 0))
            return false;
        const ImageBlock* b = imageBlocks[i].get();
        if (x + w <= b->getX() || x >= b->getX() + b->getWidth() || y + h <= b->getY() ||
            y >= b->getY() + b->getHeight())
            return false;
        for (const Cover& c : covers[i]) {
            const double ow = std::min(x + w, c.x1) - std::max(x, c.x0);
            const double oh = std::min(y + h, c.y1) - std::max(y, c.y0);
            if (c.id < t->GetID() && ow > 0 && oh > 0 && ow * oh >= params.insideShare * w * h)
                return true;
        }
        return false;
    };
    std::vector<std::vector<TextCollect*>> over(imageBlocks.size());
    for (TextCollect* t : text) {
        for (std::size_t i = 0; i < imageBlocks.size(); ++i) {
            if (lies(i, t)) {
                over[i].push_back(t);
                break;
            }
        }
    }
    const std::vector<std::vector<TextCollect*>> labels =
        FigureLabels(imageBlocks, drawing, text, params);
    std::unordered_set<TextCollect*> taken;
    for (std::size_t i = imageBlocks.size(); i-- > 0;) {
        if (over[i].size() > params.figureMaxWords) {
            if (!HoldsImage(*imageBlocks[i]))
                dissolve(i);
            continue;
        }
        // A picture behind the page's text keeps none of it.
        const ImageBlock& b = *imageBlocks[i];
        if (b.getWidth() * b.getHeight() >= params.backgroundShare * width * height)
            continue;
        // The figure's short labels when they are few, else only the words
        // over it; a run goes into one picture only.
        const std::vector<TextCollect*>& candidates =
            labels[i].size() <= params.figureMaxWords ? labels[i] : over[i];
        std::vector<TextCollect*> words;
        for (TextCollect* t : candidates) {
            if (LineWords(t, text, params) <= params.labelMaxWords)
                words.push_back(t);
        }
        if (!drawing[i] && words.size() > params.pictureMaxLabels)
            continue;
        for (TextCollect* t : words) {
            if (taken.insert(t).second)
                imageBlocks[i]->addElement(t);
        }
    }
    std::erase_if(text, [&taken](TextCollect* t) { return taken.count(t) != 0; });
    std::sort(graphics.begin(), graphics.end(),
              [](const CollectBase* a, const CollectBase* b) { return a->GetID() < b->GetID(); });
    return imageBlocks;
}

void LinkWords(const std::vector<std::unique_ptr<Block>>& blocks,
               const std::vector<LinkCollect*>& links, const LayoutParams& params)
{
    const double margin = params.linkMargin;
    if (links.empty())
        return;

    // Upright words only: a rotated word's box does not line up with the
    // link rectangles.
    std::vector<Text*> words;
    for (const auto& block : blocks) {
        auto* tb = dynamic_cast<TextBlock*>(block.get());
        if (tb == nullptr)
            continue;
        for (const auto& t : tb->getElements()) {
            if (t->matrix[1] == 0 && t->matrix[2] == 0 && std::isfinite(t->y))
                words.push_back(t.get());
        }
    }
    if (words.empty())
        return;
    std::sort(words.begin(), words.end(), [](const Text* a, const Text* b) { return a->y < b->y; });

    for (LinkCollect* link : links) {
        double rx = 0, ry = 0, rw = 0, rh = 0;
        link->GetRect(rx, ry, rw, rh);
        if (!std::isfinite(rx) || !std::isfinite(ry) || !std::isfinite(rw) || !std::isfinite(rh))
            continue;
        if (rw < 0) {
            rx += rw;
            rw = -rw;
        }
        if (rh < 0) {
            ry += rh;
            rh = -rh;
        }

        // A word is covered when its box lies inside the rectangle grown by
        // the margin. Only covered words are linked: a word merely nearest to
        // the rectangle is not.
        auto covered = [&](const Text* t) {
            return t->y >= ry - margin && t->y + t->height <= ry + rh + margin &&
                   rx - margin <= t->x && t->x + t->width <= rx + rw + margin;
        };

        // Words are sorted by y: scan down from the rectangle's lower edge
        // and up from it until the words are too far below or above to be
        // covered.
        const auto p = std::lower_bound(words.begin(), words.end(), ry,
                                        [](const Text* t, double v) { return t->y < v; });
        const double lowest = ry - std::max(rh, margin);
        for (auto it = p; it != words.begin();) {
            --it;
            if ((*it)->y < lowest && it != p - 1)
                break;
            if (covered(*it))
                AddLink(*it, link);
        }
        const double highest = ry + rh + margin;
        for (auto it = p; it != words.end(); ++it) {
            if ((*it)->y > highest && it != p)
                break;
            if (covered(*it))
                AddLink(*it, link);
        }
    }
}

}   // namespace pagesteps
