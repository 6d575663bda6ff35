/*
 * Chapters hold sections and write them into an XHTML template and an OPF package. Each chapter is
 * numbered from counters shared by all chapters. writeXml finds the template's body, sets the head
 * titles, then writes the sections followed by the firstChild chapter. writeOPF adds one manifest
 * item and spine itemref for the chapter, then lets each section add its own.
 */
#include "engine/writers/content/chapter.h"

#include "engine/layout/strutil.h"
#include "engine/writers/xml/ixml.h"

// Each constructor increments both counters, so ids start at 1 and follow creation order; as
// uint16_t they wrap after 65535 chapters.
std::uint16_t Chapter::totalid = 0;
std::uint16_t Chapter::ncxtotalid = 0;

namespace {
const std::string kUtf8 = "UTF-8";
}

Chapter::Chapter(const std::string& chapterName) : name(chapterName)
{
    // The id names the chapter's file in writeOPF: the third chapter made gets href "3.html".
    id = ++totalid;
    ncxId = ++ncxtotalid;
}

Chapter::~Chapter() = default;

void Chapter::DropContents()
{
    contents.clear();
}

std::vector<Section*> Chapter::getContents() const
{
    std::vector<Section*> list;
    list.reserve(contents.size());
    for (const auto& section : contents)
        list.push_back(section.get());
    return list;
}

// A chapter without a parent gives null, not itself.
Chapter* Chapter::getUltraParent() const
{
    Chapter* top = parent;
    while (top && top->parent)
        top = top->parent;
    return top;
}

void Chapter::AddContent(Section* section)
{
    // A null section is ignored; a kept one stays in contents until DropContents empties it.
    if (section)
        contents.emplace_back(section);
}

bool Chapter::appendPicture(const std::string&) { return true; }
bool Chapter::appendPicture(PicInfo*) { return true; }
bool Chapter::appendString(const std::string&) { return true; }
bool Chapter::appendString(WordsInfo*) { return true; }
bool Chapter::appendTable() { return true; }
bool Chapter::writeCSS() { return true; }

bool Chapter::writeXml(Tolvik::IXMLDocument* doc)
{
    Tolvik::IXMLElement* root = doc ? doc->getRootElement() : nullptr;
    if (!root)
        return false;
    Tolvik::IXMLElement* body = nullptr;
    std::vector<Tolvik::IXMLElement*> heads;
    // The scan stops at the first body, in either case; only head elements seen before it get the
    // title.
    for (Tolvik::IXMLElement* child = root->getFirstChild(); child;
         child = child->getFirstSibling()) {
        const std::string childName = child->getName();
        if (childName == "body" || childName == "BODY") {
            body = child;
            break;
        }
        if (childName == "head")
            heads.push_back(child);
    }
    if (!body)
        return false;
    // The title is set only once the body is known to exist, so a template
    // that cannot take the chapter is left untouched.
    for (Tolvik::IXMLElement* head : heads) {
        // The head's first child is taken as the title.
        if (Tolvik::IXMLElement* title = head->getFirstChild())
            title->setStrValue(name, false);
    }
    return writexml(body);
}

bool Chapter::writexml(Tolvik::IXMLElement* body)
{
    // Sections come before the firstChild chapter, so its content follows this chapter's own.
    for (const auto& section : contents)
        section->writeXML(body);
    if (firstChild)
        firstChild->writexml(body);
    return true;
}

bool Chapter::writeOPF(Tolvik::IXMLElement* manifest, int& runningId)
{
    if (!manifest)
        return false;
    Tolvik::IXMLElement* spine = manifest->getFirstSibling();
    while (spine && spine->getName() != "spine")
        spine = spine->getFirstSibling();
    // Without a spine nothing is written and runningId is left unchanged.
    if (!spine)
        return false;

    const std::string itemId = ManifestId(runningId);
    if (Tolvik::IXMLElement* item = manifest->appendChildElement("item")) {
        item->addAttribute("id", itemId, kUtf8);
        item->addAttribute("href", int2str(id) + ".html", kUtf8);
        item->addAttribute("media-type", "application/xhtml+xml", kUtf8);
    }
    if (Tolvik::IXMLElement* ref = spine->appendChildElement("itemref")) {
        ref->addAttribute("idref", itemId, kUtf8);
        ref->addAttribute("linear", "yes", kUtf8);
    }
    // With runningId 4, this chapter takes ManifestId(4) and its sections start at 5.
    ++runningId;
    for (const auto& section : contents)
        section->writeOPF(manifest, runningId);
    return true;
}
