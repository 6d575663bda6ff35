// The page map: page tree shapes and page dictionaries written every way a
// file may write them, read against pdftotext; the reader of page node
// types on its own.
#include "test_support.h"

#include "parser/src/page_node.h"

#include <cstdio>
#include <cstring>

using namespace ptest;
using parser_detail::PageNode;
using parser_detail::ReadPageNode;

namespace {

std::string PageText(Parser& p, int page)
{
    std::string s;
    for (TextCollect* t : Walk(p, page).text)
        s += t->GetText() + " ";
    return s;
}

// The words of page `page` (from 1) as pdftotext reads them, one space apart.
std::string OracleText(const std::string& pdf, int page)
{
    const std::string n = std::to_string(page);
    return Shell("pdftotext -raw -f " + n + " -l " + n + " " + Q(pdf) + " - 2>/dev/null | tr -s ' \\n\\f' '   '");
}

std::string Words(const std::string& s)
{
    std::string out;
    for (char c : s) {
        if (c == ' ' && (out.empty() || out.back() == ' '))
            continue;
        out += c;
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

PageNode Read(const std::string& bytes, int num = 7, int gen = 0)
{
    return ReadPageNode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), num, gen);
}

} // namespace

// Every page of trees of several shapes (inner nodes at several depths,
// pages numbered against their order, a page replaced by an update, nodes
// in object streams, dictionaries the reader leaves to MuPDF) reads as
// pdftotext reads it, in a parser loaded from the file and in one opened
// alike from it.
TEST(PageTree, PagesReadInTheirOrderWhateverTheTreeLooksLike)
{
    for (const char* f : {"tree_nested.pdf", "tree_updated.pdf", "tree_objstm.pdf",
                          "tree_odd_dicts.pdf", "tree_long_dict.pdf", "tree_escaped_name.pdf"}) {
        SCOPED_TRACE(f);
        const std::string file = Fixture(f);
        Parser p;
        ASSERT_TRUE(p.Load(Wide(file), false, nullptr));
        Parser alike;
        ASSERT_TRUE(alike.LoadAlike(p));
        const int pages = p.GetPageCount();
        ASSERT_GE(pages, 3);
        EXPECT_EQ(alike.GetPageCount(), pages);
        for (int i = 0; i < pages; ++i) {
            SCOPED_TRACE(i);
            const std::string expected = Words(OracleText(file, i + 1));
            ASSERT_NE(expected.find("Page"), std::string::npos);
            EXPECT_EQ(Words(PageText(p, i)), expected);
            EXPECT_EQ(Words(PageText(alike, i)), expected);
        }
        EXPECT_EQ(Words(OracleText(file, pages + 1)), "");
    }
}

TEST(PageTree, NodeTypesAreReadOnlyFromPlainlyWrittenObjects)
{
    const std::string page = "/Type /Page /Parent 2 0 R /MediaBox [0 0 612 792.5] /Contents 8 0 R";
    const std::string longName(127, 'N');
    struct Case {
        const char* what;
        std::string bytes;
        PageNode type;
    };
    const Case cases[] = {
        {"page", "7 0 obj\n<< " + page + " >>\nendobj\n", PageNode::Page},
        {"inner node", "7 0 obj <</Type/Pages/Kids[3 0 R 4 0 R]/Count 2>> endobj\n", PageNode::Pages},
        {"type last, no spaces", "7 0 obj<</Parent 2 0 R/Type/Page>>endobj ", PageNode::Page},
        {"white space before the header", "\r\n 7 0 obj << " + page + " >> endobj\n", PageNode::Page},
        {"comments", "7 0 obj % /Type /Pages\n<< %x\n" + page + " % >>\n>> endobj\n", PageNode::Page},
        {"strings hold delimiters",
         "7 0 obj << /Type /Page /T (a >> (b) \\) /Type /Pages) /H <41 42\n43> >> endobj\n",
         PageNode::Page},
        {"nested dictionary with its own type",
         "7 0 obj << /Type /Page /P << /Type /Pages /A [1 0 R [2] << >>] >> >> endobj\n", PageNode::Page},
        {"values of every kind",
         "7 0 obj << /Type /Page /A true /B null /C -1.5 /D +.5 /E 3 /F [1 2 3 0 R 4] >> endobj\n",
         PageNode::Page},
        {"another type", "7 0 obj << /Type /Catalog >> endobj\n", PageNode::Unknown},
        {"no type", "7 0 obj << /Parent 2 0 R >> endobj\n", PageNode::Unknown},
        {"type twice", "7 0 obj << /Type /Pages /Type /Page >> endobj\n", PageNode::Unknown},
        {"type by reference", "7 0 obj << /Type 9 0 R >> endobj\n", PageNode::Unknown},
        {"escaped name", "7 0 obj << /Typ#65 /Page >> endobj\n", PageNode::Unknown},
        {"escaped value", "7 0 obj << /Type /Pag#65 >> endobj\n", PageNode::Unknown},
        {"another object number", "8 0 obj << " + page + " >> endobj\n", PageNode::Unknown},
        {"another generation", "7 1 obj << " + page + " >> endobj\n", PageNode::Unknown},
        {"no obj keyword", "7 0 << " + page + " >> endobj\n", PageNode::Unknown},
        {"a stream", "7 0 obj << " + page + " /Length 0 >> stream\n\nendstream endobj\n",
         PageNode::Unknown},
        {"cut before endobj", "7 0 obj << " + page + " >>\nendo", PageNode::Unknown},
        {"cut inside", "7 0 obj << /Type /Page /MediaBox [0 0", PageNode::Unknown},
        {"cut inside a string", "7 0 obj << /Type /Page /T (abc", PageNode::Unknown},
        {"R without two integers in an array", "7 0 obj << /Type /Page /K [1 R] >> endobj\n",
         PageNode::Unknown},
        {"two integers without R", "7 0 obj << /Type /Page /K 1 2 >> endobj\n", PageNode::Unknown},
        {"an integer before another value", "7 0 obj << /Type /Page /K 1 (x) >> endobj\n",
         PageNode::Unknown},
        {"unknown keyword", "7 0 obj << /Type /Page /K yes >> endobj\n", PageNode::Unknown},
        {"braces", "7 0 obj << /Type /Page /K { } >> endobj\n", PageNode::Unknown},
        {"broken number", "7 0 obj << /Type /Page /K 1.2.3 >> endobj\n", PageNode::Unknown},
        {"bad hex string", "7 0 obj << /Type /Page /K <4G> >> endobj\n", PageNode::Unknown},
        {"name MuPDF finds too long", "7 0 obj << /Type /Page /" + longName + " 1 >> endobj\n",
         PageNode::Unknown},
        {"array instead of dictionary", "7 0 obj [/Type /Page] endobj\n", PageNode::Unknown},
        {"nothing", "", PageNode::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Read(c.bytes), c.type);
        // The same bytes with nothing after them but what the reader needs
        // never read further.
        for (std::size_t cut = 0; cut < c.bytes.size(); ++cut) {
            std::vector<unsigned char> exact(c.bytes.begin(), c.bytes.begin() + static_cast<long>(cut));
            const PageNode t = ReadPageNode(exact.data(), exact.size(), 7, 0);
            EXPECT_TRUE(t == PageNode::Unknown || t == c.type) << "cut at " << cut;
        }
    }
    std::string deep = "7 0 obj << /Type /Page /A ";
    for (int i = 0; i < 40; ++i)
        deep += "[";
    for (int i = 0; i < 40; ++i)
        deep += "]";
    EXPECT_EQ(Read(deep + " >> endobj\n"), PageNode::Unknown) << "nesting beyond any real page";
}

// Pages written into the kids of the tree's root, not as objects of their
// own, are read with their sizes and text as poppler reads them once qpdf
// has made each page an object of its own (poppler refuses the file as it
// is): Letter for the page with no box anywhere.
TEST(PageTree, PagesWrittenIntoTheirParentsKidsHaveTheirSizes)
{
    const std::string file = Fixture("tree_direct_pages.pdf");
    Parser p;
    ASSERT_TRUE(p.Load(Wide(file), false, nullptr));
    ASSERT_EQ(p.GetPageCount(), 3);
    const std::string oracle = Shell("mktemp");
    const std::string copy = oracle.substr(0, oracle.find('\n'));
    int status = -1;
    Shell("qpdf --qdf " + Q(file) + " " + Q(copy) + " 2>/dev/null", &status);
    ASSERT_TRUE(status == 0 || status == 3) << status; // 3: written with warnings
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::string n = std::to_string(i + 1);
        const std::string expected =
            Words(Shell("pdfinfo -f " + n + " -l " + n + " " + Q(copy) + " | sed -n 's/^Page *" + n +
                        " size: *\\([0-9.]*\\) x \\([0-9.]*\\) pts.*/\\1 \\2/p' | tr -d '\\n'"));
        ASSERT_FALSE(expected.empty());
        double width = 0, height = 0;
        ASSERT_TRUE(p.GetPageWidth(width, i));
        ASSERT_TRUE(p.GetPageHeight(height, i));
        char size[64];
        std::snprintf(size, sizeof size, "%g %g", width, height);
        EXPECT_EQ(size, expected);
        const std::string text = Words(OracleText(copy, i + 1));
        EXPECT_EQ(text, "Page " + n);
        EXPECT_EQ(Words(PageText(p, i)), text);
    }
    std::remove(copy.c_str());
}
