// The page's objects sorted by what the analysis makes of them, with how
// far the page's content reaches beyond its edges.
#include "engine/layout/pagesteps.h"

#include "engine/layout/safemath.h"
#include "parser/parser.h"

#include <algorithm>
#include <typeinfo>

namespace pagesteps {

void SortObject(CollectBase* obj, double width, double height, const ObjectOptions& options,
                PageObjects& into)
{
    const bool ignoreImages = options.ignoreImages;
    const bool ignoreTables = options.ignoreTables;
    const bool drawGraphics = options.drawGraphics;
    // The parser's objects are of the four kinds themselves: an exact
    // type match spares the casts; anything else is cast.
    TextCollect* text = nullptr;
    GraphicsCollect* graphic = nullptr;
    ImageCollect* image = nullptr;
    LinkCollect* link = nullptr;
    const std::type_info& kind = typeid(*obj);
    if (kind == typeid(TextCollect))
        text = static_cast<TextCollect*>(obj);
    else if (kind == typeid(GraphicsCollect))
        graphic = static_cast<GraphicsCollect*>(obj);
    else if (kind == typeid(ImageCollect))
        image = static_cast<ImageCollect*>(obj);
    else if (kind == typeid(LinkCollect))
        link = static_cast<LinkCollect*>(obj);
    else if (!(text = dynamic_cast<TextCollect*>(obj)) &&
             !(graphic = dynamic_cast<GraphicsCollect*>(obj)) &&
             !(image = dynamic_cast<ImageCollect*>(obj)))
        link = dynamic_cast<LinkCollect*>(obj);

    if (text) {
        const ParserMatrix& m = text->GetMatrix();
        const double x = m.e;
        const double y = m.f;
        const double h = text->GetTextHeight();
        if (x < 0)
            into.overflowLeft = std::max(into.overflowLeft, double(safemath::TruncAbs(x)));
        if (y + h > height)
            into.overflowAbove = std::max(into.overflowAbove, y + h - height);
        if (y < 0)
            into.overflowBelow = std::max(into.overflowBelow, double(safemath::TruncAbs(y)));
        if (text->GetText() != " ")
            into.text.push_back(text);
    } else if (graphic) {
        double left = 0, top = 0, right = 0, bottom = 0;
        graphic->GetRegion(left, top, right, bottom);
        if (top > height)
            into.overflowAbove = std::max(into.overflowAbove, top - height);
        // An area painted by a shading or a pattern has no vector
        // form for a writer that draws the graphics: it is drawn
        // into a picture of its own.
        if (drawGraphics && !ignoreImages && graphic->GetPaintWay() == kPaintShading)
            into.pictures.push_back(graphic);
        else if (!ignoreTables || drawGraphics)
            into.graphics.push_back(graphic);
        else
            into.pictures.push_back(graphic);
    } else if (image) {
        const ParserMatrix& m = image->GetMatrix();
        const double x = std::max(m.e, 0.0);
        const double y = m.f;
        int iw = 0, ih = 0;
        image->GetImageSizeInPdf(iw, ih);
        if (safemath::TruncAbs(x) > 1.5 * width || safemath::TruncAbs(y) > 1.5 * height)
            return;
        if (y + ih > height)
            into.overflowAbove = std::max(into.overflowAbove, y + ih - height);
        if (y < 0)
            into.overflowBelow = std::max(into.overflowBelow, double(safemath::TruncAbs(y)));
        if (!ignoreImages)
            into.pictures.push_back(image);
    } else if (link) {
        into.links.push_back(link);
    }
}

}   // namespace pagesteps
