/*
 * Builds EPUB 2 packages from the book's chapter tree and its metadata record. The NCX and OPF
 * templates are loaded from the template folder and filled by fillNCX and fillOPF. The filled
 * documents are then either saved one by one (writeNCX, writeOPF) or serialized into memory by
 * pack, which collects every zip entry and writes the archive in one call. fillOPF refills
 * packagedImages from the manifest, so it must run before pack adds the pictures. Pages printed
 * early by stageChapter are reused by pack only while their chapter is unchanged; otherwise they
 * are printed again.
 */
#include "engine/writers/epub/epub.h"

#include "engine/layout/fileutil.h"
#include "engine/layout/globalenum.h"
#include "engine/layout/strutil.h"
#include "engine/layout/utf8.h"
#include "engine/writers/content/chapter.h"
#include "engine/writers/xml/xercesxml.h"
#include "engine/writers/zip/zippackage.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <sys/stat.h>

namespace {

const std::string kUtf8 = "UTF-8";
// The length is taken as sizeof minus the terminating NUL, so exactly the 20 characters are
// written, with no newline.
const char kMimetype[] = "application/epub+zip";

// "urn:uuid:" and a random (version 4) UUID.
std::string NewUuidUrn()
{
    std::random_device device;
    // Two 32-bit draws are combined into one 64-bit seed.
    std::mt19937_64 gen((static_cast<std::uint64_t>(device()) << 32) ^ device());
    unsigned char b[16];
    // Two passes (i = 0 and 8), each spreading one 64-bit value over 8 bytes, lowest byte first.
    for (int i = 0; i < 16; i += 8) {
        const std::uint64_t v = gen();
        for (int k = 0; k < 8; ++k)
            b[i + k] = static_cast<unsigned char>(v >> (8 * k));
    }
    // Sets the version nibble to 4, for example 0xA7 becomes 0x47.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    // Sets the two top bits to 10 (the RFC 4122 variant), for example 0xF3 becomes 0xB3.
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    static const char hex[] = "0123456789abcdef";
    std::string s = "urn:uuid:";
    for (int i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping: 36 characters after the
        // 9-character prefix.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            s += '-';
        s += hex[b[i] >> 4];
        s += hex[b[i] & 0x0F];
    }
    return s;
}

XercesXMLFactory& Factory()
{
    return XercesXMLFactory::getSingleton();
}

// The first element among `from` and its following siblings with that name.
Tolvik::IXMLElement* SiblingNamed(Tolvik::IXMLElement* from, const std::string& name)
{
    // The loop checks `from` itself first; with no match, or a null start, the result is null.
    while (from && from->getName() != name)
        from = from->getFirstSibling();
    return from;
}

// The document's bytes as saveToFile would write them.
bool Serialize(Tolvik::IXMLDocument* doc, std::string& bytes)
{
    return SerializeXmlDocument(doc, bytes);
}

// The chapter file names come from chapter names; only plain names are
// accepted, so that every file lands inside OEBPS.
bool IsPlainFileName(const std::string& name)
{
    // For example "ch1" passes, while "", "..", and "a/b" are rejected.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

bool IsRegularFile(const std::wstring& path)
{
    struct stat st {};
    // The path is narrowed to UTF-8 for stat; a missing path or a directory gives false.
    return ::stat(utf8::FromWide(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// An element whose text must not stay empty in a valid book.
void SetIfEmpty(std::string& field, const std::string& value)
{
    // A value the caller already set is kept.
    if (field.empty())
        field = value;
}

// The container document, pointing at "OEBPS/content.opf"; null when it
// could not be made. It stays the factory's current document.
Tolvik::IXMLDocument* MakeContainer()
{
    Tolvik::IXMLDocument* doc = Factory().CreateDocument("container");
    Tolvik::IXMLElement* root = doc ? doc->getRootElement() : nullptr;
    // Either a failed document or a missing root yields null.
    if (!root)
        return nullptr;
    root->addAttribute("version", "1.0", kUtf8);
    root->addAttribute("xmlns", "urn:oasis:names:tc:opendocument:xmlns:container", kUtf8);
    Tolvik::IXMLElement* rootfiles = root->appendChildElement("rootfiles");
    Tolvik::IXMLElement* rootfile = rootfiles ? rootfiles->appendChildElement("rootfile") : nullptr;
    if (!rootfile)
        return nullptr;
    rootfile->addAttribute("full-path", "OEBPS/content.opf", kUtf8);
    rootfile->addAttribute("media-type", "application/oebps-package+xml", kUtf8);
    return doc;
}

bool WriteContainerXml(const std::string& path)
{
    Tolvik::IXMLDocument* doc = MakeContainer();
    // saveToFile reports success as 0.
    return doc && doc->saveToFile(path) == 0;
}

// XHTML requires at least one block in a body: a page without content gets
// an empty "div".
void KeepBodyValid(Tolvik::IXMLDocument* doc)
{
    Tolvik::IXMLElement* root = doc->getRootElement();
    Tolvik::IXMLElement* body = root->getChildElement("body");
    // Falls back to the upper-case name; with neither element present, the page is left as it is.
    if (!body)
        body = root->getChildElement("BODY");
    if (body && body->getAllChildElements().empty())
        body->appendChildElement("div");
}

} // namespace

// --- IContainer ------------------------------------------------------------------

IContainer::IContainer(std::wstring path) : ok(WriteContainerXml(utf8::FromWide(path)))
{
}

// The whole write happens in the member initializer, so the object only carries the result.
IContainer::IContainer(std::string path) : ok(WriteContainerXml(path))
{
}

// --- EPUB: chapters ----------------------------------------------------------------

EPUB::EPUB(std::wstring templateFolder) : folder(std::move(templateFolder))
{
    // The counters are static on Chapter, so they restart for every chapter created after this
    // book, whichever book owns it.
    Chapter::totalid = 0;
    Chapter::ncxtotalid = 0;
}

// folder is built from narrowFolder, which works only because narrowFolder is declared before
// folder in the class.
EPUB::EPUB(std::string templateFolder)
    : narrowFolder(std::move(templateFolder)), folder(utf8::ToWide(narrowFolder))
{
    Chapter::totalid = 0;
    Chapter::ncxtotalid = 0;
}

EPUB::~EPUB() = default;

void EPUB::setEpubInfo(std::unique_ptr<EPUBInfo> record)
{
    info = std::move(record);
}

// --- EPUB: the package steps ----------------------------------------------------------

bool EPUB::writeMimetype(std::wstring path)
{
    return writeMimetype(utf8::FromWide(path));
}

bool EPUB::writeMimetype(std::string path)
{
    return WriteFileReplacing(path, kMimetype, sizeof kMimetype - 1);
}

bool EPUB::writeEPUBContainer(std::wstring path)
{
    // The temporary writes the file in its constructor and is discarded after its result is read.
    return IContainer(path).written();
}

bool EPUB::writeEPUBContainer(std::string path)
{
    return IContainer(path).written();
}

bool EPUB::writeNavPoint(Tolvik::IXMLElement* parent, Chapter* chapter, const char* label)
{
    Tolvik::IXMLElement* point = parent->appendChildElement("navPoint");
    // This is the only failure reported; a missing label, text or content element is silently left
    // out.
    if (!point)
        return false;
    // The NCX id feeds three places: for id 3 they are "navpoint3", the label "page3" or
    // "chapter3", and the src "3.html".
    const std::string ncx = int2str(chapter->getNcxId());
    point->addAttribute("id", "navpoint" + ncx, kUtf8);
    // playOrder is a member incremented after use, so numbering is depth-first with each parent
    // before its children: top A with child B, then C, gives A=1, B=2, C=3.
    point->addAttribute("playOrder", int2str(playOrder++), kUtf8);
    if (Tolvik::IXMLElement* navLabel = point->appendChildElement("navLabel")) {
        if (Tolvik::IXMLElement* text = navLabel->appendChildElement("text"))
            text->setStrValue(label + ncx, false);
    }
    if (Tolvik::IXMLElement* content = point->appendChildElement("content"))
        content->addAttribute("src", ncx + ".html", kUtf8);
    if (chapter->getFirstChild())
        writechapter(point, chapter->getFirstChild());
    return true;
}

void EPUB::writeChapter(Tolvik::IXMLElement* navMap)
{
    if (!navMap)
        return;
    for (Chapter* c = getFirstChapter(); c; c = c->getSibling())
        writeNavPoint(navMap, c, "page");
}

void EPUB::writechapter(Tolvik::IXMLElement* parent, Chapter* chapter)
{
    if (!parent)
        return;
    for (Chapter* c = chapter; c; c = c->getSibling())
        writeNavPoint(parent, c, "chapter");
}

bool EPUB::writeNCX(Tolvik::IXMLDocument* ncx, std::wstring path)
{
    return writeNCX(ncx, utf8::FromWide(path));
}

bool EPUB::writeNCX(Tolvik::IXMLDocument* ncx, std::string path)
{
    return fillNCX(ncx) && ncx->saveToFile(path) == 0;
}

bool EPUB::fillNCX(Tolvik::IXMLDocument* ncx)
{
    EPUBInfo empty;
    // Without a record, every field is written as an empty string.
    const EPUBInfo& meta = info ? *info : empty;
    Tolvik::IXMLElement* root = ncx ? ncx->getRootElement() : nullptr;
    Tolvik::IXMLElement* head = root ? root->getChildElement("head") : nullptr;
    if (!head)
        return false;
    // Only head children with a name attribute of dtb:uid, dtb:generator or dtb:depth are changed;
    // dtb:depth always gets "1".
    for (Tolvik::IXMLElement* meta_el : head->getAllChildElements()) {
        Tolvik::IXMLAttribute* nameAttr = meta_el->getAttribute("name");
        if (!nameAttr)
            continue;
        const std::string name = nameAttr->getStrValue();
        const std::string* value = nullptr;
        static const std::string depth = "1";
        if (name == "dtb:uid")
            value = &meta.identifier;
        else if (name == "dtb:generator")
            value = &meta.generator;
        else if (name == "dtb:depth")
            value = &depth;
        if (!value)
            continue;
        // An existing content attribute is overwritten; otherwise one is added.
        if (Tolvik::IXMLAttribute* content = meta_el->getAttribute("content"))
            content->setStrValue(*value);
        else
            meta_el->addAttribute("content", *value, kUtf8);
    }
    // The search starts at head itself, which never matches, and then goes through the following
    // siblings.
    Tolvik::IXMLElement* docTitle = SiblingNamed(head, "docTitle");
    Tolvik::IXMLElement* docAuthor = SiblingNamed(head, "docAuthor");
    Tolvik::IXMLElement* navMap = SiblingNamed(head, "navMap");
    Tolvik::IXMLElement* titleText = docTitle ? docTitle->getChildElement("text") : nullptr;
    Tolvik::IXMLElement* authorText = docAuthor ? docAuthor->getChildElement("text") : nullptr;
    // A failure here comes after the meta elements were already changed, so the document stays
    // partly filled.
    if (!titleText || !authorText || !navMap)
        return false;
    titleText->setStrValue(meta.title, false);
    authorText->setStrValue(meta.creator, false);
    // Navigation points are appended after anything the template's navMap already holds.
    writeChapter(navMap);
    return true;
}

bool EPUB::writeOPF(Tolvik::IXMLDocument* opf, std::wstring path)
{
    return writeOPF(opf, utf8::FromWide(path));
}

bool EPUB::writeOPF(Tolvik::IXMLDocument* opf, std::string path)
{
    return fillOPF(opf) && opf->saveToFile(path) == 0;
}

bool EPUB::fillOPF(Tolvik::IXMLDocument* opf)
{
    EPUBInfo empty;
    const EPUBInfo& meta = info ? *info : empty;
    Tolvik::IXMLElement* root = opf ? opf->getRootElement() : nullptr;
    Tolvik::IXMLElement* metadata = root ? root->getChildElement("metadata") : nullptr;
    Tolvik::IXMLElement* manifest = SiblingNamed(metadata, "manifest");
    // The spine only has to exist; it is not filled here.
    if (!manifest || !SiblingNamed(manifest, "spine"))
        return false;

    // The pointers refer to fields of meta and are used only inside this call.
    const std::pair<const char*, const std::string*> fields[] = {
        {"dc:title", &meta.title},         {"dc:identifier", &meta.identifier},
        {"dc:creator", &meta.creator},     {"dc:publisher", &meta.publisher},
        {"dc:date", &meta.date},           {"dc:subject", &meta.subject},
        {"dc:source", &meta.source},       {"dc:rights", &meta.rights},
        {"dc:language", &meta.language},   {"dc:contributor", &meta.contributor},
        {"dc:description", &meta.description}, {"dc:type", &meta.type},
        {"dc:format", &meta.format},       {"dc:relation", &meta.relation},
        {"dc:coverage", &meta.coverage},
    };
    // Only direct children of metadata with exactly these names are set. Names the template lacks
    // are not created, and repeated elements each get the same value.
    for (Tolvik::IXMLElement* element : metadata->getAllChildElements()) {
        const std::string name = element->getName();
        for (const auto& [field, value] : fields) {
            if (name == field) {
                element->setStrValue(*value, false);
                break;
            }
        }
    }

    int id = 1;
    // One id counter is passed to the writeOPF of each top-level chapter in order; the first
    // failure aborts the fill.
    for (Chapter* c = getFirstChapter(); c; c = c->getSibling()) {
        if (!c->writeOPF(manifest, id))
            return false;
    }
    // The list is cleared first, so it reflects only this manifest: items whose media-type is
    // exactly "image/jpeg" and that have an href.
    packagedImages.clear();
    for (Tolvik::IXMLElement* item : manifest->getChildElementsByName("item")) {
        Tolvik::IXMLAttribute* type = item->getAttribute("media-type");
        Tolvik::IXMLAttribute* href = item->getAttribute("href");
        if (type && href && type->getStrValue() == "image/jpeg")
            packagedImages.push_back(utf8::ToWide(href->getStrValue()));
    }
    return true;
}

// --- EPUB: saving ----------------------------------------------------------------------

std::wstring EPUB::SaveToEPUB(std::wstring dir, std::wstring name)
{
    const std::wstring out = ClaimOutputFile(dir + name, L".epub");
    // An empty claim result means no file was made, so nothing is packed.
    return out.empty() ? std::wstring() : pack(out, name);
}

std::string EPUB::SaveToEPUB(std::string dir, std::string name)
{
    const std::string stem = dir + name;
    // Existing names are skipped, for example "/out/book.epub" and then "/out/book[1].epub". A
    // create that fails because the name was just taken tries the next number; any other failure
    // gives "".
    for (int n = 0;; ++n) {
        const std::string out = n == 0 ? stem + ".epub" : stem + "[" + int2str(n) + "].epub";
        if (PathExists(out))
            continue;
        bool taken = false;
        if (CreateExclusive(utf8::ToWide(out), taken))
            return utf8::FromWide(pack(utf8::ToWide(out), utf8::ToWide(name)));
        if (!taken)
            return "";
    }
}

bool EPUB::printPage(Chapter* chapter, std::string& bytes)
{
    // The template is decoded again for each page, so every page starts from an unfilled copy.
    Tolvik::IXMLDocument* page = Factory().DecodeDocumentFromFile(folder + L"/html.html");
    if (!chapter->writeXml(page))
        return false;
    KeepBodyValid(page);
    return Serialize(page, bytes);
}

void EPUB::stageChapter(Chapter* chapter)
{
    if (!chapter)
        return;
    StagedPage page;
    // The section count is recorded so that pack can tell whether the chapter changed after
    // printing.
    page.sections = chapter->getContents().size();
    // On a failed print, any entry staged earlier for this chapter is kept.
    if (printPage(chapter, page.bytes))
        staged[chapter] = std::move(page);
}

// Writes the package into `out`, a file claimed (empty) by the caller, which
// is removed again when the package cannot be completed. `name` is the name
// given to SaveToEPUB, "/" + the base name. Every part is made in memory and
// goes straight into the zip: the book needs no temporary folder of its own.
std::wstring EPUB::pack(const std::wstring& out, const std::wstring& name)
{
    // Every early false return reaches the single cleanup below.
    const bool written = [&] {
        if (!getFirstChapter())
            return false;
        if (!info)
            info = std::make_unique<EPUBInfo>();
        // rfind gives npos when there is no slash, and npos + 1 wraps to 0, so the whole name is
        // used; "/novel" gives "novel".
        const std::wstring base = name.substr(name.rfind(L'/') + 1);
        SetIfEmpty(info->title, base.empty() ? std::string("untitled") : utf8::FromWide(base));
        SetIfEmpty(info->identifier, NewUuidUrn());
        SetIfEmpty(info->language, "en");

        // "mimetype" first, stored and without extra field, as reading
        // systems require; the rest deflated.
        std::vector<ZipPackageEntry> parts;
        // The fields are: entry name, bytes, source file path, and whether the entry is stored
        // rather than deflated.
        parts.push_back({"mimetype", kMimetype, std::string(), true});
        auto add = [&](const std::string& entry, Tolvik::IXMLDocument* doc) {
            parts.push_back({entry, std::string(), std::string(), false});
            // back() refers to the entry just pushed, so the document is serialized straight into
            // it.
            return Serialize(doc, parts.back().bytes);
        };
        if (!add("META-INF/container.xml", MakeContainer()))
            return false;
        Tolvik::IXMLDocument* ncx = Factory().DecodeDocumentFromFile(folder + L"/toc.ncx");
        if (!fillNCX(ncx) || !add("OEBPS/toc.ncx", ncx))
            return false;
        Tolvik::IXMLDocument* opf = Factory().DecodeDocumentFromFile(folder + L"/content.opf");
        // Besides filling the OPF, this refreshes packagedImages for the picture loop below.
        if (!fillOPF(opf) || !add("OEBPS/content.opf", opf))
            return false;
        for (Chapter* c = getFirstChapter(); c; c = c->getSibling()) {
            const std::string fileName = c->getName();
            // One chapter name that is not plain fails the whole save.
            if (!IsPlainFileName(fileName))
                return false;
            parts.push_back({"OEBPS/" + fileName + ".html", std::string(), std::string(), false});
            const auto it = staged.find(c);
            // A staged page is reused only when the chapter has no children and the same section
            // count. swap moves the bytes out and leaves the map entry empty.
            if (it != staged.end() && !c->getFirstChild() &&
                it->second.sections == c->getContents().size())
                parts.back().bytes.swap(it->second.bytes);
            else if (!printPage(c, parts.back().bytes))
                return false;
        }
        // Leftover staged pages are dropped so a later save prints every page again.
        staged.clear();

        // Exactly the pictures that the manifest lists join the package,
        // from the engine's picture folder.
        const std::wstring images = GlobalEnum::tmppath + L"ImageFiles/";
        for (const std::wstring& href : packagedImages) {
            const std::wstring file = href.substr(href.rfind(L'/') + 1);
            // The href must be exactly "image/" plus a plain file name: "image/p1.jpg" passes,
            // while "image/sub/p1.jpg" and "img/p1.jpg" fail. The file must also exist as a
            // regular file in the picture folder.
            if (href != L"image/" + file || !IsPlainFileName(utf8::FromWide(file)) ||
                !IsRegularFile(images + file))
                return false;
            // The bytes stay empty and the file path is given instead, so the picture's contents
            // come from that file.
            parts.push_back({"OEBPS/" + utf8::FromWide(href), std::string(),
                             utf8::FromWide(images + file), false});
        }
        return ZipWritePackage(utf8::FromWide(out), parts);
    }();
    if (!written) {
        // The claimed file is removed on any failure, including a book without chapters.
        DeleteFile(out);
        return L"";
    }
    return out;
}
