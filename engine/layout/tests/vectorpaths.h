// Vector graphics and ruling lines for the tests of the page analysis,
// built from plain coordinates through the parser's public interface.
#pragma once

#include "engine/layout/tableblock.h"
#include "parser/parser.h"

#include <initializer_list>
#include <utility>

namespace layouttest {

inline GraphPath MakePath(std::initializer_list<std::pair<double, double>> pts)
{
    GraphPath path;
    for (auto [x, y] : pts)
        path.AddPoint(PathPoint(x, y));
    return path;
}

// A closed rectangle path of 5 points from (x, y) with the given size.
inline GraphPath RectPath(double x, double y, double w, double h)
{
    return MakePath({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}, {x, y}});
}

inline GraphicsCollect* MakeGraphic(std::initializer_list<GraphPath> paths, int way)
{
    auto* g = new GraphicsCollect;
    for (const GraphPath& p : paths)
        g->AddPath(p);
    g->SetPaintWay(way);
    return g;
}

inline line* MakeLine(int kind, double x1, double y1, double x2, double y2)
{
    return new line{kind, x1, y1, x2, y2};
}

inline line* H(double y, double x1, double x2) { return MakeLine(1, x1, y, x2, y); }
inline line* V(double x, double top, double bottom) { return MakeLine(2, x, top, x, bottom); }

} // namespace layouttest
