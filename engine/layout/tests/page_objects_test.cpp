// Sorting a page's objects by what the analysis makes of them, from objects
// built through the parser's public interface.
#include "engine/layout/pagesteps.h"
#include "engine/layout/tests/vectorpaths.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace layouttest;
using namespace pagesteps;

// Each case sorts the same four objects, in the same order, into a fresh PageObjects for a 612 by
// 792 page; the options read, by the case names, as pictures off, tables off, graphics drawn.
TEST(PageObjects, GraphicsImagesAndLinksGoWhereTheOptionsSendThem)
{
    std::unique_ptr<GraphicsCollect> rule(
        MakeGraphic({MakePath({{100, 300}, {400, 300}})}, kPaintStroke));
    std::unique_ptr<GraphicsCollect> shading(MakeGraphic({RectPath(0, 0, 50, 50)}, kPaintShading));
    ImageCollect image;
    LinkCollect link;
    struct Case {
        const char* what;
        ObjectOptions options;
        std::vector<GraphicsCollect*> graphics;
        std::vector<CollectBase*> pictures;
    };
    // For example, with tables off and graphics not drawn, both graphics join the image as
    // pictures in the order they arrived: rule, image, shading.
    const Case cases[] = {
        {"tables, graphics not drawn", {false, false, false}, {rule.get(), shading.get()},
         {&image}},
        {"no tables: graphics are pictures", {false, true, false}, {},
         {rule.get(), &image, shading.get()}},
        {"graphics drawn: a shading is a picture", {false, false, true}, {rule.get()},
         {&image, shading.get()}},
        {"graphics drawn without tables", {false, true, true}, {rule.get()},
         {&image, shading.get()}},
        {"no pictures, graphics drawn: the shading stays a graphic", {true, false, true},
         {rule.get(), shading.get()}, {}},
        {"no pictures, no tables: graphics are pictures still", {true, true, false}, {},
         {rule.get(), shading.get()}},
    };
    for (const Case& c : cases) {
        PageObjects into;
        // The expected lists give the arrival order, so the test also checks that SortObject
        // appends in call order.
        for (CollectBase* obj : std::vector<CollectBase*>{rule.get(), &image, shading.get(), &link})
            SortObject(obj, 612, 792, c.options, into);
        EXPECT_EQ(into.graphics, c.graphics) << c.what;
        EXPECT_EQ(into.pictures, c.pictures) << c.what;
        // Whatever the options, the link is only ever a link, no object becomes text, and nothing
        // here reaches above the page.
        EXPECT_EQ(into.links, std::vector<LinkCollect*>{&link}) << c.what;
        EXPECT_TRUE(into.text.empty()) << c.what;
        EXPECT_EQ(into.overflowAbove, 0) << c.what;
    }
}

// The low rectangle reaches y 830 and the high one 830.5, so the overflow is the largest reach
// above 792, not the last one or a sum.
TEST(PageObjects, GraphicsAboveThePageRaiseItsOverflow)
{
    std::unique_ptr<GraphicsCollect> low(MakeGraphic({RectPath(0, 700, 50, 130)}, kPaintFill));
    std::unique_ptr<GraphicsCollect> high(MakeGraphic({RectPath(0, 780, 50, 50.5)}, kPaintFill));
    std::unique_ptr<GraphicsCollect> inside(MakeGraphic({RectPath(0, 0, 50, 50)}, kPaintFill));
    PageObjects into;
    for (GraphicsCollect* g : {low.get(), inside.get(), high.get()})
        SortObject(g, 612, 792, ObjectOptions{}, into);
    // 830.5 - 792 = 38.5 points.
    EXPECT_DOUBLE_EQ(into.overflowAbove, 830.5 - 792);
    EXPECT_EQ(into.overflowLeft, 0);
    EXPECT_EQ(into.overflowBelow, 0);
    // With default options every graphic stays a graphic, inside the page or not.
    EXPECT_EQ(into.graphics, (std::vector<GraphicsCollect*>{low.get(), inside.get(), high.get()}));
}

} // namespace
