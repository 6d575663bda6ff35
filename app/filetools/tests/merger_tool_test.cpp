// MergerTool end to end: page selections, the sheet layout checked with
// pdfinfo and pdftotext -bbox, merge sources (encrypted, damaged, pictures),
// output passwords checked with qpdf, progress and cancel, and the corpus.
#include "app/filetools/mergertool.h"
#include "engine/layout/utf8.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <set>
#include <sstream>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using testutil::Quote;

// ---- running a merge ---------------------------------------------------------

struct SourceSpec {
    std::string path;
    const char* selection = nullptr; // null: all pages
    const char* password = nullptr;
    int pageCount = 0;               // the caller's guess
};

struct Job {
    std::vector<SourceSpec> sources;
    int paper = 1; // A4
    int nup = 0;
    int dir = 0;
    int index = 0;
    std::string open, permission;
    bool allowEdit = false, allowCopy = false, allowPrint = false;
    int cancelAt = -1; // answer true to this cancel question (0 = the first)
};

struct Outcome {
    bool ok = false;
    std::vector<std::pair<int, int>> progress; // (index, percent)
    int cancelQuestions = 0;
    std::vector<int> skipped; // the sources' rows the merge could not read
    std::vector<std::string> problems; // what it says of each, in that order
};

Outcome RunMerge(const Job& job, const fs::path& out)
{
    struct Context {
        const Job* job;
        Outcome* outcome;
    };
    Outcome outcome;
    Context ctx{&job, &outcome};
    MergerTool tool;
    tool.SetCallBack(
        &ctx,
        [](void* c, int index, unsigned message, int value) {
            EXPECT_EQ(message, static_cast<unsigned>(WM_PROGRESS_PERCENT));
            static_cast<Context*>(c)->outcome->progress.emplace_back(index, value);
        },
        [](void* c) {
            auto* ctx = static_cast<Context*>(c);
            return ctx->outcome->cancelQuestions++ == ctx->job->cancelAt;
        });
    tool.SetOpenPwd(job.open.c_str());
    if (!job.open.empty() || !job.permission.empty())
        tool.SetPemissionPwd(job.permission.c_str(), job.allowEdit, job.allowCopy, job.allowPrint);
    tool.SetLayout(job.paper, job.nup, job.dir);
    tool.SetOutPDFPath(utf8::ToWide(out.string()).c_str());
    int row = 1;
    for (const SourceSpec& s : job.sources)
        tool.AppendMergeSrc(row++, utf8::ToWide(s.path).c_str(), s.pageCount, s.selection,
                            s.password);
    outcome.ok = tool.StartMerge(job.index);
    outcome.skipped = tool.SkippedSources();
    for (int row : outcome.skipped) {
        const filetools::SourceProblem problem = tool.ProblemOf(row);
        EXPECT_NE(problem.fault, filetools::SourceFault::None) << row;
        outcome.problems.push_back(problem.detail);
    }
    return outcome;
}

SourceSpec Src(const std::string& name, const char* selection = nullptr,
               const char* password = nullptr)
{
    return SourceSpec{fixtures::Path(name), selection, password, 0};
}

// ---- reading the output back with poppler and qpdf ---------------------------

struct Word {
    double x0, y0, x1, y1;
    std::string text;
};

// One output page as a viewer shows it: size after /Rotate, and its words
// with coordinates from the top-left corner.
struct Sheet {
    double width = 0, height = 0;
    int rotation = 0;
    std::vector<Word> words;
};

std::vector<Sheet> ReadSheets(const fs::path& file, const std::string& password = "")
{
    const std::string pw = password.empty() ? "" : " -upw " + Quote(password);
    std::vector<Sheet> sheets;
    const std::string info =
        testutil::Run("pdfinfo" + pw + " -f 1 -l 9999 " + Quote(file.string()) + " 2>/dev/null");
    static const std::regex size(R"(Page +(\d+) size: +([\d.]+) x ([\d.]+) pts)");
    static const std::regex rot(R"(Page +(\d+) rot: +(\d+))");
    for (std::sregex_iterator it(info.begin(), info.end(), size), end; it != end; ++it) {
        Sheet s;
        s.width = std::stod((*it)[2]);
        s.height = std::stod((*it)[3]);
        sheets.push_back(s);
    }
    for (std::sregex_iterator it(info.begin(), info.end(), rot), end; it != end; ++it) {
        const auto n = static_cast<std::size_t>(std::stoi((*it)[1]));
        if (n >= 1 && n <= sheets.size()) {
            Sheet& s = sheets[n - 1];
            s.rotation = std::stoi((*it)[2]);
            if (s.rotation % 180 == 90)
                std::swap(s.width, s.height);
        }
    }
    const std::string html =
        testutil::Run("pdftotext" + pw + " -bbox " + Quote(file.string()) + " - 2>/dev/null");
    static const std::regex word(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    std::size_t page = 0;
    std::size_t at = html.find("<page ");
    while (at != std::string::npos && page < sheets.size()) {
        const std::size_t next = html.find("<page ", at + 1);
        const std::string body = html.substr(at, next == std::string::npos ? std::string::npos : next - at);
        for (std::sregex_iterator it(body.begin(), body.end(), word), end; it != end; ++it)
            sheets[page].words.push_back({std::stod((*it)[1]), std::stod((*it)[2]),
                                          std::stod((*it)[3]), std::stod((*it)[4]), (*it)[5]});
        ++page;
        at = next;
    }
    return sheets;
}

// The word that follows "Page" and reads `label`, or null.
const Word* Label(const Sheet& sheet, int label)
{
    for (std::size_t i = 1; i < sheet.words.size(); ++i)
        if (sheet.words[i - 1].text == "Page" && sheet.words[i].text == std::to_string(label))
            return &sheet.words[i];
    return nullptr;
}

// A region of a sheet as fractions of its shown width and height, from the
// top-left corner.
struct Region {
    double left, top, right, bottom;
};

bool Inside(const Sheet& sheet, const Word& w, const Region& r)
{
    const double cx = (w.x0 + w.x1) / 2 / sheet.width, cy = (w.y0 + w.y1) / 2 / sheet.height;
    return cx > r.left && cx < r.right && cy > r.top && cy < r.bottom;
}

// qpdf finds no damage, poppler renders every page, and both count `pages`.
void ExpectSoundPdf(const fs::path& file, int pages, const std::string& password = "")
{
    int status = -1;
    const std::string pw = password.empty() ? "" : " --password=" + Quote(password);
    const std::string check =
        testutil::Run("qpdf" + pw + " --check " + Quote(file.string()) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
    EXPECT_EQ(fixtures::QpdfPages(file.string(), password), pages);
    testutil::TempDir render;
    const std::string upw = password.empty() ? "" : " -upw " + Quote(password);
    testutil::Run("pdftoppm" + upw + " -r 8 -png " + Quote(file.string()) + " " +
                  Quote((render.path() / "p").string()) + " 2>&1", &status);
    EXPECT_EQ(status, 0);
    int rendered = 0;
    for (const auto& e : fs::directory_iterator(render.path()))
        rendered += e.path().extension() == ".png";
    EXPECT_EQ(rendered, pages);
}

class Merger : public ::testing::Test {
protected:
    fs::path Out(const std::string& name = "out.pdf") const { return tmp_.path() / name; }
    testutil::TempDir tmp_;
};

// ---- page selection ----------------------------------------------------------

TEST(PageSelection, ParsesOddEvenRangesAndGarbage)
{
    struct Case {
        const char* sel;
        int count;
        std::vector<int> pages;
        bool ok;
    };
    const Case cases[] = {
        {"Odd", 5, {1, 3, 5}, true},
        {"Even", 5, {2, 4}, true},
        {"Odd", 0, {}, true},
        {"1-3,7", 10, {1, 2, 3, 7}, true},
        {"1-3,7,5-4", 6, {1, 2, 3}, false},
        {"2-9", 5, {2, 3, 4, 5}, true},
        {"-3", 5, {}, false},
        {"3-", 5, {}, false},
        {"3,1,3", 5, {3, 1, 3}, true},
        {" 2 , 4 ", 5, {2, 4}, true},
        {",,2,,", 5, {2}, true},
        {"0-2", 5, {1, 2}, true},
        {"0", 5, {}, true},
        {"abc", 5, {}, true},
        {"", 5, {}, true},
        {"99999999999999999999999", 5, {}, true},
        {"1-99999999999999999999999", 3, {1, 2, 3}, true},
        {"99999999999999999999999-2", 3, {}, false},
    };
    for (const Case& c : cases) {
        std::vector<int> out{42};
        EXPECT_EQ(MergerTool::GetSelectPage(c.sel, out, c.count), c.ok) << c.sel;
        EXPECT_EQ(out, c.pages) << c.sel;
    }
}

// ---- sheet layout --------------------------------------------------------------

// Five pages on every number of pages to a sheet, direction and paper size:
// the sheets' size and /Rotate from pdfinfo, each page's label in its cell
// from pdftotext -bbox.
TEST_F(Merger, LaysPagesOutOnSheets)
{
    const Region whole{0, 0, 1, 1}, left{0, 0, .5, 1}, right{.5, 0, 1, 1}, top{0, 0, 1, .5},
        bottom{0, .5, 1, 1}, tl{0, 0, .5, .5}, tr{.5, 0, 1, .5}, bl{0, .5, .5, 1}, br{.5, .5, 1, 1};
    struct Layout {
        int nup, dir;
        int rotation;
        std::vector<Region> cells; // in fill order, as shown
    };
    const Layout layouts[] = {
        {0, 0, 0, {whole}},           {0, 1, 0, {whole}},
        {0, 2, 270, {whole}},         {1, 0, 270, {left, right}},
        {1, 1, 0, {top, bottom}},     {1, 2, 270, {left, right}},
        {2, 0, 0, {tl, tr, bl, br}},  {2, 1, 0, {tl, tr, bl, br}},
        {2, 2, 270, {tl, bl, tr, br}},
    };
    struct Paper {
        int code;
        double width, height; // of the sheet before /Rotate
    };
    const Paper papers[] = {{1, 595, 842}, {3, 612, 790}, {100, 612, 792}};
    for (const Paper& paper : papers) {
        for (const Layout& l : layouts) {
            const std::string name = "p" + std::to_string(paper.code) + "n" +
                                     std::to_string(l.nup) + "d" + std::to_string(l.dir);
            SCOPED_TRACE(name);
            Job job;
            job.sources = {Src("five.pdf")};
            job.paper = paper.code;
            job.nup = l.nup;
            job.dir = l.dir;
            ASSERT_TRUE(RunMerge(job, Out(name + ".pdf")).ok);
            const auto sheets = ReadSheets(Out(name + ".pdf"));
            const std::size_t perSheet = l.cells.size();
            ASSERT_EQ(sheets.size(), (5 + perSheet - 1) / perSheet);
            for (std::size_t k = 0; k < 5; ++k) {
                const Sheet& s = sheets[k / perSheet];
                EXPECT_EQ(s.rotation, l.rotation);
                const bool turned = l.rotation % 180 != 0;
                EXPECT_NEAR(s.width, turned ? paper.height : paper.width, 0.5);
                EXPECT_NEAR(s.height, turned ? paper.width : paper.height, 0.5);
                const Word* w = Label(s, static_cast<int>(k) + 1);
                ASSERT_NE(w, nullptr) << "page " << k + 1;
                EXPECT_TRUE(Inside(s, *w, l.cells[k % perSheet])) << "page " << k + 1;
            }
            ExpectSoundPdf(Out(name + ".pdf"), static_cast<int>(sheets.size()));
        }
    }
}

// A page whose box starts at 200, 300 lands in its cell like any other: its
// label sits where it sits on a page at 0, 0.
TEST_F(Merger, OffsetBoxFillsItsCell)
{
    for (const char* name : {"offset_box.pdf", "five.pdf"}) {
        Job job;
        job.sources = {Src(name)};
        job.nup = 2;
        ASSERT_TRUE(RunMerge(job, Out(name)).ok);
    }
    const auto offset = ReadSheets(Out("offset_box.pdf"));
    const auto plain = ReadSheets(Out("five.pdf"));
    ASSERT_EQ(offset.size(), 1u);
    for (int label : {1, 2}) {
        const Word* a = Label(offset[0], label);
        const Word* b = Label(plain[0], label);
        ASSERT_TRUE(a && b);
        EXPECT_NEAR(a->x0, b->x0, 1.0) << label;
        EXPECT_NEAR(a->y0, b->y0, 1.0) << label;
    }
    ExpectSoundPdf(Out("offset_box.pdf"), 1);
}

// Pages with annotations are placed like any other: no page appears twice
// and the page count holds.
TEST_F(Merger, AnnotatedPagesAreNotDuplicated)
{
    Job job;
    job.sources = {Src("annotated.pdf")};
    job.nup = 1;
    ASSERT_TRUE(RunMerge(job, Out()).ok);
    ExpectSoundPdf(Out(), 2);
    const auto sheets = ReadSheets(Out());
    int labels = 0;
    for (const Sheet& s : sheets)
        for (int k = 1; k <= 3; ++k)
            labels += Label(s, k) != nullptr;
    EXPECT_EQ(labels, 3);

    // A real file with link annotations on its four pages.
    for (const auto& file : fixtures::Corpus()) {
        if (file.filename().string().rfind("006-", 0) != 0)
            continue;
        Job real;
        real.sources = {SourceSpec{file.string()}};
        real.nup = 1;
        ASSERT_TRUE(RunMerge(real, Out("links.pdf")).ok);
        ExpectSoundPdf(Out("links.pdf"), 2);
    }
}

// A deferred sheet size follows the page that opens each sheet: landscape
// for a landscape page, swapped for a page with /Rotate 90.
TEST_F(Merger, DeferredSheetsTakeTheOpeningPageSize)
{
    Job job;
    job.sources = {Src("landscape.pdf", "1"), Src("rotated90.pdf", "1"), Src("five.pdf", "1")};
    job.paper = 100;
    ASSERT_TRUE(RunMerge(job, Out()).ok);
    const auto sheets = ReadSheets(Out());
    ASSERT_EQ(sheets.size(), 3u);
    EXPECT_NEAR(sheets[0].width, 792, 0.5);
    EXPECT_NEAR(sheets[1].width, 792, 0.5);
    EXPECT_NEAR(sheets[2].width, 612, 0.5);
    ExpectSoundPdf(Out(), 3);
}

// The direction of every text line of a file as MuPDF reads it from the
// pages as shown: "1 0" left to right, "-1 0" upside down.
std::vector<std::string> LineDirections(const fs::path& file)
{
    int status = -1;
    const std::string stext =
        testutil::Run("mutool draw -F stext -o - " + Quote(file.string()) + " 2>/dev/null", &status);
    EXPECT_EQ(status, 0) << file;
    static const std::regex dir(R"re(<line [^>]*dir="([^"]*)")re");
    std::vector<std::string> found;
    for (std::sregex_iterator it(stext.begin(), stext.end(), dir), end; it != end; ++it)
        found.push_back((*it)[1]);
    return found;
}

// A portrait page of upright content with /Rotate 90 or 270 is shown
// sideways; forced onto a portrait sheet it is turned back, so its text
// reads upright, never upside down.
TEST_F(Merger, TurnsSidewaysPagesBackOntoPortraitSheets)
{
    for (const char* name : {"rotated90.pdf", "rotated270.pdf"}) {
        SCOPED_TRACE(name);
        Job job;
        job.sources = {Src(name)};
        job.paper = 1; // A4
        ASSERT_TRUE(RunMerge(job, Out(name)).ok);
        ExpectSoundPdf(Out(name), 2);
        // Each page shows its label and nothing else.
        EXPECT_EQ(LineDirections(Out(name)), std::vector<std::string>(2, "1 0"));
    }
}

// The box a page is laid out by is its crop box within its media box: a crop
// box reaching far outside the media box or lying wholly outside it takes
// the media box's size, a small crop box its own.
TEST_F(Merger, LaysOutTheBoxAViewerShows)
{
    Job job;
    job.sources = {Src("crop_boxes.pdf")};
    job.paper = 100; // each sheet the size of its page
    ASSERT_TRUE(RunMerge(job, Out()).ok);
    ExpectSoundPdf(Out(), 3);
    const auto sheets = ReadSheets(Out());
    ASSERT_EQ(sheets.size(), 3u);
    const double sizes[3][2] = {{142, 51}, {612, 792}, {612, 792}};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(sheets[k].width, sizes[k][0], 0.5) << k;
        EXPECT_NEAR(sheets[k].height, sizes[k][1], 0.5) << k;
        EXPECT_NE(Label(sheets[k], static_cast<int>(k) + 1), nullptr) << k;
    }
}

// Pages with every /Rotate on portrait, landscape and square boxes, each
// upright in a viewer: on every layout no line comes out upside down, and one
// to a sheet at the pages' own size every line reads left to right.
TEST_F(Merger, PlacesRotatedPagesAsAViewerShowsThem)
{
    ASSERT_EQ(LineDirections(fixtures::Path("rotations.pdf")),
              std::vector<std::string>(24, "1 0"));
    for (int paper : {100, 1, 6}) {
        for (int nup : {0, 1, 2}) {
            for (int dir : {0, 1, 2}) {
                const std::string name = "r" + std::to_string(paper) + "n" + std::to_string(nup) +
                                         "d" + std::to_string(dir) + ".pdf";
                SCOPED_TRACE(name);
                Job job;
                job.sources = {Src("rotations.pdf")};
                job.paper = paper;
                job.nup = nup;
                job.dir = dir;
                ASSERT_TRUE(RunMerge(job, Out(name)).ok);
                const auto dirs = LineDirections(Out(name));
                EXPECT_EQ(dirs.size(), 24u);
                for (const std::string& d : dirs)
                    EXPECT_NE(d, "-1 0");
                if (paper == 100 && nup == 0 && dir != 2) {
                    EXPECT_EQ(dirs, std::vector<std::string>(24, "1 0"));
                }
            }
        }
    }
}

// ---- annotations, links and form fields ----------------------------------------

// One line of annotations.py (see there): the fact, and for a link, an
// annotation or a widget its bounds as shown (x0 y0 x1 y1).
struct AnnotationFact {
    std::string text;
    std::vector<double> bounds;
};

// With `mustRead` false, a file the readers cannot read gives no facts and
// no failure.
std::vector<AnnotationFact> AnnotationFacts(const fs::path& file, bool mustRead = true)
{
    int status = -1;
    const std::string out = testutil::Run("/usr/bin/python3 " TRANCEL_SOURCE_DIR
                                          "/app/filetools/tests/annotations.py " +
                                              Quote(file.string()) + " 2>&1",
                                          &status);
    std::vector<AnnotationFact> facts;
    if (status != 0 && !mustRead)
        return facts;
    EXPECT_EQ(status, 0) << file << out;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        AnnotationFact f;
        std::size_t end = w.size();
        if (w.size() >= 6 && (w[1] == "link" || w[1] == "annot" || w[1] == "widget")) {
            end -= 4;
            for (std::size_t i = end; i < w.size(); ++i)
                f.bounds.push_back(std::stod(w[i]));
        }
        for (std::size_t i = 0; i < end; ++i)
            f.text += (i ? " " : "") + w[i];
        facts.push_back(f);
    }
    return facts;
}

// The facts of a merge of the linked fixture: a link as "SHEET WORD ->
// TARGET", WORD the text under the link (poppler), a widget as "SHEET
// widget WORD", WORD the text its appearance shows inside it; other facts
// as annotations.py gives them. Sorted.
std::vector<std::string> LinkedFacts(const fs::path& file)
{
    const auto sheets = ReadSheets(file);
    std::vector<std::string> found;
    for (const AnnotationFact& f : AnnotationFacts(file)) {
        if (f.bounds.empty()) {
            found.push_back(f.text);
            continue;
        }
        const std::size_t space = f.text.find(' ');
        const int sheet = std::stoi(f.text.substr(0, space));
        std::string under;
        if (sheet >= 1 && static_cast<std::size_t>(sheet) <= sheets.size()) {
            for (const Word& w : sheets[static_cast<std::size_t>(sheet) - 1].words) {
                const double cx = (w.x0 + w.x1) / 2, cy = (w.y0 + w.y1) / 2;
                if (cx > f.bounds[0] && cx < f.bounds[2] && cy > f.bounds[1] && cy < f.bounds[3] &&
                    w.text != "Page" && (w.text.size() > 1 || !std::isdigit(static_cast<unsigned char>(w.text[0]))))
                    under += (under.empty() ? "" : "+") + w.text;
            }
        }
        const std::string kind = f.text.substr(space + 1);
        if (kind.rfind("link ", 0) == 0)
            found.push_back(std::to_string(sheet) + " " + under + " -> " + kind.substr(5));
        else if (kind.rfind("widget ", 0) == 0)
            found.push_back(std::to_string(sheet) + " widget " + under);
        else
            found.push_back(f.text);
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The linked fixture's links, note with popup and form fields, merged with
// pages left out, reordered, two and four to a sheet and twice: each link
// stays over its text and leads to the sheet of its page (a link to a page
// left out is gone), the note keeps its popup, each widget shows its value
// inside it, upright, and the fields keep their names and values (a second
// placement's under a name of its own).
TEST_F(Merger, KeepsAnnotationsLinksAndFormFields)
{
    const std::string web = "Website -> https://example.org/";
    struct Case {
        std::vector<SourceSpec> sources;
        int paper, nup;
        std::vector<std::string> facts;
    };
    const std::vector<std::string> whole = {
        "1 Third -> page 3", "1 Second -> page 2", "1 " + web, "2 Back -> page 1", "2 annot Text",
        "2 popup", "3 widget Filled", "3 widget Paris", "field person.name 3 Filled", "field city 3 Paris"};
    std::vector<std::string> twice = whole;
    for (const char* f : {"4 Third -> page 3", "4 Second -> page 2", "4 Website -> https://example.org/",
                                 "5 Back -> page 1", "5 annot Text", "5 popup", "6 widget Filled",
                                 "6 widget Paris", "field person+1.name 6 Filled", "field city+1 6 Paris"})
        twice.push_back(f);
    const Case cases[] = {
        {{Src("linked.pdf")}, 100, 0, whole},
        {{Src("linked.pdf", "1-2")}, 100, 0,
         {"1 Second -> page 2", "1 " + web, "2 Back -> page 1", "2 annot Text", "2 popup"}},
        {{Src("linked.pdf", "3,1")}, 100, 0,
         {"2 Third -> page 1", "2 " + web, "1 widget Filled", "1 widget Paris",
          "field person.name 1 Filled", "field city 1 Paris"}},
        {{Src("linked.pdf")}, 1, 1,
         {"1 Third -> page 2", "1 Second -> page 1", "1 " + web, "1 Back -> page 1", "1 annot Text",
          "1 popup", "2 widget Filled", "2 widget Paris", "field person.name 2 Filled", "field city 2 Paris"}},
        {{Src("linked.pdf")}, 1, 2,
         {"1 Third -> page 1", "1 Second -> page 1", "1 " + web, "1 Back -> page 1", "1 annot Text",
          "1 popup", "1 widget Filled", "1 widget Paris", "field person.name 1 Filled", "field city 1 Paris"}},
        {{Src("linked.pdf"), Src("linked.pdf")}, 100, 0, twice},
    };
    int n = 0;
    for (const Case& c : cases) {
        const fs::path out = Out("case" + std::to_string(n++) + ".pdf");
        SCOPED_TRACE(out.filename().string());
        Job job;
        job.sources = c.sources;
        job.paper = c.paper;
        job.nup = c.nup;
        ASSERT_TRUE(RunMerge(job, out).ok);
        ExpectSoundPdf(out, static_cast<int>(ReadSheets(out).size()));
        std::vector<std::string> expected = c.facts;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(LinkedFacts(out), expected);
        for (const std::string& d : LineDirections(out))
            EXPECT_EQ(d, "1 0");
    }
}

// Real files with links (named destinations too), notes, highlights and
// form fields, merged one to a sheet at their own size: MuPDF and qpdf find
// the same annotations, links, widgets and fields as in the source, and
// poppler draws the pages that carry them as the source's. One case a
// corpus file.
class MergerCorpusAnnotations : public Merger, public ::testing::WithParamInterface<fs::path> {};

TEST_P(MergerCorpusAnnotations, StayAsTheSourceShowsThem)
{
    const fs::path file = GetParam();
    if (file.empty())
        GTEST_SKIP() << "no corpus";
    auto rounded = [](const std::vector<AnnotationFact>& facts, int pageShift) {
        std::vector<std::string> out;
        for (const AnnotationFact& f : facts) {
            std::string text = f.text;
            if (pageShift && !text.empty() && std::isdigit(static_cast<unsigned char>(text[0]))) {
                const std::size_t space = text.find(' ');
                text = std::to_string(std::stoi(text.substr(0, space)) + pageShift) + text.substr(space);
            }
            for (double v : f.bounds)
                text += " " + std::to_string(static_cast<long>(std::lround(v)));
            out.push_back(text);
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    auto gray = [](const fs::path& file, int page) {
        const std::string p = std::to_string(page);
        return testutil::Run("pdftoppm -r 36 -gray -f " + p + " -l " + p + " " + Quote(file.string()));
    };
    const auto source = AnnotationFacts(file, false);
    if (source.empty() || fixtures::QpdfPages(file.string()) <= 0)
        return;
    Job job;
    job.sources = {SourceSpec{file.string()}};
    job.paper = 100;
    const fs::path out = Out(file.filename().string());
    ASSERT_TRUE(RunMerge(job, out).ok);
    EXPECT_EQ(rounded(AnnotationFacts(out), 0), rounded(source, 0));
    std::set<int> pages;
    for (const AnnotationFact& f : source)
        if (!f.bounds.empty() && pages.size() < 4)
            pages.insert(std::stoi(f.text));
    for (int page : pages) {
        const std::string a = gray(file, page), b = gray(out, page);
        ASSERT_EQ(a.size(), b.size()) << "page " << page;
        double diff = 0;
        for (std::size_t i = 0; i < a.size(); ++i)
            diff += std::abs(static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]));
        EXPECT_LT(diff / static_cast<double>(a.size()), 1.0) << "page " << page;
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, MergerCorpusAnnotations, ::testing::ValuesIn(testutil::CorpusCases()),
                         testutil::CorpusCaseName);

// The annotated files of the corpus all merged into one file keep every
// annotation, link, widget and field.
TEST_F(Merger, CorpusAnnotationsAllMergedKeepEveryOne)
{
    if (fixtures::Corpus().empty())
        GTEST_SKIP() << "no corpus";
    std::vector<SourceSpec> annotated;
    std::size_t facts = 0;
    for (const auto& file : fixtures::Corpus()) {
        const auto source = AnnotationFacts(file, false);
        if (source.empty() || fixtures::QpdfPages(file.string()) <= 0)
            continue;
        annotated.push_back(SourceSpec{file.string()});
        facts += source.size();
    }
    EXPECT_GE(annotated.size(), 5u);
    Job all;
    all.sources = annotated;
    all.paper = 100;
    ASSERT_TRUE(RunMerge(all, Out("all.pdf")).ok);
    ExpectSoundPdf(Out("all.pdf"), static_cast<int>(ReadSheets(Out("all.pdf")).size()));
    EXPECT_EQ(AnnotationFacts(Out("all.pdf")).size(), facts);
}

// ---- sources -------------------------------------------------------------------

// Every revision of the standard security handler, opened with the user or
// the owner password, gives all its pages.
TEST_F(Merger, EncryptedSourcesGiveAllTheirPages)
{
    Job job;
    job.sources = {Src("classic.pdf"),           Src("enc_r2.pdf", nullptr, "user"),
                   Src("enc_r3.pdf", nullptr, "owner"), Src("enc_r4.pdf", nullptr, "user"),
                   Src("enc_r5.pdf", nullptr, "user"),  Src("enc_r6.pdf", nullptr, "owner")};
    ASSERT_TRUE(RunMerge(job, Out()).ok);
    ExpectSoundPdf(Out(), 18);
    const auto sheets = ReadSheets(Out());
    ASSERT_EQ(sheets.size(), 18u);
    for (std::size_t i = 0; i < sheets.size(); ++i)
        EXPECT_NE(Label(sheets[i], static_cast<int>(i % 3) + 1), nullptr) << i;
}

// Wrong password, not a PDF, damaged, missing: skipped, the rest merged.
TEST_F(Merger, SkipsSourcesThatCannotBeReadAndMergesTheRest)
{
    testutil::WriteFile(tmp_.path() / "notes.pdf", "not a PDF at all\n");
    const std::string classic = testutil::ReadFile(fixtures::Path("classic.pdf"));
    testutil::WriteFile(tmp_.path() / "cut.pdf", classic.substr(0, classic.size() / 2));
    Job job;
    job.sources = {Src("enc_r4.pdf", nullptr, "wrong"), SourceSpec{(tmp_.path() / "notes.pdf").string()},
                   Src("five.pdf", "2-3"), SourceSpec{(tmp_.path() / "cut.pdf").string()},
                   Src("missing.pdf"), Src("enc_r6.pdf"), Src("classic.pdf", "3")};
    const Outcome outcome = RunMerge(job, Out());
    ASSERT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.skipped, (std::vector<int>{1, 2, 4, 5, 6}));
    // Each is named with what could not be read.
    const std::vector<std::string> said = {"enc_r4.pdf: the password does not open it",
                                           "notes.pdf: damaged, it cannot be read",
                                           "cut.pdf: damaged, it cannot be read",
                                           "missing.pdf: the file cannot be read", "enc_r6.pdf: it needs a password"};
    ASSERT_EQ(outcome.problems.size(), said.size());
    for (std::size_t i = 0; i < said.size(); ++i)
        EXPECT_NE(outcome.problems[i].find(said[i]), std::string::npos) << outcome.problems[i];
    ExpectSoundPdf(Out(), 3);
    const auto sheets = ReadSheets(Out());
    ASSERT_EQ(sheets.size(), 3u);
    EXPECT_NE(Label(sheets[0], 2), nullptr);
    EXPECT_NE(Label(sheets[1], 3), nullptr);
    EXPECT_NE(Label(sheets[2], 3), nullptr);
}

// Every "(Page N)" text-showing operator of a file's streams, decoded by qpdf.
std::vector<std::string> ShownLabels(const fs::path& file)
{
    const fs::path plain = file.string() + ".qdf";
    int status = -1;
    testutil::Run("qpdf --qdf --object-streams=disable " + Quote(file.string()) + " " +
                      Quote(plain.string()) + " 2>&1",
                  &status);
    EXPECT_TRUE(status == 0 || status == 3) << file;
    const std::string text = testutil::ReadFile(plain);
    static const std::regex label(R"(\(Page \d+\))");
    std::vector<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), label), end; it != end; ++it)
        found.push_back(it->str());
    return found;
}

// Pages left out are not in the file, not even unreachable: page 1 of a
// long book carries only page 1's content and is about as small as qpdf
// makes it; the whole book stores each page's content once.
TEST_F(Merger, WritesOnlyWhatThePlacedPagesUse)
{
    struct Case {
        const char* selection;
        std::vector<std::string> labels;
        const char* qpdfPages;
    };
    std::vector<std::string> all;
    for (int k = 1; k <= 40; ++k)
        all.push_back("(Page " + std::to_string(k) + ")");
    const Case cases[] = {
        {"1", {"(Page 1)"}, "1"},
        {"7,3", {"(Page 7)", "(Page 3)"}, "7,3"},
        {nullptr, all, "1-z"},
    };
    for (const Case& c : cases) {
        Job job;
        job.sources = {Src("book.pdf", c.selection)};
        ASSERT_TRUE(RunMerge(job, Out()).ok);
        ExpectSoundPdf(Out(), static_cast<int>(c.labels.size()));
        EXPECT_EQ(ShownLabels(Out()), c.labels) << c.qpdfPages;
        const fs::path reference = Out("qpdf.pdf");
        testutil::Run("qpdf --empty --pages " + Quote(fixtures::Path("book.pdf")) + " " +
                      c.qpdfPages + " -- " + Quote(reference.string()));
        ASSERT_GT(fs::file_size(reference), 0u);
        EXPECT_LE(static_cast<double>(fs::file_size(Out())), 1.2 * fs::file_size(reference))
            << c.qpdfPages;
    }
}

// Page trees that lie are read as they really are: a /Count far above the
// one page there is, one page named 5,000 times in /Kids (5,000 pages whose
// content is stored once), a node among its own kids.
TEST_F(Merger, ReadsThePageTreeTheFileHolds)
{
    struct Case {
        const char* file;
        int pages;
        std::uintmax_t maxSize;
    };
    const Case cases[] = {
        {"count_lie.pdf", 1, 4000},
        {"repeated_kids.pdf", 5000, 5000 * 400},
        {"kids_loop.pdf", 2, 4000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MergerTool::GetPdfInfo(utf8::ToWide(fixtures::Path(c.file)).c_str()), c.pages)
            << c.file;
        Job job;
        job.sources = {Src(c.file)};
        ASSERT_TRUE(RunMerge(job, Out()).ok) << c.file;
        int status = -1;
        const std::string check =
            testutil::Run("qpdf --check " + Quote(Out().string()) + " 2>&1", &status);
        EXPECT_EQ(status, 0) << c.file << check;
        EXPECT_EQ(fixtures::QpdfPages(Out().string()), c.pages) << c.file;
        EXPECT_LE(fs::file_size(Out()), c.maxSize) << c.file;
    }
    const auto sheets = ReadSheets(Out());
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_NE(Label(sheets[0], 1), nullptr);
    EXPECT_NE(Label(sheets[1], 2), nullptr);
}

// A page whose content holds a part that cannot be decoded keeps its other
// parts, as viewers show it; page-tree entries that are no pages are left
// out, and the source is reported with how many.
TEST_F(Merger, SkipsPagesThatCannotBeRead)
{
    Job job;
    job.sources = {Src("broken_stream.pdf"), Src("five.pdf", "5")};
    const Outcome outcome = RunMerge(job, Out());
    ASSERT_TRUE(outcome.ok);
    ASSERT_EQ(outcome.skipped, std::vector<int>{1});
    EXPECT_NE(outcome.problems[0].find(fixtures::Path("broken_stream.pdf") + ": page-tree entries that are no readable page: 2"),
              std::string::npos)
        << outcome.problems[0];
    ExpectSoundPdf(Out(), 4);
    const auto sheets = ReadSheets(Out());
    ASSERT_EQ(sheets.size(), 4u);
    for (int k = 1; k <= 3; ++k)
        EXPECT_NE(Label(sheets[static_cast<std::size_t>(k - 1)], k), nullptr) << k;
    EXPECT_NE(Label(sheets[3], 5), nullptr);
}

// A hybrid file (a classic table whose trailer's /XRefStm adds an object kept
// in an object stream: page 1's resources): page 1 keeps its font, so that
// poppler reads its label, and each object is written once.
TEST_F(Merger, ReadsHybridCrossReferences)
{
    Job job;
    job.sources = {Src("hybrid.pdf"), Src("hybrid.pdf", "1")};
    job.nup = 1;
    ASSERT_TRUE(RunMerge(job, Out()).ok);
    ExpectSoundPdf(Out(), 2);
    const auto sheets = ReadSheets(Out());
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_NE(Label(sheets[0], 1), nullptr);
    EXPECT_NE(Label(sheets[0], 2), nullptr);
    EXPECT_NE(Label(sheets[1], 1), nullptr);
    const std::string text = testutil::ReadFile(Out());
    static const std::regex header(R"(\n(\d+) 0 obj)");
    std::set<std::string> numbers;
    for (std::sregex_iterator it(text.begin(), text.end(), header), end; it != end; ++it)
        EXPECT_TRUE(numbers.insert((*it)[1]).second) << "object " << (*it)[1] << " written twice";
}

// Damaged files that qpdf repairs merge whole, as qpdf reads them: a table
// of 19-byte entries, offsets that miss their objects, no table at all, a
// /Prev that names its own table, and streams whose /Length is too long,
// too short or names no object. Every page shows its own label.
TEST_F(Merger, ReadsDamagedFilesAsQpdfDoes)
{
    for (const char* name : {"xref_short_entries.pdf", "xref_shifted.pdf", "xref_missing.pdf", "prev_loop.pdf",
                             "wrong_lengths.pdf"}) {
        SCOPED_TRACE(name);
        const int pages = fixtures::QpdfPages(fixtures::Path(name));
        ASSERT_EQ(pages, 3);
        Job job;
        job.sources = {Src(name)};
        const fs::path out = Out(name);
        const Outcome outcome = RunMerge(job, out);
        ASSERT_TRUE(outcome.ok);
        EXPECT_TRUE(outcome.skipped.empty());
        ExpectSoundPdf(out, pages);
        const auto sheets = ReadSheets(out);
        ASSERT_EQ(sheets.size(), 3u);
        for (int k = 1; k <= 3; ++k)
            EXPECT_NE(Label(sheets[static_cast<std::size_t>(k - 1)], k), nullptr) << k;
    }
}

// An object that cannot be parsed is null, as qpdf reads it: the page whose
// content it was stays, empty, and the others keep theirs.
TEST_F(Merger, ReadsAnObjectThatCannotBeParsedAsNull)
{
    ASSERT_EQ(fixtures::QpdfPages(fixtures::Path("broken_object.pdf")), 3);
    Job job;
    job.sources = {Src("broken_object.pdf")};
    const Outcome outcome = RunMerge(job, Out());
    ASSERT_TRUE(outcome.ok);
    EXPECT_TRUE(outcome.skipped.empty());
    ExpectSoundPdf(Out(), 3);
    const auto sheets = ReadSheets(Out());
    ASSERT_EQ(sheets.size(), 3u);
    EXPECT_NE(Label(sheets[0], 1), nullptr);
    EXPECT_TRUE(sheets[1].words.empty());
    EXPECT_NE(Label(sheets[2], 3), nullptr);
}

// A FIFO named as a PDF or a picture is not a file to read: it is skipped at
// once instead of waiting for a writer that never comes.
TEST_F(Merger, SkipsFifosWithoutWaiting)
{
    for (const char* name : {"pipe.pdf", "pipe.png"})
        ASSERT_EQ(::mkfifo((tmp_.path() / name).c_str(), 0600), 0) << name;
    Job job;
    job.sources = {SourceSpec{(tmp_.path() / "pipe.pdf").string()}, Src("five.pdf", "2"),
                   SourceSpec{(tmp_.path() / "pipe.png").string()}};
    const Outcome outcome = RunMerge(job, Out());
    ASSERT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.skipped, (std::vector<int>{1, 3}));
    ExpectSoundPdf(Out(), 1);
}

// "All pages" takes the loaded document's page count, whatever the caller
// guessed; a file listed twice is loaded once and placed twice.
TEST_F(Merger, AllPagesComesFromTheLoadedDocument)
{
    Job job;
    job.sources = {Src("five.pdf"), Src("five.pdf", "Even")};
    job.sources[0].pageCount = 1;
    job.sources[1].pageCount = -1;
    ASSERT_TRUE(RunMerge(job, Out()).ok);
    ExpectSoundPdf(Out(), 7);
    Job once;
    once.sources = {Src("five.pdf")};
    ASSERT_TRUE(RunMerge(once, Out("once.pdf")).ok);
    // The second listing adds its forms, not a second copy of the source.
    EXPECT_LT(fs::file_size(Out()), fs::file_size(Out("once.pdf")) * 2);
}

TEST_F(Merger, EmptySelectionsAndUnreadableSourcesWriteNothing)
{
    const std::vector<std::vector<SourceSpec>> jobs = {
        {Src("five.pdf", "9-12")},
        {Src("five.pdf", "")},
        {Src("five.pdf", "5-1")},
        {Src("missing.pdf"), Src("enc_r4.pdf"), Src("notpicture.png"), Src("photo.gif")},
        {},
    };
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        Job job;
        job.sources = jobs[i];
        const Outcome o = RunMerge(job, Out());
        EXPECT_FALSE(o.ok) << i;
        EXPECT_FALSE(fs::exists(Out())) << i;
        for (std::size_t k = 1; k < o.progress.size(); ++k)
            EXPECT_GE(o.progress[k].second, o.progress[k - 1].second) << i;
    }
}

// JPEG (any case of the name, ".jpeg" too), PNG, TIFF and BMP pictures
// become pages; a damaged JPEG or TIFF, a GIF and text named .png are
// skipped.
TEST_F(Merger, PicturesBecomePages)
{
    Job job;
    job.sources = {Src("photo.JPG"),  Src("damaged.jpg"), Src("photo.jpeg"),
                   Src("tall.png"),   Src("scan.tiff"),   Src("damaged.tif"),
                   Src("alpha.tif"),  Src("photo.gif"),   Src("notpicture.png"),
                   Src("photo.bmp")};
    job.paper = 100;
    const fs::path cwd = fs::current_path();
    fs::current_path(tmp_.path());
    const Outcome o = RunMerge(job, Out());
    fs::current_path(cwd);
    ASSERT_TRUE(o.ok);
    ExpectSoundPdf(Out(), 6);
    // Each sheet takes the picture's size; nothing is left in the folder.
    const auto sheets = ReadSheets(Out());
    ASSERT_EQ(sheets.size(), 6u);
    EXPECT_NEAR(sheets[5].width, 300, 0.5);
    EXPECT_NEAR(sheets[0].width, 300, 0.5);
    EXPECT_NEAR(sheets[2].width, 200, 0.5);
    EXPECT_NEAR(sheets[2].height, 300, 0.5);
    // The TIFF and BMP pictures keep their colours (the alpha one laid onto
    // white).
    for (const char* sheet : {"4", "5", "6"}) {
        const std::string ppm = testutil::Run("pdftoppm -r 72 -f " + std::string(sheet) + " -l " +
                                              sheet + " -x 10 -y 150 -W 1 -H 1 " +
                                              Quote(Out().string()));
        ASSERT_GE(ppm.size(), 3u);
        EXPECT_EQ(ppm.substr(ppm.size() - 3), std::string("\xc8\x28\x28", 3)) << sheet;
    }
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(tmp_.path()))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"out.pdf"});
}

// Every image of a multi-page TIFF file becomes a page, in order, each with
// its own size and colour.
TEST_F(Merger, EveryPageOfATiffBecomesAPage)
{
    Job job;
    job.sources = {Src("pages.tiff"), Src("scan.tiff")};
    job.paper = 100;
    ASSERT_TRUE(RunMerge(job, Out()).ok);
    ExpectSoundPdf(Out(), 4);
    const auto sheets = ReadSheets(Out());
    ASSERT_EQ(sheets.size(), 4u);
    const char* colours[] = {"\xc8\x28\x28", "\x28\xc8\x28", "\x28\x28\xc8"};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(sheets[static_cast<std::size_t>(k)].width, 300 + 20 * k, 0.5) << k;
        const std::string page = std::to_string(k + 1);
        const std::string ppm = testutil::Run("pdftoppm -r 72 -f " + page + " -l " + page +
                                              " -x 10 -y 100 -W 1 -H 1 " + Quote(Out().string()));
        ASSERT_GE(ppm.size(), 3u);
        EXPECT_EQ(ppm.substr(ppm.size() - 3), std::string(colours[k], 3)) << k;
    }
}

// A photo's Exif orientation turns it upright: its sheet at original size
// takes the turned size, and the dark line drawn from the stored picture's
// top-left corner down to the right ends where the turn puts it.
TEST_F(Merger, PhotosAreShownAsTheirCameraRecordedThem)
{
    struct Case {
        const char* file;
        double width, height;
        int x, y; // a pixel on the line, as shown at 72 dpi
    };
    // The stored picture (300 x 200) has its line from (0, 0) to (299, 199).
    const Case cases[] = {
        {"photo.JPG", 300, 200, 30, 20},
        {"exif6.jpg", 200, 300, 180, 30},
        {"exif3.jpg", 300, 200, 270, 180},
        {"exif8.jpg", 200, 300, 20, 270},
    };
    for (const Case& c : cases) {
        Job job;
        job.sources = {Src(c.file)};
        job.paper = 100;
        ASSERT_TRUE(RunMerge(job, Out()).ok) << c.file;
        const auto sheets = ReadSheets(Out());
        ASSERT_EQ(sheets.size(), 1u) << c.file;
        EXPECT_NEAR(sheets[0].width, c.width, 0.5) << c.file;
        EXPECT_NEAR(sheets[0].height, c.height, 0.5) << c.file;
        const std::string ppm = testutil::Run(
            "pdftoppm -r 72 -x " + std::to_string(c.x - 1) + " -y " + std::to_string(c.y - 1) +
            " -W 3 -H 3 -gray " + Quote(Out().string()));
        ASSERT_GE(ppm.size(), 9u) << c.file;
        int darkest = 255;
        for (std::size_t i = ppm.size() - 9; i < ppm.size(); ++i)
            darkest = std::min(darkest, static_cast<int>(static_cast<unsigned char>(ppm[i])));
        EXPECT_LT(darkest, 60) << c.file;
    }
}

// ---- output passwords ---------------------------------------------------------

TEST_F(Merger, ProtectsTheOutputWithPasswordsAndPermissions)
{
    auto shows = [](const fs::path& file, const std::string& password) {
        const std::string pw = password.empty() ? "" : " --password=" + Quote(password);
        return testutil::Run("qpdf" + pw + " --show-encryption " + Quote(file.string()) + " 2>&1");
    };
    Job both;
    both.sources = {Src("five.pdf")};
    both.open = "openme";
    both.permission = "owner";
    both.allowPrint = true;
    both.allowCopy = true;
    ASSERT_TRUE(RunMerge(both, Out("both.pdf")).ok);
    ExpectSoundPdf(Out("both.pdf"), 5, "openme");
    int status = -1;
    for (const char* pw : {"openme", "owner"}) {
        testutil::Run("qpdf --decrypt --password=" + std::string(pw) + " " +
                          Quote(Out("both.pdf").string()) + " " + Quote(Out("dec.pdf").string()),
                      &status);
        EXPECT_EQ(status, 0) << pw;
    }
    testutil::Run("qpdf --decrypt " + Quote(Out("both.pdf").string()) + " " +
                      Quote(Out("dec2.pdf").string()) + " 2>&1",
                  &status);
    EXPECT_EQ(status, 2);
    const std::string enc = shows(Out("both.pdf"), "openme");
    EXPECT_NE(enc.find("R = 2"), std::string::npos) << enc;
    EXPECT_NE(enc.find("print low resolution: allowed"), std::string::npos) << enc;
    EXPECT_NE(enc.find("extract for any purpose: allowed"), std::string::npos) << enc;
    EXPECT_NE(enc.find("modify other: not allowed"), std::string::npos) << enc;

    // A permission password alone: opens without a password, edits refused.
    Job permission;
    permission.sources = {Src("five.pdf")};
    permission.permission = "owner";
    permission.allowEdit = true;
    ASSERT_TRUE(RunMerge(permission, Out("perm.pdf")).ok);
    ExpectSoundPdf(Out("perm.pdf"), 5);
    const std::string perm = shows(Out("perm.pdf"), "");
    EXPECT_NE(perm.find("modify other: allowed"), std::string::npos) << perm;
    EXPECT_NE(perm.find("print low resolution: not allowed"), std::string::npos) << perm;

    Job none;
    none.sources = {Src("enc_r6.pdf", nullptr, "user")};
    ASSERT_TRUE(RunMerge(none, Out("none.pdf")).ok);
    EXPECT_NE(shows(Out("none.pdf"), "").find("File is not encrypted"), std::string::npos);
    EXPECT_EQ(testutil::ReadFile(Out("none.pdf")).find("/Encrypt"), std::string::npos);
}

TEST(MergerSettings, PermissionPasswordRules)
{
    MergerTool t;
    t.SetPemissionPwd("", true, true, true); // no password at all: nothing added
    EXPECT_EQ(t.Permissions(), 0);
    t.SetOpenPwd("open");
    t.SetPemissionPwd("", true, false, false); // the open password serves
    EXPECT_EQ(t.Permissions(), MergerTool::PERMIT_EDIT);
    t.SetPemissionPwd("perm", false, true, true);
    EXPECT_EQ(t.Permissions(), MergerTool::PERMIT_EDIT | MergerTool::PERMIT_COPY | MergerTool::PERMIT_PRINT);

    EXPECT_TRUE(t.SetLayout(100, 1, 5));
    EXPECT_FALSE(t.SetLayout(1, 3, 0));
    EXPECT_FALSE(t.SetLayout(0, 842, 1, 0));
    EXPECT_TRUE(t.SetLayout(300, 400, 2, 1));
    EXPECT_FALSE(t.AppendMergeSrc(-1, L"a.pdf", 1, nullptr, nullptr));
    EXPECT_FALSE(t.AppendMergeSrc(1, nullptr, 1, nullptr, nullptr));
}

// ---- progress and cancel -----------------------------------------------------

TEST_F(Merger, ProgressRisesToHundredAndCancelWritesNothing)
{
    Job job;
    job.sources = {Src("five.pdf"), Src("photo.JPG"), Src("classic.pdf", "Odd")};
    job.nup = 1;
    job.index = 4;
    const Outcome full = RunMerge(job, Out());
    ASSERT_TRUE(full.ok);
    ASSERT_FALSE(full.progress.empty());
    EXPECT_EQ(full.progress.front().second, 5);
    EXPECT_EQ(full.progress.back().second, 100);
    for (std::size_t k = 0; k < full.progress.size(); ++k) {
        EXPECT_EQ(full.progress[k].first, 4);
        if (k > 0) {
            EXPECT_GE(full.progress[k].second, full.progress[k - 1].second);
        }
    }
    // Per source: every row rises on its own and ends at 100.
    job.index = -1;
    const Outcome rows = RunMerge(job, Out("rows.pdf"));
    ASSERT_TRUE(rows.ok);
    for (int row = 0; row < 3; ++row) {
        std::vector<int> values;
        for (const auto& [index, value] : rows.progress)
            if (index == row)
                values.push_back(value);
        ASSERT_FALSE(values.empty()) << row;
        EXPECT_TRUE(std::is_sorted(values.begin(), values.end())) << row;
        EXPECT_EQ(values.back(), 100) << row;
    }
    // A cancel at any question: false, and no file.
    job.index = 4;
    for (int at = 0; at < full.cancelQuestions; ++at) {
        job.cancelAt = at;
        const fs::path out = Out("cancel" + std::to_string(at) + ".pdf");
        EXPECT_FALSE(RunMerge(job, out).ok) << at;
        EXPECT_FALSE(fs::exists(out)) << at;
    }
    EXPECT_GT(full.cancelQuestions, 8);
}

// ---- the corpus -----------------------------------------------------------------

// Every real-world file is laid out two to a sheet, or (the encrypted and
// the damaged file) fails cleanly with nothing written. One case a corpus
// file.
class MergerCorpus : public Merger, public ::testing::WithParamInterface<fs::path> {};

TEST_P(MergerCorpus, TwoToASheetOrACleanFailure)
{
    const fs::path file = GetParam();
    if (file.empty())
        GTEST_SKIP() << "no corpus";
    Job job;
    job.sources = {SourceSpec{file.string()}};
    job.nup = 1;
    const fs::path out = Out(file.filename().string());
    if (!RunMerge(job, out).ok) {
        EXPECT_TRUE(testutil::CorpusMayFail(file)) << "the merge failed";
        EXPECT_FALSE(fs::exists(out));
        return;
    }
    int pages = fixtures::QpdfPages(file.string());
    if (pages <= 0)
        pages = fixtures::CorpusIndexPages(file);
    ExpectSoundPdf(out, (pages + 1) / 2);
}

INSTANTIATE_TEST_SUITE_P(Corpus, MergerCorpus, ::testing::ValuesIn(testutil::CorpusCases()),
                         testutil::CorpusCaseName);

} // namespace
