// A merge whose middle item fails part way through its pages: the item
// leaves nothing in the merged file and ends failed, and the items before
// and after it are written whole, their pictures included, in every output
// type a merge writes.
// pdftotext reads the sources; antiword reads the .doc, and LibreOffice
// lays out the .docx for pdftotext.
#include "engine/layout/entry.h"

#include "engine/layout/tests/jobfixture.h"

#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;
using jobtest::Item;
using testutil::Quote;
using testutil::TempDir;

// The job's host. Its progress callback throws at the second page of the
// item `failing` (none when -1): the exception leaves the analysis of that
// item with its first page made and the others not. Records the states.
struct Host {
    int failing = -1;
    int pageReports = 0;
    std::vector<std::vector<int>> states;

    callback_funcs callbacks()
    {
        callback_funcs cb;
        cb.progress = [](void* ctx, int item, unsigned message, int value) {
            auto* h = static_cast<Host*>(ctx);
            if (message == WM_PROGRESS_STATE) {
                if (h->states.size() <= static_cast<std::size_t>(item))
                    h->states.resize(static_cast<std::size_t>(item) + 1);
                h->states[static_cast<std::size_t>(item)].push_back(value);
                return;
            }
            // Page reports run above 30; 100 ends the item.
            if (item == h->failing && value > 30 && value < 100 && ++h->pageReports == 2)
                throw std::runtime_error("page analysis failed");
        };
        cb.cancel = [](void*) { return false; };
        return cb;
    }
};

class MergeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sources = new TempDir;
        const fs::path dir = sources->path();
        ASSERT_TRUE(testutil::MakePdfFixtures(dir, "tagged3:first tagged3:second tagged2:third blank pictures"));
        // The first document has an empty page after its first page.
        int status = -1;
        testutil::Run("qpdf --empty --pages " + Quote((dir / "first.pdf").string()) + " 1 " +
                          Quote((dir / "blank.pdf").string()) + " " +
                          Quote((dir / "first.pdf").string()) + " 2-z -- " +
                          Quote((dir / "gapped.pdf").string()),
                      &status);
        ASSERT_EQ(status, 0);
    }
    static void TearDownTestSuite()
    {
        delete sources;
        sources = nullptr;
    }

    static fs::path Src(const std::string& name) { return sources->path() / (name + ".pdf"); }

    // Items converting the sources `names` to `type` into `dest`.
    static std::vector<Basedata_w> Items(int type, const std::vector<const char*>& names,
                                         const fs::path& dest)
    {
        std::vector<Basedata_w> items;
        for (const char* name : names) {
            items.push_back(Item(type, Src(name).string(), dest.string()));
            items.back().exePath = utf8::ToWide(TRANCEL_RESOURCES_DIR);
        }
        return items;
    }

    // The sources `names` merged into one output of `type` in `dest`, the
    // item `failing` (none when -1) failing at its second page; the items,
    // with their results.
    std::vector<Basedata_w> Merge(int type, const std::vector<const char*>& names,
                                  const fs::path& dest, int failing, Host& host)
    {
        std::vector<Basedata_w> items = Items(type, names, dest);
        host.failing = failing;
        std::wstring name = L"merged";
        mergeall(items, utf8::ToWide(tmp.str()), &host, host.callbacks(), name);
        return items;
    }

    // A file wordcoverage.py reads for the merged output: text, EPUB and
    // HTML as written, the Word documents as their readers print them.
    static fs::path Readable(const fs::path& result, int type, const fs::path& scratch)
    {
        int status = -1;
        if (type == 5) {
            const fs::path txt = scratch / "antiword.txt";
            testutil::Run("antiword " + Quote(result.string()) + " > " + Quote(txt.string()), &status);
            EXPECT_EQ(status, 0) << "antiword cannot read " << result;
            return txt;
        }
        if (type == 6) {
            // LibreOffice lays the document out (its text boxes too, which
            // its plain-text export leaves out) and pdftotext reads that.
            testutil::LibreOfficeRun(scratch / "profile",
                                     "--convert-to pdf --outdir " + Quote(scratch.string()) + " " +
                                         Quote(result.string()),
                                     300);
            const fs::path pdf = scratch / (result.stem().string() + ".pdf");
            EXPECT_TRUE(fs::exists(pdf)) << "LibreOffice cannot read " << result;
            const fs::path txt = scratch / "libreoffice.txt";
            testutil::Run("pdftotext -raw " + Quote(pdf.string()) + " " + Quote(txt.string()),
                          &status);
            return txt;
        }
        return result;
    }

    static TempDir* sources;
    TempDir tmp;
};

TempDir* MergeTest::sources = nullptr;

// One case an output type: text, EPUB, HTML, Word 97-2003, Word 2007.
class MergeEachType : public MergeTest, public ::testing::WithParamInterface<int> {};

TEST_P(MergeEachType, AnItemThatFailsPartWayLeavesNothingAndTheOthersAreWrittenWhole)
{
    const int type = GetParam();
    if (type == 5 || type == 6) {
        int status = -1;
        testutil::Run("command -v soffice antiword >/dev/null", &status);
        ASSERT_EQ(status, 0) << "soffice and antiword are the oracles of the Word documents";
    }

    // Without a failure the oracle finds every word of the three items;
    // with the second item failing at its second page, none of its words.
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "second item fails" : "no item fails");
        const TempDir dest;
        const TempDir scratch;
        Host host;
        std::vector<Basedata_w> items = Merge(type, {"gapped", "second", "third"}, dest.path(), fails ? 1 : -1, host);

        // Each item is started once and ends once.
        const std::vector<int> done{ITEM_STARTED, ITEM_DONE};
        const std::vector<int> failed{ITEM_STARTED, ITEM_FAILED};
        ASSERT_EQ(host.states.size(), 3u);
        EXPECT_EQ(host.states[0], done);
        EXPECT_EQ(host.states[1], fails ? failed : done);
        EXPECT_EQ(host.states[2], done);
        EXPECT_EQ(items[1].result.empty(), fails);
        ASSERT_FALSE(items[0].result.empty());
        EXPECT_EQ(items[2].result, items[0].result);

        const fs::path readable = Readable(utf8::Path(items[0].result), type, scratch.path());
        for (const char* source : {"gapped", "second", "third"}) {
            int found = -1, total = -1;
            std::string missing;
            ASSERT_TRUE(testutil::WordCoverage(Src(source), readable, found, total, missing)) << source;
            EXPECT_EQ(total, source == std::string("third") ? 60 : 90) << source;
            if (fails && source == std::string("second"))
                EXPECT_EQ(found, 0) << source << ": words of the failed item were written";
            else
                EXPECT_EQ(found, total) << source << " misses " << missing;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Types, MergeEachType, ::testing::Values(3, 1, 2, 5, 6),
                         [](const ::testing::TestParamInfo<int>& info) { return "type" + std::to_string(info.param); });

// The pictures a merged output refers to, each with whether the output
// holds it: HTML's <img> sources beside its pages, the EPUB's and the
// .docx's picture references inside the package.
std::vector<std::pair<std::string, bool>> PictureReferences(const fs::path& result, int type,
                                                            const fs::path& scratch)
{
    fs::path root = result;
    if (type != 2) {
        root = scratch / "unpacked";
        int status = -1;
        testutil::Run("unzip -q -o " + Quote(result.string()) + " -d " + Quote(root.string()), &status);
        EXPECT_EQ(status, 0) << "cannot unpack " << result;
    }
    // HTML pages name pictures relative to their folder, EPUB chapters too;
    // the .docx names its media in the main document's relationships.
    const std::regex reference(type == 6 ? R"re(Target="(media/[^"]+)")re" : R"re(<img[^>]* src="([^"]+)")re");
    std::vector<std::pair<std::string, bool>> found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string ext = entry.path().extension().string();
        const bool pages = type == 6 ? entry.path().filename() == "document.xml.rels"
                                     : ext == ".html" || ext == ".xhtml";
        if (!entry.is_regular_file() || !pages)
            continue;
        const std::string text = testutil::ReadFile(entry.path());
        const fs::path base = type == 6 ? entry.path().parent_path().parent_path() : entry.path().parent_path();
        for (std::sregex_iterator m(text.begin(), text.end(), reference), end; m != end; ++m) {
            const std::string name = (*m)[1].str();
            found.emplace_back(name, fs::exists(base / name));
        }
    }
    return found;
}

// The pictures of the items written whole are all in a merged output whose
// middle item failed part way, as they are in the merge of those items
// alone: the failure makes the book be walked again, which writes them
// anew into the work folders.
TEST_F(MergeTest, AFailingItemLeavesThePicturesOfTheOthers)
{
    for (int type : {1, 2, 6}) {
        SCOPED_TRACE("type " + std::to_string(type));
        std::size_t expected = 0;
        for (bool withFailing : {false, true}) {
            const TempDir dest;
            const TempDir scratch;
            Host host;
            const std::vector<Basedata_w> items =
                withFailing ? Merge(type, {"pictures", "second", "pictures"}, dest.path(), 1, host)
                            : Merge(type, {"pictures", "pictures"}, dest.path(), -1, host);
            ASSERT_FALSE(items[0].result.empty());
            const auto pictures = PictureReferences(utf8::Path(items[0].result), type, scratch.path());
            for (const auto& [picture, held] : pictures)
                EXPECT_TRUE(held) << picture << " is referred to but not written";
            if (!withFailing)
                expected = pictures.size();
            else
                EXPECT_EQ(pictures.size(), expected);
        }
        EXPECT_GE(expected, 4u) << "each pictures item shows at least two pictures";
    }
}

// A page with nothing on it is a page like any other: converted alone (its
// pages analysed as the writer walks them), the document is written past
// its empty second page in every type.
TEST_F(MergeTest, AnEmptyPageDoesNotEndTheWalk)
{
    for (int type : {3, 1, 2, 5, 6}) {
        SCOPED_TRACE("type " + std::to_string(type));
        const TempDir dest;
        const TempDir scratch;
        std::vector<Basedata_w> items = Items(type, {"gapped"}, dest.path());
        Host host;
        convert(items, utf8::ToWide(tmp.str()), &host, host.callbacks());
        ASSERT_EQ(host.states.size(), 1u);
        EXPECT_EQ(host.states[0], (std::vector<int>{ITEM_STARTED, ITEM_DONE}));
        ASSERT_FALSE(items[0].result.empty());
        const fs::path readable = Readable(utf8::Path(items[0].result), type, scratch.path());
        int found = -1, total = -1;
        std::string missing;
        ASSERT_TRUE(testutil::WordCoverage(Src("gapped"), readable, found, total, missing));
        EXPECT_EQ(total, 90);
        EXPECT_EQ(found, total) << "misses " << missing;
    }
}

} // namespace
