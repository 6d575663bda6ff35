// The output content tree: the XHTML each kind writes, its package entries,
// the chapter ids and template filling, and ownership of the tree.
#include "engine/writers/content/chapter.h"
#include "engine/writers/content/chapterbook.h"
#include "engine/writers/content/objectinfo.h"
#include "fakexml.h"

#include <gtest/gtest.h>

namespace {

using fakexml::Element;

// The helpers return raw objects; the container they are appended to owns and deletes them.
WordsInfo* Run(const std::string& text)
{
    auto* w = new WordsInfo;
    w->setContent(text);
    return w;
}

LineInfo* Para(std::initializer_list<const char*> runs)
{
    auto* p = new LineInfo;
    for (const char* r : runs)
        p->appendContent(Run(r));
    return p;
}

ImageInfo* Image(const std::wstring& path)
{
    auto* img = new ImageInfo;
    img->setPath(path);
    return img;
}

// Counts its destructions, to check who deletes what.
struct Probe : ObjectInfo {
    // Each destruction bumps the shared counter, so a test can count exactly how many objects were
    // deleted.
    explicit Probe(int* deaths) : deaths(deaths) {}
    ~Probe() override { ++*deaths; }
    void writeXML(Tolvik::IXMLElement*) override {}
    void writeOPF(Tolvik::IXMLElement*, int&) override {}
    int* deaths;
};

TEST(WordStyle, ToStyle)
{
    struct Case {
        double size;
        bool bold, italic, underline;
        const char* color;
        double scale;
        const char* expected;
    } cases[] = {
        {12, false, false, false, "", 1.0, "font-size:12;"},
        {12, true, false, false, "ff0000", 1.5, "font-size:18;font-weight:bold;color:ff0000"},
        {10, true, true, true, "000000", 1.0,
         "font-size:10;font-weight:bold;font-style:italic;text-decoration:underline;color:000000"},
        {10.5, false, true, false, "", 1.0, "font-size:10.5;font-style:italic;"},
        {9, false, false, true, "", 2.0, "font-size:18;text-decoration:underline;"},
    };
    for (const Case& c : cases) {
        WordsInfo::WordStyle s;
        s.fontSize = c.size;
        s.bold = c.bold;
        s.italic = c.italic;
        s.underline = c.underline;
        s.color = c.color;
        // Example: size 12 at scale 1.5 gives "font-size:18;", and a colour is written last with
        // no closing ";".
        EXPECT_EQ(s.toStyle(c.scale), c.expected);
    }
}

TEST(ContentXhtml, ParagraphOfRunsKeepsTextAsGiven)
{
    Element body("body");
    // The third run holds markup characters and non-ASCII UTF-8 bytes; the empty run still yields
    // an empty span.
    LineInfo* p = Para({"Hello", "", "<&> \xC3\xA9t\xC3\xA9"});
    p->writeXML(&body);
    EXPECT_EQ(body.inner(), "<p><span>Hello</span><span></span><span><&> \xC3\xA9t\xC3\xA9</span></p>");
    // Deleting the paragraph also deletes its runs.
    delete p;
}

TEST(ContentXhtml, TableRowsAndCellSpans)
{
    struct Span {
        int row, col;
        const char* td;
    } spans[] = {
        {0, 1, "<td>"}, {1, 0, "<td rowspan=\"1\">"}, {0, 2, "<td colspan=\"2\">"},
        {2, 3, "<td rowspan=\"2\" colspan=\"3\">"}, {0, -1, "<td>"}, {-1, 1, "<td rowspan=\"-1\">"},
    };
    // Each case builds a fresh table: rowspan appears for any nonzero span, -1 included, and
    // colspan only above 1, so 0, 1 and -1 give none.
    for (const Span& s : spans) {
        TableInfo table;
        auto* row = new TableRow;
        auto* cell = new TableColumn;
        cell->setRowSpan(s.row);
        cell->setColSpan(s.col);
        cell->appendContent(Para({"x"}));
        row->appendColumn(cell);
        table.appendRow(row);
        Element body("body");
        table.writeXML(&body);
        // The streamed spans label the failing case.
        EXPECT_EQ(body.inner(), std::string("<table cellpadding=\"0\" cellspacing=\"0\" border=\"1\"><tr>") +
                                    s.td + "<p><span>x</span></p></td></tr></table>")
            << s.row << "," << s.col;
    }
}

TEST(ContentXhtml, ImageAndSectionWriteIntoTheParent)
{
    Section section;
    section.appendObject(Para({"a"}));
    section.appendObject(Image(L"image/7.jpg"));
    // The null is dropped, so the section holds two objects.
    section.appendObject(nullptr);   // ignored
    PicInfo pic;
    Element body("body");
    section.writeXML(&body);
    // PicInfo writes an img that carries only the empty alt.
    pic.writeXML(&body);
    EXPECT_EQ(body.inner(), "<p><span>a</span></p><div><img src=\"image/7.jpg\" alt=\"\"></img></div>"
                            "<div><img alt=\"\"></img></div>");
    EXPECT_EQ(section.getContent().size(), 2u);

    Section empty;
    Element body2("body");
    empty.writeXML(&body2);
    // An empty section writes nothing at all, not even a wrapper.
    EXPECT_EQ(body2.inner(), "");
}

TEST(ContentPackage, ImagesAddOneItemPerFileWithXmlNameIds)
{
    // Page content with an image at the top level, one in a table cell and
    // the first one again: two items, ids item5 and item6.
    Section section;
    section.appendObject(Image(L"image/1.jpg"));
    auto* table = new TableInfo;
    auto* row = new TableRow;
    auto* cell = new TableColumn;
    // This image is reached only because the table, row and cell forward writeOPF.
    cell->appendContent(Image(L"image/2.jpg"));
    row->appendColumn(cell);
    table->appendRow(row);
    section.appendObject(table);
    section.appendObject(Para({"text"}));
    section.appendObject(Image(L"image/1.jpg"));

    Element manifest("manifest");
    int id = 5;
    // The paragraph adds nothing, and the repeat of image/1.jpg is found by its href.
    section.writeOPF(&manifest, id);
    // Starting at 5, the two items take 5 and 6, ending at 7.
    EXPECT_EQ(id, 7);
    EXPECT_EQ(manifest.inner(),
              "<item id=\"item5\" href=\"image/1.jpg\" media-type=\"image/jpeg\"></item>"
              "<item id=\"item6\" href=\"image/2.jpg\" media-type=\"image/jpeg\"></item>");
}

TEST(Chapter, IdsComeFromTheCountersOnlyForNamedChapters)
{
    // The counters are static, so each test that checks ids resets them first.
    Chapter::totalid = 0;
    Chapter::ncxtotalid = 0;
    Chapter a("1"), b("2"), c("3");
    // The default constructor leaves the counters alone.
    Chapter unnamed;
    EXPECT_EQ(a.getId(), 1);
    EXPECT_EQ(b.getId(), 2);
    EXPECT_EQ(c.getId(), 3);
    EXPECT_EQ(c.getNcxId(), 3);
    EXPECT_EQ(unnamed.getId(), 0);
    EXPECT_EQ(unnamed.getNcxId(), 0);
    EXPECT_EQ(unnamed.getName(), "");
    EXPECT_EQ(Chapter::totalid, 3);
    // The next named chapter takes 65535 + 1, which wraps to 0 in 16 bits.
    Chapter::totalid = 65535;
    Chapter wrap("w");
    EXPECT_EQ(wrap.getId(), 0);   // 16-bit counter
}

TEST(Chapter, LinksAndUltraParent)
{
    Chapter root("r"), mid("m"), leaf("l");
    // A chapter without a parent gives null, not itself.
    EXPECT_EQ(root.getUltraParent(), nullptr);
    mid.setParent(&root);
    leaf.setParent(&mid);
    EXPECT_EQ(leaf.getUltraParent(), &root);
    EXPECT_EQ(mid.getUltraParent(), &root);
}

// html/head/title + body, built as a decoded template.
std::unique_ptr<fakexml::Document> Template(bool headFirst, const std::string& bodyName = "body")
{
    auto doc = std::make_unique<fakexml::Document>("html");
    Element* root = doc->root.get();
    // The title starts as "old", so the test can see whether writeXml replaced it.
    auto addHead = [&] { fakexml::Parsed(fakexml::Parsed(root, "head"), "title")->text = "old"; };
    if (headFirst)
        addHead();
    fakexml::Parsed(root, bodyName);
    if (!headFirst)
        addHead();
    return doc;
}

TEST(Chapter, WriteXmlFillsTitleAndBody)
{
    Chapter chapter("12");
    auto* section = new Section;
    section->appendObject(Para({"one", "two"}));
    chapter.AddContent(section);

    auto doc = Template(true);
    // The title takes the chapter's name, "12".
    ASSERT_TRUE(chapter.writeXml(doc.get()));
    EXPECT_EQ(doc->enCode(), "<html><head><title>12</title></head>"
                             "<body><p><span>one</span><span>two</span></p></body></html>");

    // A head after the body keeps its title; upper-case BODY is found.
    auto late = Template(false, "BODY");
    // The same chapter writes again: writeXml leaves its sections in place.
    ASSERT_TRUE(chapter.writeXml(late.get()));
    // The walk stops at BODY, so the later head keeps "old".
    EXPECT_EQ(late->enCode(), "<html><BODY><p><span>one</span><span>two</span></p></BODY>"
                              "<head><title>old</title></head></html>");

    // Without a body nothing is written; without a tree likewise.
    auto noBody = Template(true, "div");
    // Without a body even the title is left unchanged, so the body is found before anything is
    // written.
    EXPECT_FALSE(chapter.writeXml(noBody.get()));
    EXPECT_EQ(noBody->enCode(), "<html><head><title>old</title></head><div></div></html>");
    fakexml::Document empty;
    // A document with no tree.
    EXPECT_FALSE(chapter.writeXml(&empty));
    EXPECT_FALSE(chapter.writeXml(nullptr));
}

TEST(Chapter, FirstChildrenShareTheBodySiblingsDoNot)
{
    Chapter top("t"), child("c"), grandchild("g"), sibling("s");
    auto put = [](Chapter& c, const char* text) {
        auto* s = new Section;
        s->appendObject(Para({text}));
        c.AddContent(s);
    };
    put(top, "T");
    put(child, "C");
    put(grandchild, "G");
    put(sibling, "S");
    top.setFirstChild(&child);
    child.setFirstChild(&grandchild);
    // The sibling is linked only to show that the body does not take it.
    child.setSibling(&sibling);
    auto doc = Template(true);
    ASSERT_TRUE(top.writeXml(doc.get()));
    // children[1] is the body, because the head comes first; T, C and G follow the first-child
    // links, and S does not appear.
    EXPECT_EQ(doc->root->children[1]->inner(),
              "<p><span>T</span></p><p><span>C</span></p><p><span>G</span></p>");
}

TEST(Chapter, ManifestAndSpineEntries)
{
    // Reset so that the chapters take ids 1 and 2, which give the hrefs "1.html" and "2.html".
    Chapter::totalid = 0;
    Chapter::ncxtotalid = 0;
    Chapter page1("1"), page2("2");
    auto* s1 = new Section;
    s1->appendObject(Image(L"image/a.jpg"));
    s1->appendObject(Image(L"image/b.jpg"));
    page1.AddContent(s1);
    page2.AddContent(new Section);

    Element package("package");
    Element* metadata = fakexml::Parsed(&package, "metadata");
    Element* manifest = fakexml::Parsed(&package, "manifest");
    // Metadata and guide sit around the manifest, so the spine must be found among later siblings,
    // not only the next one.
    fakexml::Parsed(&package, "guide");
    Element* spine = fakexml::Parsed(&package, "spine");
    (void)metadata;

    // page1 takes item1 and its images item2 and item3; page2 takes item4, and the id ends at 5.
    int id = 1;
    ASSERT_TRUE(page1.writeOPF(manifest, id));
    ASSERT_TRUE(page2.writeOPF(manifest, id));
    EXPECT_EQ(id, 5);
    EXPECT_EQ(manifest->inner(),
              "<item id=\"item1\" href=\"1.html\" media-type=\"application/xhtml+xml\"></item>"
              "<item id=\"item2\" href=\"image/a.jpg\" media-type=\"image/jpeg\"></item>"
              "<item id=\"item3\" href=\"image/b.jpg\" media-type=\"image/jpeg\"></item>"
              "<item id=\"item4\" href=\"2.html\" media-type=\"application/xhtml+xml\"></item>");
    // Only chapters get itemrefs, each pointing at the chapter's own item.
    EXPECT_EQ(spine->inner(), "<itemref idref=\"item1\" linear=\"yes\"></itemref>"
                              "<itemref idref=\"item4\" linear=\"yes\"></itemref>");

    // A manifest with no spine after it takes nothing.
    Element lonely("manifest");
    int other = 1;
    // The spine is looked up before anything is written, so the manifest stays empty and the id
    // stays at 1.
    EXPECT_FALSE(page1.writeOPF(&lonely, other));
    EXPECT_EQ(other, 1);
    EXPECT_EQ(lonely.inner(), "");
}

TEST(ChapterBook, InsertRemoveAndDeleteKeepTheChainsWhole)
{
    ChapterBook book;
    Chapter* a = book.createNewChapter("a");
    Chapter* b = book.createNewChapter("b");
    Chapter* c = book.createNewChapter("c");
    Chapter* child = book.createNewChapter("child");
    ASSERT_TRUE(book.insertChapter(nullptr, nullptr, a));
    ASSERT_TRUE(book.insertChapter(nullptr, a, c));
    // Inserting after a puts b between a and c.
    ASSERT_TRUE(book.insertChapter(nullptr, a, b));   // between a and c
    // With no `after`, b's first-child slot takes the chapter.
    ASSERT_TRUE(book.insertChapter(b, nullptr, child));
    EXPECT_FALSE(book.insertChapter(nullptr, nullptr, nullptr));

    auto chain = [&] {
        std::string names;
        for (Chapter* ch = book.getFirstChapter(); ch; ch = ch->getSibling())
            names += ch->getName();
        return names;
    };
    EXPECT_EQ(chain(), "abc");
    EXPECT_EQ(b->getFirstChild(), child);
    EXPECT_EQ(child->getParent(), b);

    // b's links are cleared, but b keeps being owned.
    ASSERT_TRUE(book.removeChapter(nullptr, a, b));
    EXPECT_EQ(chain(), "ac");
    EXPECT_EQ(b->getSibling(), nullptr);
    // With no previous and no parent, a is the head, so the head moves on to c.
    ASSERT_TRUE(book.deleteChapter(nullptr, nullptr, a));
    EXPECT_EQ(chain(), "c");
    // a is freed; b, c and child remain.
    EXPECT_EQ(book.countChapters(), 3u);   // b stays owned though unlinked
}

TEST(ContentOwnership, ContainersDeleteWhatTheyHoldOnce)
{
    int deaths = 0;
    {
        Chapter chapter("1");
        auto* section = new Section;
        auto* table = new TableInfo;
        auto* row = new TableRow;
        auto* cell = new TableColumn;
        auto* para = new LineInfo;
        para->appendContent(new Probe(&deaths));
        cell->appendContent(para);
        cell->appendContent(new Probe(&deaths));
        row->appendColumn(cell);
        table->appendRow(row);
        section->appendObject(table);
        section->appendObject(new Probe(&deaths));
        // Deleting the chapter deletes the section, which cascades through table, row, cell and
        // paragraph down to each probe.
        chapter.AddContent(section);
    }
    // Three probes, each deleted exactly once.
    EXPECT_EQ(deaths, 3);

    // Replacing a list keeps the objects that stay and deletes the others.
    deaths = 0;
    LineInfo line;
    auto* keep = new Probe(&deaths);
    auto* drop = new Probe(&deaths);
    line.appendContent(keep);
    line.appendContent(drop);
    ObjectList next = line.getContents();
    // Removes `drop` from the new list.
    next.erase(next.begin() + 1);
    next.push_back(new Probe(&deaths));
    next.push_back(keep);   // a repeat is held once
    // `keep` is moved over, the new probe is adopted, the repeat is skipped and `drop` is deleted.
    line.setContents(next);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(line.getContents().size(), 2u);

    Section section;
    section.appendObject(new Probe(&deaths));
    // An empty replacement deletes every object held, bringing the count to 2.
    section.setContent({});
    EXPECT_EQ(deaths, 2);
}

} // namespace
