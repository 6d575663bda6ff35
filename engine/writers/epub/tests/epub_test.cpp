// The EPUB package written from hand-built chapters: validity (epubcheck),
// the zip's entries, the package documents, naming, failures and the
// temporary tree.
#include "engine/layout/globalenum.h"
#include "engine/layout/utf8.h"
#include "engine/writers/content/chapter.h"
#include "engine/writers/content/objectinfo.h"
#include "engine/writers/epub/epub.h"
#include "engine/writers/xml/xercesxml.h"
#include "epubtestutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using epubtest::Entries;
using epubtest::Entry;
using epubtest::PassesEpubcheck;
using epubtest::XPath;

// The resources folder serves as the template folder for every book made here; only the
// missing-templates case in FailuresGiveNoPathAndLeaveNothing passes another one.
const std::wstring kTemplates = utf8::ToWide(TRANCEL_RESOURCES_DIR);

// Each test builds its books by hand, without the writer: pages counts the pages made so far, and
// last is the chapter the next page is linked after.
class EpubPackage : public ::testing::Test {
protected:
    // The XML factory must be ready before a book writes its package documents. tmppath sends the
    // engine's temporary files into this test's work folder, and its two work folders exist from
    // the start, so that ExpectNoPackageFolderLeft can tell them from anything a save leaves
    // behind.
    void SetUp() override
    {
        XercesXMLFactory::getSingleton().initialize();
        GlobalEnum::tmppath = utf8::ToWide(work.str());
        fs::create_directories(work.path() / "ImageFiles");
        fs::create_directories(work.path() / "Files");
    }
    void TearDown() override
    {
        // tmppath goes back to "./" so that nothing run after this test points into a work folder
        // that has been removed.
        XercesXMLFactory::getSingleton().release();
        GlobalEnum::tmppath = L"./";
    }

    std::wstring Dir() const { return utf8::ToWide(out.path().string()); }
    std::string OutPath(const std::string& name) const { return (out.path() / name).string(); }

    // Adds a page chapter (named and linked as the EPUB writer does).
    Section* AddPage(EPUB& book)
    {
        // The chapter is named after the running page number: the first call names it "1", and its
        // page is packed as OEBPS/1.html.
        Chapter* c = book.createNewChapter(std::to_string(++pages));
        auto* s = new Section;
        c->AddContent(s);
        // No parent, so the page sits at the top level, right after the previous page; on the
        // first call last is null and the chapter becomes the book's first, as
        // ChaptersLinkAndUnlink shows.
        book.insertChapter(nullptr, last, c);
        last = c;
        return s;
    }

    // The runs are joined with no space added, so callers begin later runs with a space:
    // {"Caf\xC3\xA9", " <&> \"q\""} reads "Café <&> "q"".
    static LineInfo* Para(std::initializer_list<const char*> runs)
    {
        auto* p = new LineInfo;
        for (const char* r : runs) {
            auto* w = new WordsInfo;
            w->setContent(r);
            p->appendContent(w);
        }
        return p;
    }

    // The path is the one the book shows. In these tests, the picture behind "image/1.jpg" is made
    // as ImageFiles/1.jpg in the work folder.
    static ImageInfo* Image(const std::wstring& path)
    {
        auto* i = new ImageInfo;
        i->setPath(path);
        return i;
    }

    // Only the engine's work folders remain in the temporary folder.
    void ExpectNoPackageFolderLeft() const
    {
        // Only the top level is listed; any name but the two work folders is a package tree that a
        // save left behind.
        for (const auto& e : fs::directory_iterator(work.path())) {
            const std::string n = e.path().filename().string();
            EXPECT_TRUE(n == "Files" || n == "ImageFiles") << "left behind: " << n;
        }
    }

    testutil::TempDir work;
    testutil::TempDir out;
    int pages = 0;
    Chapter* last = nullptr;
};

TEST_F(EpubPackage, PagesWithTextPicturesAndABlankPageMakeAValidBook)
{
    // unused.jpg lies in the work folder, but no page names it, so it must stay out of the book.
    ASSERT_TRUE(epubtest::MakeJpeg(work.str() + "ImageFiles/1.jpg"));
    ASSERT_TRUE(epubtest::MakeJpeg(work.str() + "ImageFiles/2.jpg"));
    ASSERT_TRUE(epubtest::MakeJpeg(work.str() + "ImageFiles/unused.jpg"));

    EPUB book(kTemplates);
    book.setEpubInfo(std::make_unique<EPUBInfo>());
    Section* p1 = AddPage(book);
    p1->appendObject(Para({"Caf\xC3\xA9", " <&> \"q\"", " \xE2\x82\xAC 5"}));
    p1->appendObject(Image(L"image/1.jpg"));
    p1->appendObject(Image(L"image/2.jpg"));
    AddPage(book);   // blank page
    Section* p3 = AddPage(book);
    p3->appendObject(Image(L"image/1.jpg"));   // the same picture again

    // The name comes with a leading slash, and the book lands in the output folder as "My
    // Book.epub"; an empty result means the save failed.
    const std::wstring result = book.SaveToEPUB(Dir(), L"/My Book");
    const std::string epub = OutPath("My Book.epub");
    ASSERT_EQ(utf8::FromWide(result), epub);
    EXPECT_TRUE(PassesEpubcheck(epub));
    ExpectNoPackageFolderLeft();

    // "mimetype" first, stored, exactly the media type; then the container.
    const std::vector<std::string> entries = Entries(epub);
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries[0], "mimetype");
    EXPECT_EQ(entries[1], "META-INF/container.xml");
    EXPECT_EQ(epubtest::Method(epub, "mimetype"), "none (stored)");
    EXPECT_EQ(Entry(epub, "mimetype"), "application/epub+zip");
    // The pictures the book shows, each once; the unused one stays out.
    std::vector<std::string> images;
    for (const std::string& e : entries) {
        if (e.rfind("OEBPS/image/", 0) == 0)
            images.push_back(e);
    }
    EXPECT_EQ(images, (std::vector<std::string>{"OEBPS/image/1.jpg", "OEBPS/image/2.jpg"}));

    const std::string opf = Entry(epub, "OEBPS/content.opf");
    // xmllint speaks XPath 1.0: read the items one by one.
    std::string ids, hrefs;
    // The manifest follows page order: ncx, then 1.html as item1, its two pictures as item2 and
    // item3, then 2.html as item4. 3.html is item5, and its repeat of image/1.jpg adds no item, so
    // there are 6 items in all.
    for (int i = 1; i <= 5; ++i) {
        const std::string sel = "(//*[local-name()='item'])[" + std::to_string(i) + "]";
        ids += XPath(opf, "string(" + sel + "/@id)") + ",";
        hrefs += XPath(opf, "string(" + sel + "/@href)") + ",";
    }
    EXPECT_EQ(ids, "ncx,item1,item2,item3,item4,");
    EXPECT_EQ(hrefs, "toc.ncx,1.html,image/1.jpg,image/2.jpg,2.html,");
    EXPECT_EQ(XPath(opf, "count(//*[local-name()='item'])"), "6");
    EXPECT_EQ(XPath(opf, "string(//*[local-name()='itemref'][3]/@idref)"), "item5");
    EXPECT_EQ(XPath(opf, "string(//*[local-name()='title'])"), "My Book");
    EXPECT_EQ(XPath(opf, "string(//*[local-name()='language'])"), "en");
    const std::string uid = XPath(opf, "string(//*[local-name()='identifier'])");
    EXPECT_EQ(uid.rfind("urn:uuid:", 0), 0u) << uid;
    // 45 is the 9 characters of "urn:uuid:" plus the 36 of a hyphenated UUID.
    EXPECT_EQ(uid.size(), 45u);

    const std::string ncx = Entry(epub, "OEBPS/toc.ncx");
    EXPECT_EQ(XPath(ncx, "string(//*[local-name()='meta'][@name='dtb:uid']/@content)"), uid);
    // There is one navPoint per page, and playOrder counts pages from 1.
    EXPECT_EQ(XPath(ncx, "count(//*[local-name()='navPoint'])"), "3");
    EXPECT_EQ(XPath(ncx, "string(//*[local-name()='navPoint'][2]/@playOrder)"), "2");
    EXPECT_EQ(XPath(ncx, "string(//*[local-name()='navPoint'][2]//*[local-name()='text'])"), "page2");
    EXPECT_EQ(XPath(ncx, "string(//*[local-name()='navPoint'][3]/*[local-name()='content']/@src)"),
              "3.html");

    // Text reaches the chapter escaped and intact; the blank page has a body.
    const std::string page1 = Entry(epub, "OEBPS/1.html");
    EXPECT_NE(page1.find("&lt;&amp;&gt;"), std::string::npos) << page1;
    EXPECT_EQ(XPath(page1, "string(//*[local-name()='title'])"), "1");
    EXPECT_EQ(XPath(page1, "normalize-space(//*[local-name()='p'])"), "Caf\xC3\xA9 <&> \"q\" \xE2\x82\xAC 5");
    EXPECT_EQ(XPath(page1, "count(//*[local-name()='img'][@alt=''])"), "2");
    // A page with no objects still gets a body holding exactly one element.
    EXPECT_EQ(XPath(Entry(epub, "OEBPS/2.html"), "count(//*[local-name()='body']/*)"), "1");
}

// Pages printed while the book is being made are packed as printed; a
// chapter that changed since (a section more, a chapter below it) is
// printed anew, so the package always holds what the chapters hold.
TEST_F(EpubPackage, PagesPrintedAheadFollowLaterChanges)
{
    EPUB book(kTemplates);
    book.setEpubInfo(std::make_unique<EPUBInfo>());
    Section* p1 = AddPage(book);
    p1->appendObject(Para({"first page"}));
    // stageChapter writes a page ahead of the save; the later changes below test whether the save
    // writes it again.
    book.stageChapter(last);
    Chapter* second = nullptr;
    {
        Section* p2 = AddPage(book);
        p2->appendObject(Para({"second page"}));
        second = last;
        book.stageChapter(second);
        auto* more = new Section;
        more->appendObject(Para({"added after printing"}));
        // This section is added after the second page was staged, and the save must still pack it.
        second->AddContent(more);
    }
    Section* p3 = AddPage(book);
    p3->appendObject(Para({"third page"}));
    Chapter* third = last;
    book.stageChapter(third);
    Chapter* below = book.createNewChapter("below");
    below->AddContent(new Section);
    below->getContents()[0]->appendObject(Para({"a chapter below"}));
    // With third as parent and no previous sibling, the new chapter becomes third's first child,
    // and its text is expected inside 3.html.
    book.insertChapter(third, nullptr, below);

    ASSERT_FALSE(book.SaveToEPUB(Dir(), L"/staged").empty());
    const std::string epub = OutPath("staged.epub");
    const auto text = [&](const char* entry) {
        return XPath(Entry(epub, entry), "normalize-space(//*[local-name()='body'])");
    };
    EXPECT_EQ(text("OEBPS/1.html"), "first page");
    EXPECT_EQ(text("OEBPS/2.html"), "second page added after printing");
    EXPECT_EQ(text("OEBPS/3.html"), "third page a chapter below");
}

TEST_F(EpubPackage, TakenNamesGetTheNextNumber)
{
    // Both a.epub and a(1).epub are taken, so the wide overload must reach a(2).epub and leave
    // both files untouched.
    testutil::WriteFile(out.path() / "a.epub", "first");
    testutil::WriteFile(out.path() / "a(1).epub", "second");
    EPUB book(kTemplates);
    AddPage(book)->appendObject(Para({"x"}));
    EXPECT_EQ(utf8::FromWide(book.SaveToEPUB(Dir(), L"/a")), OutPath("a(2).epub"));
    EXPECT_EQ(testutil::ReadFile(out.path() / "a.epub"), "first");
    EXPECT_EQ(testutil::ReadFile(out.path() / "a(1).epub"), "second");
    EXPECT_TRUE(PassesEpubcheck(OutPath("a(2).epub")));
    // The narrow-string overload numbers names in square brackets, so it returns a[1].epub even
    // though a(1).epub exists.
    EXPECT_EQ(book.SaveToEPUB(std::string(out.path().string()), std::string("/a")), OutPath("a[1].epub"));
}

TEST_F(EpubPackage, FailuresGiveNoPathAndLeaveNothing)
{
    // A plain file stands in the output path for the "output folder is a file" case.
    testutil::WriteFile(out.path() / "plainfile", "x");
    struct Case {
        const char* what;
        std::wstring dir;
        std::wstring templates;
        bool picture;       // the page shows a picture that is missing
        // No page is added, so the book has no chapter to save.
        bool noChapters;
    } cases[] = {
        {"missing output folder", Dir() + L"/missing", kTemplates, false, false},
        {"output folder is a file", Dir() + L"/plainfile", kTemplates, false, false},
        {"missing templates", Dir(), Dir() + L"/none", false, false},
        {"missing picture", Dir(), kTemplates, true, false},
        {"no chapters", Dir(), kTemplates, false, true},
    };
    for (const Case& c : cases) {
        EPUB book(c.templates);
        if (!c.noChapters) {
            Section* s = AddPage(book);
            s->appendObject(Para({"x"}));
            if (c.picture)
                s->appendObject(Image(L"image/gone.jpg"));
        }
        // These are reset so that the next case starts at page "1" and does not link its first
        // page after a chapter of the book just destroyed.
        last = nullptr;
        pages = 0;
        // Each failure returns an empty path and leaves neither b.epub nor a package tree behind.
        EXPECT_EQ(book.SaveToEPUB(c.dir, L"/b"), L"") << c.what;
        EXPECT_FALSE(fs::exists(out.path() / "b.epub")) << c.what;
        ExpectNoPackageFolderLeft();
    }
}

TEST_F(EpubPackage, SourceNamesNeverReachTheWorkFolders)
{
    ASSERT_TRUE(epubtest::MakeJpeg(work.str() + "ImageFiles/7.jpg"));
    testutil::WriteFile(work.path() / "Files" / "keep.bin", "k");
    // The book names match the work folders' names, or are empty. Saving must not touch the
    // pictures in ImageFiles or the files kept in Files.
    for (const wchar_t* name : {L"/ImageFiles", L"/Files", L"/"}) {
        EPUB book(kTemplates);
        // This is the same reset as in the failure cases: each name starts a fresh book whose
        // first page is "1".
        last = nullptr;
        pages = 0;
        Section* s = AddPage(book);
        s->appendObject(Image(L"image/7.jpg"));
        const std::wstring result = book.SaveToEPUB(Dir(), name);
        ASSERT_FALSE(result.empty()) << utf8::FromWide(name);
        const std::vector<std::string> entries = Entries(utf8::FromWide(result));
        EXPECT_NE(std::find(entries.begin(), entries.end(), "OEBPS/image/7.jpg"), entries.end());
        if (std::wstring(name) == L"/Files") {
            EXPECT_TRUE(PassesEpubcheck(utf8::FromWide(result)));
        }
        EXPECT_TRUE(fs::exists(work.path() / "ImageFiles" / "7.jpg"));
        EXPECT_EQ(testutil::ReadFile(work.path() / "Files" / "keep.bin"), "k");
        ExpectNoPackageFolderLeft();
    }
}

// These steps are called one by one on their own paths, outside SaveToEPUB; each returns whether
// it wrote its file.
TEST_F(EpubPackage, DocumentStepsSavedOnTheirOwn)
{
    const std::string dir = out.str();
    EPUB book(kTemplates);
    auto info = std::make_unique<EPUBInfo>();
    info->title = "T";
    book.setEpubInfo(std::move(info));
    // One page, so the spine written below holds the single itemref item1.
    AddPage(book);

    ASSERT_TRUE(book.writeMimetype(dir + "mimetype"));
    EXPECT_EQ(testutil::ReadFile(out.path() / "mimetype"), "application/epub+zip");
    ASSERT_TRUE(book.writeEPUBContainer(utf8::ToWide(dir + "container.xml")));
    EXPECT_EQ(XPath(testutil::ReadFile(out.path() / "container.xml"),
                    "string(//*[local-name()='rootfile']/@full-path)"),
              "OEBPS/content.opf");

    // Metadata elements of the template take the record's texts, empty ones
    // included; a template whose manifest has no spine after it is refused.
    testutil::WriteFile(out.path() / "t.opf",
                        "<package><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                        "<dc:title>old</dc:title><dc:creator>old</dc:creator>"
                        "</metadata><manifest/><spine/></package>");
    auto& factory = XercesXMLFactory::getSingleton();
    // The record's title is "T" and its creator is left empty, so the template's "old" creator
    // becomes empty text rather than staying.
    ASSERT_TRUE(book.writeOPF(factory.DecodeDocumentFromFile(dir + "t.opf"), dir + "o.opf"));
    const std::string opf = testutil::ReadFile(out.path() / "o.opf");
    EXPECT_EQ(XPath(opf, "string(//*[local-name()='title'])"), "T");
    EXPECT_EQ(XPath(opf, "string(//*[local-name()='creator'])"), "");
    EXPECT_EQ(XPath(opf, "string(//*[local-name()='itemref']/@idref)"), "item1");
    testutil::WriteFile(out.path() / "bad.opf", "<package><metadata/><manifest/></package>");
    // A refused template writes no output file at all.
    EXPECT_FALSE(book.writeOPF(factory.DecodeDocumentFromFile(dir + "bad.opf"), dir + "b.opf"));
    EXPECT_FALSE(fs::exists(out.path() / "b.opf"));
    testutil::WriteFile(out.path() / "bad.ncx", "<ncx><head/><docTitle><text/></docTitle></ncx>");
    // An NCX template with only head and docTitle is refused as well.
    EXPECT_FALSE(book.writeNCX(factory.DecodeDocumentFromFile(dir + "bad.ncx"), dir + "b.ncx"));
}

TEST_F(EpubPackage, ChaptersLinkAndUnlink)
{
    EPUB book(kTemplates);
    Chapter* a = book.createNewChapter("1");
    Chapter* b = book.createNewChapter("2");
    Chapter* c = book.createNewChapter("3");
    // Ids count from 1 in creation order, whatever the chapter's name; the ncx id matches, so c is
    // 3.
    EXPECT_EQ(a->getId(), 1);
    EXPECT_EQ(c->getNcxId(), 3);
    book.insertChapter(nullptr, nullptr, a);
    // With a as the previous sibling, c goes right after a; inserting b after a then pushes c
    // behind b.
    book.insertChapter(nullptr, a, c);
    book.insertChapter(nullptr, a, b);   // a, b, c
    EXPECT_EQ(book.getFirstChapter(), a);
    EXPECT_EQ(a->getSibling(), b);
    EXPECT_EQ(b->getSibling(), c);
    // removeChapter unlinks b and clears its sibling link, so b can be inserted again.
    book.removeChapter(nullptr, a, b);   // a, c
    EXPECT_EQ(a->getSibling(), c);
    EXPECT_EQ(b->getSibling(), nullptr);
    // With a gone, c becomes the book's first chapter.
    book.deleteChapter(nullptr, nullptr, a);   // c
    EXPECT_EQ(book.getFirstChapter(), c);
    // A nested chapter: under c.
    book.insertChapter(c, nullptr, b);
    EXPECT_EQ(c->getFirstChild(), b);
    EXPECT_EQ(b->getParent(), c);
}

} // namespace
