// The bounding box of boxes added one at a time: the page analysis's line
// groups and the parser's graphics measure their extent with it.
#pragma once

#include <algorithm>

namespace bounds {

// The smallest upright box that holds every box added: the first box added
// gives its edges, each later one widens them with std::min and std::max
// (an edge that compares false, NaN, leaves the edge as it was). Empty
// (`any` false, edges 0) until the first box.
struct Box {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool any = false;

    void Add(double x0, double y0, double x1, double y1)
    {
        if (!any) {
            minX = x0;
            minY = y0;
            maxX = x1;
            maxY = y1;
            any = true;
            return;
        }
        minX = std::min(minX, x0);
        maxX = std::max(maxX, x1);
        minY = std::min(minY, y0);
        maxY = std::max(maxY, y1);
    }
};

} // namespace bounds
