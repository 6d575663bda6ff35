// Test access to the private steps of the page parse that build picture
// regions and links.
#pragma once

#include "engine/layout/block.h"
#include "engine/layout/imageblock.h"
#include "engine/layout/page.h"
#include "engine/layout/tests/vectorpaths.h"
#include "engine/layout/textblock.h"
#include "parser/parser.h"

#include <memory>
#include <utility>
#include <vector>

// Each accessor hands back a reference to the page's own member, not a copy, so a test can fill
// the object lists, set the size and then run creatImages or ResolveLinks on exactly that state.
class PageTestAccess {
public:
    static std::vector<GraphicsCollect*>& graphics(Page& p) { return p.graphics; }
    static std::vector<TextCollect*>& textObjects(Page& p) { return p.textObjects; }
    static std::vector<CollectBase*>& pictureObjects(Page& p) { return p.pictureObjects; }
    static std::vector<std::unique_ptr<ImageBlock>>& imageBlocks(Page& p) { return p.imageBlocks; }
    static std::vector<std::unique_ptr<Block>>& blocks(Page& p) { return p.blocks; }
    // Sets the page size without a parse, for steps that measure objects against the page.
    static void setSize(Page& p, double w, double h)
    {
        p.width = w;
        p.height = h;
    }

    static void creatImages(Page& p, bool ignoreTables) { p.creatImages(ignoreTables); }
    static void ResolveLinks(Page& p, std::vector<LinkCollect*>& links) { p.ResolveLinks(links); }
};
