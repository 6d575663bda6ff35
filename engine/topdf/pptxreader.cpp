// The PowerPoint 2007 presentation reader: each slide becomes one page 792
// points wide in the slide's proportions. Shapes become boxes at their
// place and size with their text in runs; solid-filled rectangles are
// painted; pictures, the layout's background picture and the shapes of
// diagram drawings are placed; tables become ruled tables of their grid's
// columns and their rows' heights. Placeholders take their place, size and
// text properties from the slide's layout and master; scheme colours are
// resolved through the master's colour map and its theme. Every part is
// found through the package's relationships: the presentation through the
// package's, its slides through its own in the order it lists them, each
// slide's layout, the layout's master and the master's theme through theirs.
#include "engine/topdf/officexml.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kPageWidth = 792;

// Text properties that a master or layout may set, each only when given.
struct TextProps {
    std::optional<std::int32_t> size, align, anchor;
    std::optional<std::uint32_t> colour;
    std::optional<std::uint8_t> bold, italic, underline, strikeOut;

    void applyTo(RunStyle& s) const
    {
        if (size)
            s.fontSize = *size;
        if (align)
            s.align = *align;
        if (anchor)
            s.vAnchor = *anchor;
        if (colour)
            s.colour = *colour;
        if (bold)
            s.bold = *bold;
        if (italic)
            s.italic = *italic;
        if (underline)
            s.underline = *underline;
        if (strikeOut)
            s.strikeOut = *strikeOut;
    }
};

struct Placeholder {
    std::string idx;
    std::string type;
    bool placed = false;   // it has an offset and extent
    long long offX = 0, offY = 0, extX = 0, extY = 0;
    TextProps props;
};

struct Theme {
    std::map<std::string, std::uint32_t> colours;
};

// A slide's background as a slide, layout or master sets it.
struct Background {
    bool set = false;                      // the part sets one (else it inherits)
    std::optional<std::uint32_t> colour;   // a fill of one colour
    std::string picture;                   // part name of a picture fill
};

struct Master {
    std::string theme;   // part name
    std::map<std::string, std::string> colourMap;
    TextProps title, body;
    std::vector<Placeholder> placeholders;
    Background background;
};

struct Layout {
    std::string master;   // part name
    Background background;
    std::vector<Placeholder> placeholders;
};

std::int32_t AlignOf(std::string_view v, std::int32_t current)
{
    if (v.empty())
        return current;
    return v[0] == 'r' ? 3 : (v[0] == 'c' ? 2 : 1);
}

std::int32_t AnchorOf(std::string_view v, std::int32_t current)
{
    if (v.empty())
        return current;
    return v[0] == 'b' ? 3 : (v[0] == 'c' ? 2 : 1);
}

// Slide units to whole points, saturating far outside any page.
int ToPoints(long long units, long long divisor)
{
    return static_cast<int>(std::clamp(units / divisor, -1000000LL, 1000000LL));
}

class PptxReader {
public:
    explicit PptxReader(OfficeReaderContext& c) : ctx(c) {}

    void run()
    {
        readPresentation();
        for (const std::string& part : slideParts()) {
            if (ctx.stopped())
                break;
            slide(part);
        }
    }

private:
    // --- Presentation, themes, masters, layouts -------------------------

    void readPresentation()
    {
        presentation = ctx.mainPart("ppt/presentation.xml");
        OfficeXml& xml = presentationXml;
        if (!ctx.loadPart(presentation, xml) || !xml.top())
            return;
        if (const XmlNode* size = xml.top()->child("p:sldSz")) {
            const long long cx = size->attrNumber("cx");
            const long long cy = size->attrNumber("cy");
            // A slide narrower than one unit per point, or of no height,
            // keeps the default page instead of dividing by nothing.
            if (cx >= kPageWidth && cy > 0) {
                divisor = static_cast<int>(std::min(cx / kPageWidth, 1LL << 30));
                pageHeight = static_cast<int>(std::clamp(cy / divisor, 1LL, 14400LL));
            }
        }
        ctx.send(CE_PAGE_SIZE, kPageWidth, static_cast<std::uintptr_t>(pageHeight));
        if (const XmlNode* style = xml.top()->child("p:defaultTextStyle", true)) {
            if (const XmlNode* level = style->child("a:lvl1pPr", true)) {
                if (const XmlNode* def = level->child("a:defRPr", true)) {
                    const long long sz = def->attrNumber("sz") / 100;
                    if (sz > 0)
                        baseSize = static_cast<int>(std::min(sz, 400LL));
                    defaultStyle = def;
                }
            }
        }
        // The slides in presentation order, from their relationships.
        std::map<std::string, std::string> rels;
        ctx.readRelationships(RelationshipsOf(presentation), rels);
        if (const XmlNode* list = xml.top()->child("p:sldIdLst")) {
            for (const XmlNode* id = list->firstChild; id; id = id->nextSibling) {
                if (!id->is("p:sldId"))
                    continue;
                const auto it = rels.find(std::string(id->attr("r:id")));
                if (it == rels.end())
                    continue;
                std::string part = ResolvePartName(PartFolder(presentation), it->second);
                if (!part.empty())
                    listed.push_back(std::move(part));
            }
        }
    }

    // The slides listed by the presentation; without a list, slide1,
    // slide2, ... while they exist.
    std::vector<std::string> slideParts()
    {
        if (!listed.empty())
            return listed;
        std::vector<std::string> parts;
        std::string bytes;
        for (int n = 1; n <= 100000; ++n) {
            std::string part = PartName("ppt/slides/slide%d.xml", n);
            if (!ctx.readPart(part, bytes))
                break;
            parts.push_back(std::move(part));
        }
        return parts;
    }

    static std::string PartName(const char* pattern, int n)
    {
        char name[96];
        std::snprintf(name, sizeof name, pattern, n);
        return name;
    }

    Theme* theme(const std::string& part)
    {
        if (part.empty())
            return nullptr;
        auto [it, added] = themes.try_emplace(part);
        if (!added)
            return &it->second;
        OfficeXml xml;
        if (ctx.loadPart(part, xml) && xml.top()) {
            if (const XmlNode* scheme = xml.top()->child("a:clrScheme", true)) {
                for (const XmlNode* c = scheme->firstChild; c; c = c->nextSibling) {
                    const char* key = c->name ? c->name : "";
                    const std::string name = std::string(key).substr(std::string_view(key).starts_with("a:") ? 2 : 0);
                    if (const XmlNode* sys = c->child("a:sysClr"))
                        it->second.colours[name] = colorFromString(sys->attr("lastClr"));
                    else if (const XmlNode* srgb = c->child("a:srgbClr"))
                        it->second.colours[name] = colorFromString(srgb->attr("val"));
                }
            }
        }
        return &it->second;
    }

    // A colour element ("a:srgbClr", "a:schemeClr") below `node`, resolved
    // through the master.
    std::optional<std::uint32_t> colourBelow(const XmlNode* node, const Master* master)
    {
        if (!node)
            return std::nullopt;
        if (const XmlNode* srgb = node->child("a:srgbClr"))
            return colorFromString(srgb->attr("val"));
        if (const XmlNode* scheme = node->child("a:schemeClr"))
            return schemeColour(scheme, master);
        return std::nullopt;
    }

    // The scheme colour `name` ("tx1", "accent2") as the master's colour
    // map and theme give it; black when the theme lacks it.
    std::optional<std::uint32_t> namedSchemeColour(std::string name, const Master* master)
    {
        if (name.empty() || !master)
            return std::nullopt;
        const auto mapped = master->colourMap.find(name);
        if (mapped != master->colourMap.end())
            name = mapped->second;
        Theme* t = theme(master->theme);
        std::uint32_t colour = 0;
        if (t) {
            const auto found = t->colours.find(name);
            if (found != t->colours.end())
                colour = found->second;
        }
        return colour;
    }

    std::optional<std::uint32_t> schemeColour(const XmlNode* node, const Master* master)
    {
        const std::optional<std::uint32_t> named = namedSchemeColour(std::string(node->attr("val")), master);
        if (!named)
            return std::nullopt;
        std::uint32_t colour = *named;
        // Tints and shades of a scheme colour: its lightness scaled, then
        // raised.
        const XmlNode* mod = node->child("a:lumMod");
        const XmlNode* off = node->child("a:lumOff");
        if (mod || off)
            colour = applyLumMod(colour, mod ? mod->attrNumber("val") : 100000, off ? off->attrNumber("val") : 0);
        return colour;
    }

    // The background that a slide, layout or master (`top`, of the part
    // `part`) sets itself; nothing when it sets none. A solid fill or a
    // background reference gives its colour, a gradient the mean of its
    // stops, a pattern its foreground, a picture fill its picture.
    Background backgroundOf(const XmlNode* top, const std::string& part, const Master* master)
    {
        Background b;
        const XmlNode* data = top ? top->child("p:cSld") : nullptr;
        const XmlNode* bg = data ? data->child("p:bg") : nullptr;
        if (!bg)
            return b;
        if (const XmlNode* ref = bg->child("p:bgRef")) {
            b.set = true;
            b.colour = colourBelow(ref, master);
            return b;
        }
        const XmlNode* props = bg->child("p:bgPr");
        if (!props)
            return b;
        b.set = true;
        if (const XmlNode* solid = props->child("a:solidFill")) {
            b.colour = colourBelow(solid, master);
        } else if (const XmlNode* pattern = props->child("a:pattFill")) {
            b.colour = colourBelow(pattern->child("a:fgClr"), master);
        } else if (const XmlNode* gradient = props->child("a:gradFill")) {
            const XmlNode* stops = gradient->child("a:gsLst");
            long long sum[3] = {0, 0, 0};
            long long count = 0;
            for (const XmlNode* gs = stops ? stops->firstChild : nullptr; gs; gs = gs->nextSibling) {
                const std::optional<std::uint32_t> c = gs->is("a:gs") ? colourBelow(gs, master) : std::nullopt;
                if (!c)
                    continue;
                for (int i = 0; i < 3; ++i)
                    sum[i] += (*c >> (8 * i)) & 0xFF;
                ++count;
            }
            if (count > 0)
                b.colour = static_cast<std::uint32_t>(sum[0] / count | (sum[1] / count) << 8 | (sum[2] / count) << 16);
        } else if (const XmlNode* blip = props->child("a:blip", true)) {
            std::map<std::string, std::string> rels;
            ctx.readRelationships(RelationshipsOf(part), rels);
            const auto found = rels.find(std::string(blip->attr("r:embed")));
            if (found != rels.end())
                b.picture = ResolvePartName(PartFolder(part), found->second);
        }
        return b;
    }

    TextProps propsOf(const XmlNode* level, const Master* master)
    {
        TextProps p;
        if (!level)
            return p;
        if (level->hasAttr("algn"))
            p.align = AlignOf(level->attr("algn"), 1);
        if (const XmlNode* def = level->child("a:defRPr")) {
            const long long sz = def->attrNumber("sz") / 100;
            if (sz > 0)
                p.size = static_cast<std::int32_t>(std::min(sz, 400LL));
            if (def->hasAttr("b"))
                p.bold = def->attrNumber("b") != 0;
            if (def->hasAttr("i"))
                p.italic = def->attrNumber("i") != 0;
            if (def->hasAttr("u"))
                p.underline = def->attr("u") != "none";
            if (def->hasAttr("strike"))
                p.strikeOut = def->attr("strike") != "noStrike";
            if (auto c = colourBelow(def->child("a:solidFill"), master))
                p.colour = *c;
        }
        return p;
    }

    void readPlaceholders(const XmlNode* top, std::vector<Placeholder>& out, const Master* master)
    {
        if (!top)
            return;
        const XmlNode* tree = top->child("p:cSld");
        tree = tree ? tree->child("p:spTree") : nullptr;
        for (const XmlNode* sp = tree ? tree->firstChild : nullptr; sp; sp = sp->nextSibling) {
            const XmlNode* ph = sp->child("p:ph", true);
            if (!ph)
                continue;
            Placeholder p;
            p.idx = ph->attr("idx");
            p.type = ph->attr("type");
            if (const XmlNode* xfrm = sp->child("a:xfrm", true)) {
                const XmlNode* off = xfrm->child("a:off");
                const XmlNode* ext = xfrm->child("a:ext");
                if (off && ext) {
                    p.placed = true;
                    p.offX = off->attrNumber("x");
                    p.offY = off->attrNumber("y");
                    p.extX = ext->attrNumber("cx");
                    p.extY = ext->attrNumber("cy");
                }
            }
            if (const XmlNode* body = sp->child("p:txBody")) {
                if (const XmlNode* list = body->child("a:lstStyle"))
                    p.props = propsOf(list->child("a:lvl1pPr"), master);
                if (const XmlNode* bodyPr = body->child("a:bodyPr"); bodyPr && bodyPr->hasAttr("anchor"))
                    p.props.anchor = AnchorOf(bodyPr->attr("anchor"), 1);
            }
            out.push_back(std::move(p));
        }
    }

    Master* master(const std::string& part)
    {
        if (part.empty())
            return nullptr;
        auto [it, added] = masters.try_emplace(part);
        Master& m = it->second;
        if (!added)
            return &m;
        m.theme = ctx.relatedPart(part, "theme");
        OfficeXml xml;
        if (!ctx.loadPart(part, xml) || !xml.top())
            return &m;
        if (const XmlNode* map = xml.top()->child("p:clrMap")) {
            for (const auto& [key, value] : map->attributes)
                m.colourMap[key] = value;
        }
        if (const XmlNode* styles = xml.top()->child("p:txStyles")) {
            if (const XmlNode* title = styles->child("p:titleStyle"))
                m.title = propsOf(title->child("a:lvl1pPr"), &m);
            if (const XmlNode* body = styles->child("p:bodyStyle"))
                m.body = propsOf(body->child("a:lvl1pPr"), &m);
        }
        readPlaceholders(xml.top(), m.placeholders, &m);
        m.background = backgroundOf(xml.top(), part, &m);
        return &m;
    }

    Layout* layout(const std::string& part)
    {
        if (part.empty())
            return nullptr;
        auto [it, added] = layouts.try_emplace(part);
        Layout& l = it->second;
        if (!added)
            return &l;
        l.master = ctx.relatedPart(part, "slideMaster");
        OfficeXml xml;
        if (!ctx.loadPart(part, xml) || !xml.top())
            return &l;
        readPlaceholders(xml.top(), l.placeholders, master(l.master));
        l.background = backgroundOf(xml.top(), part, master(l.master));
        return &l;
    }

    // --- Slides ----------------------------------------------------------

    void slide(const std::string& part)
    {
        OfficeXml xml;
        if (!ctx.loadPart(part, xml))
            return;   // a listed slide that is missing is left out
        slidePart = part;
        slideRels.clear();
        ctx.readRelationships(RelationshipsOf(part), slideRels);
        currentLayout = layout(ctx.relatedPart(part, "slideLayout"));
        currentMaster = nullptr;
        if (currentLayout)
            currentMaster = master(currentLayout->master);
        ctx.inTable = false;
        tableDepth = 0;
        textColour = defaultTextColour();
        resetShapeRun();
        clearShape();
        originX = 0;
        originY = pageHeight;
        ctx.send(CE_NEW_PAGE);
        drawBackground(xml.top(), part);
        walk(xml.root());
    }

    // The slide's own background, else its layout's, else its master's:
    // a colour under everything on the page, or a picture over the page.
    void drawBackground(const XmlNode* top, const std::string& part)
    {
        Background b = backgroundOf(top, part, currentMaster);
        if (!b.set && currentLayout)
            b = currentLayout->background;
        if (!b.set && currentMaster)
            b = currentMaster->background;
        if (b.colour)
            ctx.send(CE_PAGE_FILL, 0, *b.colour);
        if (!b.picture.empty())
            ctx.sendPicture(b.picture);
    }

    // The run properties a shape's text begins with: the presentation's
    // size, and the colour text has where nothing else gives one.
    void resetShapeRun()
    {
        ctx.resetRun(true);
        ctx.style.fontSize = baseSize;
        ctx.style.colour = textColour;
    }

    // The colour of text that neither a placeholder, a shape style nor a
    // run colours: the presentation's default text style's, else the
    // scheme's text colour (tx1) as the slide's master maps it, which is
    // light on the dark backgrounds that map the background to a dark one.
    std::uint32_t defaultTextColour()
    {
        if (defaultStyle) {
            if (const XmlNode* fill = defaultStyle->child("a:solidFill")) {
                if (const std::optional<std::uint32_t> c = colourBelow(fill, currentMaster))
                    return *c;
            }
        }
        return namedSchemeColour("tx1", currentMaster).value_or(0);
    }

    void walk(const XmlNode* top)
    {
        WalkXml(top, [&](const XmlNode* n) { enter(n); }, [&](const XmlNode* n) { leave(n); });
    }

    // Slide units to table units (1/18 point).
    long long tableUnits(long long units) const { return units * 18 / divisor; }

    // A table begins with its grid; each row states its least height.
    void enter(const XmlNode* node)
    {
        if (node->is("p:bg")) {
            ++inBackground;
        } else if (node->is("a:tbl")) {
            ++tableDepth;
            ctx.inTable = true;
            ctx.sendTable(TABLE_COLUMN, 0);
            ctx.sendTable(TABLE_BORDERS, 1);
        } else if (node->is("a:tr") && tableDepth > 0) {
            ctx.sendTable(TABLE_ROW_HEIGHT, tableUnits(node->attrNumber("h")));
        }
    }

    // The ends of a table's columns, cells, rows and of the table.
    bool leaveTableElement(const XmlNode* node)
    {
        if (tableDepth == 0)
            return false;
        if (node->is("a:gridCol")) {
            ctx.sendTable(TABLE_COLUMN, std::max(1LL, tableUnits(node->attrNumber("w"))));
        } else if (node->is("a:tc")) {
            ctx.sendNextCell();
            resetShapeRun();
        } else if (node->is("a:tr")) {
            ctx.send(CE_ROW_END);
        } else if (node->is("a:tbl")) {
            --tableDepth;
            ctx.inTable = tableDepth > 0;
            resetShapeRun();
            ctx.send(CE_TABLE_END);
        } else {
            return false;
        }
        return true;
    }

    void clearShape()
    {
        advance = 0;
        outline = 0;
        fillPending = false;
        geometry = 0;
        boxHeight = 0;
    }

    static const Placeholder* Find(const std::vector<Placeholder>& list, std::string_view idx, std::string_view type)
    {
        if (!idx.empty()) {
            for (const Placeholder& p : list) {
                if (p.idx == idx)
                    return &p;
            }
        }
        // Without a type a placeholder is a body; a centred title or a
        // subtitle of a slide matches the master's title or body.
        const auto kind = [](std::string_view t) -> std::string_view {
            if (t.empty() || t == "subTitle" || t == "obj")
                return "body";
            if (t == "ctrTitle")
                return "title";
            return t;
        };
        for (const Placeholder& p : list) {
            if (p.type == type && !type.empty())
                return &p;
        }
        for (const Placeholder& p : list) {
            if (kind(p.type) == kind(type))
                return &p;
        }
        return nullptr;
    }

    void moveTo(long long x, long long y)
    {
        shapeX = ToPoints(x, divisor) + originX;
        shapeY = originY - ToPoints(y, divisor);
        ctx.send(CE_MOVE_TO, shapeX, static_cast<std::uintptr_t>(static_cast<std::intptr_t>(shapeY)));
    }

    void boxSize(long long cx, long long cy)
    {
        const int w = std::max(0, ToPoints(cx, divisor));
        const int h = std::max(0, ToPoints(cy, divisor));
        boxHeight = h;
        ctx.send(CE_BOX_SIZE, w, static_cast<std::uintptr_t>(h));
    }

    void placeholder(const XmlNode* node)
    {
        if (!currentMaster)
            return;
        const std::string_view idx = node->attr("idx");
        const std::string_view type = node->attr("type");
        const Placeholder* inLayout = currentLayout ? Find(currentLayout->placeholders, idx, type) : nullptr;
        const std::string_view masterType = type.empty() && inLayout ? std::string_view(inLayout->type) : type;
        const Placeholder* inMaster = Find(currentMaster->placeholders, idx, masterType);
        const Placeholder* where = inLayout && inLayout->placed ? inLayout : (inMaster && inMaster->placed ? inMaster : nullptr);
        if (where) {
            moveTo(where->offX, where->offY);
            boxSize(where->extX, where->extY);
        }
        const bool title = type == "title" || type == "ctrTitle";
        (title ? currentMaster->title : currentMaster->body).applyTo(ctx.style);
        if (inMaster)
            inMaster->props.applyTo(ctx.style);
        if (inLayout)
            inLayout->props.applyTo(ctx.style);
    }

    void colour(const XmlNode* node, std::uint32_t value)
    {
        ctx.style.colour = value;
        if (!fillPending && node->parent && (node->parent->is("a:fillRef") || node->parent->is("a:solidFill"))) {
            fillPending = true;
            fill = value;
        }
    }

    void paintFill(bool rectanglesOnly)
    {
        const bool shapeFits = rectanglesOnly ? geometry == 0 : (geometry == 0 || geometry == 4);
        if (fillPending && shapeFits)
            ctx.send(CE_FILL_RECT, outline, fill);
        fillPending = false;
        geometry = 0;
    }

    void leave(const XmlNode* node)
    {
        const char* name = node->name;
        if (!name || name[0] == '\0')
            return;
        RunStyle& s = ctx.style;
        // The background is drawn before the walk; its colours are no
        // text's or shape's.
        if (node->is("p:bg")) {
            --inBackground;
            return;
        }
        if (inBackground > 0)
            return;
        if (leaveTableElement(node))
            return;
        if (node->is("a:t")) {
            ctx.sendText(node->text);
        } else if (node->is("p:ph")) {
            placeholder(node);
        } else if (node->is("a:blip")) {
            blip = std::string(node->attr("r:embed"));
        } else if (node->is("p:pic")) {
            if (!blip.empty())
                ctx.sendPicture(slideTarget(blip));
            blip.clear();
        } else if (node->is("a:p") || node->is("a:br")) {
            ctx.send(CE_LINE_END);
        } else if (node->is("p:sp") || node->is("p:graphicFrame")) {
            resetShapeRun();
            ctx.send(CE_TABLE_END);
            clearShape();
        } else if (node->is("a:off")) {
            moveTo(node->attrNumber("x"), node->attrNumber("y"));
        } else if (node->is("a:ext")) {
            outline = 0;
            if (node->hasAttr("cx") || node->hasAttr("cy"))
                boxSize(node->attrNumber("cx"), node->attrNumber("cy"));
        } else if (node->is("a:spcPct")) {
            advance += node->attrNumber("val") / divisor;
        } else if (node->is("a:buNone")) {
            if (advance != 0)
                ctx.send(CE_ADVANCE, static_cast<int>(std::clamp(advance, -100000LL, 100000LL)));
            advance = 0;
        } else if (node->is("a:rPr")) {
            const long long sz = node->attrNumber("sz") / 100;
            if (sz > 0)
                s.fontSize = static_cast<std::int32_t>(std::min(sz, 400LL));
            if (node->hasAttr("b"))
                s.bold = node->attrNumber("b") != 0;
            if (node->hasAttr("i"))
                s.italic = node->attrNumber("i") != 0;
            if (node->hasAttr("u"))
                s.underline = node->attr("u") != "none";
            if (node->hasAttr("strike"))
                s.strikeOut = node->attr("strike") != "noStrike";
        } else if (node->is("a:pPr")) {
            s.align = AlignOf(node->attr("algn"), s.align);
        } else if (node->is("a:bodyPr")) {
            s.vAnchor = AnchorOf(node->attr("anchor"), s.vAnchor);
        } else if (node->is("a:srgbClr")) {
            colour(node, colorFromString(node->attr("val")));
        } else if (node->is("a:schemeClr")) {
            if (auto c = schemeColour(node, currentMaster))
                colour(node, *c);
        } else if (node->is("a:prstGeom")) {
            const std::string_view prst = node->attr("prst");
            geometry = prst == "roundRect" ? 1 : (prst == "ellipse" ? 3 : (prst == "rect" ? 0 : geometry));
        } else if (node->is("a:noFill")) {
            geometry |= 4;
        } else if (node->is("dgm:relIds")) {
            diagram(node);
        } else if (node->is("a:ln")) {
            if (boxHeight == 0)
                outline = static_cast<int>(std::clamp(node->attrNumber("w") * 2 / divisor, 0LL, 100000LL));
        } else if (node->is("p:style")) {
            paintFill(false);
        } else if (node->is("dsp:style")) {
            paintFill(true);
        }
    }

    // The slide's part that the relationship `id` names; empty when none.
    std::string slideTarget(std::string_view id) const
    {
        const auto it = slideRels.find(std::string(id));
        return it == slideRels.end() ? std::string() : ResolvePartName(PartFolder(slidePart), it->second);
    }

    // The drawing of a diagram: the one that the diagram's data names
    // among the slide's relationships, else the slide's first.
    std::string drawingOf(const XmlNode* relIds) const
    {
        OfficeXml data;
        if (ctx.loadPart(slideTarget(relIds->attr("r:dm")), data)) {
            if (const XmlNode* ext = data.root()->child("dsp:dataModelExt", true)) {
                std::string part = slideTarget(ext->attr("relId"));
                if (!part.empty())
                    return part;
            }
        }
        return ctx.relatedPart(slidePart, "diagramDrawing");
    }

    // The drawing of a diagram, walked in place of the diagram's frame. A
    // drawing that names a diagram itself is not entered again.
    void diagram(const XmlNode* relIds)
    {
        if (inDiagram)
            return;
        OfficeXml xml;
        if (!ctx.loadPart(drawingOf(relIds), xml))
            return;
        inDiagram = true;
        const int savedX = originX;
        const int savedY = originY;
        originX = shapeX;
        originY = shapeY;
        walk(xml.root());
        originX = savedX;
        originY = savedY;
        inDiagram = false;
    }

    OfficeReaderContext& ctx;
    int divisor = 1000;
    int pageHeight = 612;
    int baseSize = 12;
    std::string presentation;   // part names
    std::vector<std::string> listed;
    std::string slidePart;
    std::map<std::string, Theme> themes;
    std::map<std::string, Master> masters;
    std::map<std::string, Layout> layouts;
    std::map<std::string, std::string> slideRels;
    Layout* currentLayout = nullptr;
    Master* currentMaster = nullptr;
    bool inDiagram = false;
    int inBackground = 0;
    // The presentation part, kept for its default text style (its first
    // level's run properties, or null).
    OfficeXml presentationXml;
    const XmlNode* defaultStyle = nullptr;
    std::uint32_t textColour = 0;   // of the current slide's text, see defaultTextColour
    int tableDepth = 0;
    int originX = 0, originY = 612;
    int shapeX = 0, shapeY = 612;
    long long advance = 0;
    int outline = 0;
    int boxHeight = 0;
    bool fillPending = false;
    std::uint32_t fill = 0;
    int geometry = 0;
    std::string blip;
};

} // namespace

void readPptxToPdf(OfficeReaderContext& ctx)
{
    PptxReader reader(ctx);
    reader.run();
    ctx.inTable = false;
}
