/*
 * Implements the two passes over the content tree. Paragraphs, tables, rows, cells and sections
 * hold OwnedObjects and forward writeXML and writeOPF to their children in list order through the
 * helpers below. writeXML appends each container's element and lets the children write into it,
 * while writeOPF threads one running id through the whole tree, so only images add manifest items.
 * ReplaceOwned keeps each object with a single owner when a list is swapped for a new one.
 */
#include "engine/writers/content/objectinfo.h"

#include "engine/layout/strutil.h"
#include "engine/layout/utf8.h"
#include "engine/writers/xml/ixml.h"

#include <algorithm>

namespace {

const std::string kUtf8 = "UTF-8";

void AppendOwned(OwnedObjects& list, ObjectInfo* object)
{
    // Nulls are dropped here, so WriteAll and WriteAllOPF can dereference every entry without
    // checks.
    if (object)
        list.emplace_back(object);
}

// Replaces `list` by `replacement`; objects that leave the list are deleted.
void ReplaceOwned(OwnedObjects& list, const ObjectList& replacement)
{
    // The new list is built aside and swapped in at the end; whatever is left in the old list is
    // then deleted with `kept` on return.
    OwnedObjects kept;
    kept.reserve(replacement.size());
    for (ObjectInfo* object : replacement) {
        // Nulls and repeats are skipped, so [keep, new, keep] yields two entries and `keep` is
        // owned once.
        if (!object || std::any_of(kept.begin(), kept.end(), [object](const auto& k) { return k.get() == object; }))
            continue;
        // An object the list already holds is moved rather than wrapped again, so it is not
        // deleted twice.
        const auto old = std::find_if(list.begin(), list.end(), [object](const auto& o) { return o.get() == object; });
        if (old != list.end())
            kept.push_back(std::move(*old));
        else
            kept.emplace_back(object);
    }
    list.swap(kept);
}

void WriteAll(const OwnedObjects& list, Tolvik::IXMLElement* parent)
{
    // Also guards the containers that pass appendChildElement's result straight in, which may be
    // null.
    if (!parent)
        return;
    for (const auto& object : list)
        object->writeXML(parent);
}

void WriteAllOPF(const OwnedObjects& list, Tolvik::IXMLElement* manifest, int& id)
{
    for (const auto& object : list)
        object->writeOPF(manifest, id);
}

// Whether the manifest already has an item with that href.
bool ManifestHasHref(Tolvik::IXMLElement* manifest, const std::string& href)
{
    // Linear scan of the manifest's items, one for each image written.
    for (Tolvik::IXMLElement* item : manifest->getChildElementsByName("item")) {
        Tolvik::IXMLAttribute* attr = item->getAttribute("href");
        if (attr && attr->getStrValue() == href)
            return true;
    }
    return false;
}

} // namespace

ObjectList ObjectsOf(const OwnedObjects& owned)
{
    ObjectList list;
    list.reserve(owned.size());
    for (const auto& object : owned)
        list.push_back(object.get());
    return list;
}

std::string ManifestId(int n)
{
    return "item" + int2str(n);
}

// --- WordStyle -------------------------------------------------------------

std::string WordsInfo::WordStyle::toStyle(double scale) const
{
    // Example: size 12 at scale 1.5 gives "font-size:18;".
    std::string css = "font-size:" + double2str(fontSize * scale) + ";";
    if (bold)
        css += "font-weight:bold;";
    if (italic)
        css += "font-style:italic;";
    if (underline)
        css += "text-decoration:underline;";
    // No ";" follows the colour, so the colour declaration stays last.
    if (!color.empty())
        css += "color:" + color;
    return css;
}

// --- LineInfo --------------------------------------------------------------

LineInfo::~LineInfo() = default;

void LineInfo::writeXML(Tolvik::IXMLElement* parent)
{
    if (!parent)
        return;
    WriteAll(contents, parent->appendChildElement("p"));
}

void LineInfo::writeOPF(Tolvik::IXMLElement* manifest, int& id)
{
    WriteAllOPF(contents, manifest, id);
}

void LineInfo::appendContent(ObjectInfo* object)
{
    AppendOwned(contents, object);
}

void LineInfo::setContents(const ObjectList& list)
{
    ReplaceOwned(contents, list);
}

// --- WordsInfo -------------------------------------------------------------

void WordsInfo::writeXML(Tolvik::IXMLElement* parent)
{
    if (!parent)
        return;
    if (Tolvik::IXMLElement* span = parent->appendChildElement("span"))
        span->setStrValue(content, false);
}

// --- TableInfo, TableRow, TableColumn ----------------------------------------

TableInfo::~TableInfo() = default;

void TableInfo::writeXML(Tolvik::IXMLElement* parent)
{
    if (!parent)
        return;
    Tolvik::IXMLElement* table = parent->appendChildElement("table");
    if (!table)
        return;
    // Attributes are added in this order, and the output shows them in the same order.
    table->addAttribute("cellpadding", "0", kUtf8);
    table->addAttribute("cellspacing", "0", kUtf8);
    table->addAttribute("border", "1", kUtf8);
    WriteAll(rows, table);
}

void TableInfo::writeOPF(Tolvik::IXMLElement* manifest, int& id)
{
    WriteAllOPF(rows, manifest, id);
}

void TableInfo::appendRow(TableRow* row)
{
    AppendOwned(rows, row);
}

TableRow::~TableRow() = default;

void TableRow::writeXML(Tolvik::IXMLElement* parent)
{
    if (!parent)
        return;
    WriteAll(columns, parent->appendChildElement("tr"));
}

void TableRow::writeOPF(Tolvik::IXMLElement* manifest, int& id)
{
    WriteAllOPF(columns, manifest, id);
}

void TableRow::appendColumn(TableColumn* column)
{
    AppendOwned(columns, column);
}

TableColumn::~TableColumn() = default;

void TableColumn::writeXML(Tolvik::IXMLElement* parent)
{
    if (!parent)
        return;
    Tolvik::IXMLElement* cell = parent->appendChildElement("td");
    if (!cell)
        return;
    // Any nonzero row span is written, negative ones too; a column span of 0, 1 or below adds no
    // colspan.
    if (rowSpan != 0)
        cell->addAttribute("rowspan", int2str(rowSpan), kUtf8);
    if (colSpan > 1)
        cell->addAttribute("colspan", int2str(colSpan), kUtf8);
    WriteAll(contents, cell);
}

void TableColumn::writeOPF(Tolvik::IXMLElement* manifest, int& id)
{
    WriteAllOPF(contents, manifest, id);
}

void TableColumn::appendContent(ObjectInfo* object)
{
    AppendOwned(contents, object);
}

// --- ImageInfo, PicInfo ------------------------------------------------------

void ImageInfo::writeXML(Tolvik::IXMLElement* parent)
{
    if (!parent)
        return;
    Tolvik::IXMLElement* div = parent->appendChildElement("div");
    if (!div)
        return;
    if (Tolvik::IXMLElement* img = div->appendChildElement("img")) {
        img->addAttribute(L"src", path);
        img->addAttribute("alt", "", kUtf8);
    }
}

void ImageInfo::writeOPF(Tolvik::IXMLElement* manifest, int& id)
{
    // The path is compared in UTF-8 with the existing hrefs; a repeat adds no item and leaves the
    // id unchanged.
    if (!manifest || ManifestHasHref(manifest, utf8::FromWide(path)))
        return;
    Tolvik::IXMLElement* item = manifest->appendChildElement("item");
    if (!item)
        return;
    item->addAttribute("id", ManifestId(id), kUtf8);
    item->addAttribute(L"href", path);
    item->addAttribute("media-type", "image/jpeg", kUtf8);
    // The id moves only when an item was added: three images with two distinct paths, starting at
    // 5, take item5 and item6 and end at 7.
    ++id;
}

void PicInfo::writeXML(Tolvik::IXMLElement* parent)
{
    if (!parent)
        return;
    if (Tolvik::IXMLElement* div = parent->appendChildElement("div")) {
        // The picture's path is not written, so the img has no src.
        if (Tolvik::IXMLElement* img = div->appendChildElement("img"))
            img->addAttribute("alt", "", kUtf8);
    }
}

// --- Section -----------------------------------------------------------------

Section::~Section() = default;

void Section::writeXML(Tolvik::IXMLElement* parent)
{
    // No element of its own: the objects go straight into the parent.
    WriteAll(objects, parent);
}

void Section::writeOPF(Tolvik::IXMLElement* manifest, int& id)
{
    WriteAllOPF(objects, manifest, id);
}

void Section::appendObject(ObjectInfo* object)
{
    AppendOwned(objects, object);
}

void Section::setContent(const ObjectList& list)
{
    ReplaceOwned(objects, list);
}
