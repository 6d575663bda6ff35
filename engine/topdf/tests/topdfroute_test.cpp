// The driver's to-PDF direction: `trancel-run --to-pdf` makes a PDF of each
// source, prints the progress and result lines, and fails the sources that
// give none.
#include "engine/topdf/tests/topdftestutil.h"

#include "engine/topdf/topdf.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

namespace {

using namespace topdftest;
namespace fs = std::filesystem;

std::string Driver(const std::string& args, int* status)
{
    return Shell(TRANCEL_BINARY_DIR "/bin/trancel-run --to-pdf --protocol " + args + " 2>&1", status);
}

TEST(ToPdfDriver, FolderOfPicturesBecomesOnePdf)
{
    testutil::TempDir dir;
    const fs::path pictures = dir.path() / "holiday pictures";
    fs::create_directories(pictures / "subfolder");
    Shell("convert -size 40x30 xc:red " + Quote((pictures / "a.png").string()));
    Shell("convert -size 30x20 xc:blue " + Quote((pictures / "b.jpg").string()));
    testutil::WriteFile(pictures / "notes.txt", "not a picture");
    const fs::path out = dir.path() / "out";
    fs::create_directories(out);

    int status = -1;
    std::string log = Driver("--dest " + Quote(out.string()) + " " + Quote(pictures.string()), &status);
    EXPECT_EQ(status, 0) << log;
    EXPECT_NE(log.find("0 1227 1\n0 1226 100\n0 1227 2\n"), std::string::npos) << log;
    const std::string pdf = (out / "holiday pictures.pdf").string();
    EXPECT_NE(log.find("result 0 " + pdf + "\n"), std::string::npos) << log;
    EXPECT_EQ(QpdfProblems(pdf), "");
    const std::string list = Shell("pdfimages -list " + Quote(pdf));
    EXPECT_NE(list.find("    40    30  index"), std::string::npos) << list;
    EXPECT_NE(list.find("    30    20  rgb"), std::string::npos) << list;

    // A second run keeps the first file and takes the next free name.
    log = Driver("--dest " + Quote(out.string()) + " " + Quote(pictures.string()), &status);
    EXPECT_EQ(status, 0) << log;
    EXPECT_TRUE(fs::exists(out / "holiday pictures(1).pdf"));

    // Without --protocol each source ends in one line: done and the file.
    log = Shell(TRANCEL_BINARY_DIR "/bin/trancel-run --to-pdf --dest " + Quote(out.string()) + " " +
                    Quote(pictures.string()) + " " + Quote((dir.path() / "missing").string()) + " 2>&1",
                &status);
    EXPECT_EQ(status, 1) << log;
    EXPECT_NE(log.find("holiday pictures  done  " + (out / "holiday pictures(2).pdf").string() + "\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("missing  failed: "), std::string::npos) << log;
    EXPECT_EQ(log.find(" 1227 "), std::string::npos) << log;
}

TEST(ToPdfDriver, SourcesWithoutAPdfFailAlone)
{
    testutil::TempDir dir;
    const fs::path empty = dir.path() / "nothing";
    const fs::path texts = dir.path() / "texts";
    const fs::path good = dir.path() / "good";
    fs::create_directories(empty);
    fs::create_directories(texts);
    fs::create_directories(good);
    testutil::WriteFile(texts / "a.txt", "text");
    testutil::WriteFile(texts / "b.png", "\x89PNG\r\n\x1a\n broken");
    Shell("convert -size 10x10 xc:green " + Quote((good / "g.gif").string()));
    const fs::path out = dir.path() / "out";
    fs::create_directories(out);

    int status = -1;
    const std::string log = Driver("--dest " + Quote(out.string()) + " " + Quote(empty.string()) + " " +
                                       Quote(texts.string()) + " " + Quote((dir.path() / "missing").string()) +
                                       " " + Quote(good.string()),
                                   &status);
    EXPECT_EQ(status, 1) << log;
    for (const char* failed : {"0 1227 3\n", "1 1227 3\n", "2 1227 3\n", "3 1227 2\n"})
        EXPECT_NE(log.find(failed), std::string::npos) << failed << log;
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(out))
        written.push_back(entry.path().filename().string());
    EXPECT_EQ(written, std::vector<std::string>{"good.pdf"});
}

// TIFF pictures of 8 and 16 bits, colour and grey, every image of a
// multi-page one, are placed; a picture that cannot be placed is named with
// the reason, beside the PDF of the others; a text file is passed over
// without a word.
TEST(ToPdfDriver, TiffPicturesArePlacedAndPicturesLeftOutAreNamed)
{
    testutil::TempDir dir;
    const fs::path scans = dir.path() / "scans";
    fs::create_directories(scans);
    const std::string at = Quote(scans.string()) + "/";
    Shell("convert -size 40x30 xc:red -type TrueColor -depth 8 " + at + "a8.tif");
    Shell("convert -size 50x20 xc:blue -type TrueColor -depth 16 " + at + "b16.tiff");
    Shell("convert -size 30x30 gradient:black-white -colorspace Gray -depth 16 " + at + "c16grey.tif");
    Shell("convert -size 20x10 xc:red -size 30x15 xc:lime -size 25x25 xc:yellow -depth 8 " + at + "d-pages.tif");
    const std::string whole = testutil::ReadFile(scans / "a8.tif");
    testutil::WriteFile(scans / "e-damaged.tif", whole.substr(0, 16));
    testutil::WriteFile(scans / "f.webp", "RIFF\x10\0\0\0WEBPVP8 not read here");
    testutil::WriteFile(scans / "notes.txt", "not a picture");
    const fs::path out = dir.path() / "out";
    fs::create_directories(out);

    int status = -1;
    std::string log = Driver("--dest " + Quote(out.string()) + " " + Quote(scans.string()), &status);
    EXPECT_EQ(status, 0) << log;
    const std::string pdf = (out / "scans.pdf").string();
    EXPECT_NE(log.find("result 0 " + pdf + "\n"), std::string::npos) << log;
    EXPECT_EQ(QpdfProblems(pdf), "");
    const std::string list = Shell("pdfimages -list " + Quote(pdf));
    for (const char* size : {"    40    30  rgb", "    50    20  rgb", "    30    30  rgb", "    20    10  rgb",
                             "    30    15  rgb", "    25    25  rgb"})
        EXPECT_NE(list.find(size), std::string::npos) << size << "\n" << list;
    // The pixels are those of the pictures: a red page, a blue one.
    const std::string colours = Shell("pdfimages -png " + Quote(pdf) + " " + Quote((dir.path() / "img").string()) +
                                      " && convert " + Quote((dir.path() / "img-000.png").string()) + " " +
                                      Quote((dir.path() / "img-001.png").string()) +
                                      " -format '%[pixel:p{5,5}]\n' info:");
    EXPECT_EQ(colours, "srgb(255,0,0)\nsrgb(0,0,255)\n") << colours;
    EXPECT_NE(log.find("left-out 0 e-damaged.tif: damaged TIFF picture"), std::string::npos) << log;
    EXPECT_NE(log.find("left-out 0 f.webp: not a kind of picture that can be placed"), std::string::npos) << log;
    EXPECT_EQ(log.find("notes.txt"), std::string::npos) << log;
    EXPECT_LT(log.find("left-out 0 "), log.find("result 0 ")) << log;

    // On a terminal's lines the pictures left out follow the done line.
    log = Shell(TRANCEL_BINARY_DIR "/bin/trancel-run --to-pdf --dest " + Quote(out.string()) + " " +
                    Quote(scans.string()) + " 2>&1",
                &status);
    EXPECT_EQ(status, 0) << log;
    EXPECT_NE(log.find("scans  done  " + (out / "scans(1).pdf").string() +
                       "\n  left out: e-damaged.tif: damaged TIFF picture, or a variant that cannot be read\n"
                       "  left out: f.webp: "),
              std::string::npos)
        << log;

    // A folder whose only pictures cannot be placed fails, saying why.
    const fs::path bad = dir.path() / "bad";
    fs::create_directories(bad);
    fs::copy_file(scans / "e-damaged.tif", bad / "only.tif");
    log = Driver("--dest " + Quote(out.string()) + " " + Quote(bad.string()), &status);
    EXPECT_EQ(status, 1) << log;
    EXPECT_NE(log.find("error 0 no picture could be placed: only.tif: damaged TIFF picture"), std::string::npos)
        << log;
    EXPECT_FALSE(fs::exists(out / "bad.pdf"));
}

fs::path Fixture(const std::string& name)
{
    return fs::path(TRANCEL_SOURCE_DIR) / "engine/topdf/tests/fixtures" / name;
}

// The first number of `key` in pdfinfo's answer ("Page size:  792 x 445").
std::string PageSizes(const std::string& pdf)
{
    return Shell("pdfinfo -f 1 -l 99 " + Quote(pdf) + " 2>/dev/null | grep '^Page.*size:' | sed 's/.*size: *//'");
}

// Whether `words` appear in `text` in this order.
::testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& words)
{
    std::size_t at = 0;
    for (const std::string& w : words) {
        const std::size_t found = text.find(w, at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "\"" << w << "\" missing or out of order in:\n" << text;
        at = found + w.size();
    }
    return ::testing::AssertionSuccess();
}

// Office documents by their extension in any case: Word 2007 and 97-2003
// documents, workbooks and presentations that LibreOffice wrote.
TEST(ToPdfDriver, OfficeDocumentsByExtension)
{
    testutil::TempDir dir;
    const fs::path in = dir.path() / "in";
    const fs::path out = dir.path() / "out";
    fs::create_directories(in);
    fs::create_directories(out);
    fs::copy_file(Fixture("lo-writer.docx"), in / "Letter.DOCX");
    fs::copy_file(Fixture("lo-calc.xlsx"), in / "book.Xlsx");
    fs::copy_file(Fixture("lo-impress.pptx"), in / "talk.pptx");
    fs::copy_file(fs::path(TRANCEL_SOURCE_DIR) / "wordlib/tests/fixtures/lo-reader.doc", in / "old.Doc");

    int status = -1;
    const std::string log = Driver("--dest " + Quote(out.string()) + " " + Quote((in / "Letter.DOCX").string()) + " " +
                                       Quote((in / "book.Xlsx").string()) + " " + Quote((in / "talk.pptx").string()) +
                                       " " + Quote((in / "old.Doc").string()),
                                   &status);
    EXPECT_EQ(status, 0) << log;

    // The document: every paragraph and cell in order, both pictures.
    const std::string letter = (out / "Letter.pdf").string();
    EXPECT_EQ(QpdfProblems(letter), "");
    EXPECT_TRUE(InOrder(PdfText(letter, "-layout"),
                        {"The first paragraph has bold words in it.", "The second paragraph is written in red.",
                         "The third paragraph is highlighted here.", "Cell A1", "Cell C1", "Cell A2", "Cell B2",
                         "Cell C2", "Cell A3", "Cell B3", "Pictures follow.", "The last paragraph ends the document."}));
    const std::string pictures = Shell("pdfimages -list " + Quote(letter));
    EXPECT_NE(pictures.find("    64    48  "), std::string::npos) << pictures;
    EXPECT_NE(pictures.find("    56    40  "), std::string::npos) << pictures;
    const std::string content = PageContent(letter, 1);
    // Bold, red text, the yellow highlight and the blue cell shading.
    EXPECT_NE(Shell("pdffonts " + Quote(letter)).find("-Bold "), std::string::npos);
    EXPECT_NE(content.find("0.752 0 0 rg"), std::string::npos) << content;
    EXPECT_NE(content.find("1 1 0 rg"), std::string::npos) << content;
    EXPECT_NE(content.find("0.600 0.800 1 rg"), std::string::npos) << content;

    // The workbook: one page per sheet, widened to its 20 columns, each a
    // bordered table.
    const std::string book = (out / "book.pdf").string();
    EXPECT_EQ(QpdfProblems(book), "");
    EXPECT_EQ(PageCount(book), 2);
    const std::string bookText = PdfText(book, "-layout");
    std::vector<std::string> header;
    for (int c = 1; c < 20; ++c)
        header.push_back("H" + std::to_string(c) + " ");
    header.push_back("H20");
    EXPECT_TRUE(InOrder(bookText, header));
    EXPECT_TRUE(InOrder(bookText, {"R2C1", "R2C2", "R2C3", "R2C5", "R3C1", "Tall", "R4B", "R5B", "Other", "42"}));
    EXPECT_EQ(bookText.find("R2C4"), std::string::npos) << "the merged-over cell shows";
    const std::string sizes = PageSizes(book);
    int width = 0, height = 0;
    ASSERT_EQ(std::sscanf(sizes.c_str(), "%d x %d", &width, &height), 2) << sizes;
    EXPECT_GT(width, 612) << sizes;
    EXPECT_EQ(height, 792);
    for (int page = 1; page <= 2; ++page) {
        const std::string rules = PageContent(book, page);
        std::size_t count = 0;
        for (std::size_t at = rules.find(" re f"); at != std::string::npos; at = rules.find(" re f", at + 1))
            ++count;
        EXPECT_GE(count, page == 1 ? 20u : 3u) << rules;
    }

    // The presentation: three pages 792 points wide in the slides' 16:9.
    const std::string talk = (out / "talk.pdf").string();
    EXPECT_EQ(QpdfProblems(talk), "");
    EXPECT_EQ(PageCount(talk), 3);
    std::istringstream talkSizes(PageSizes(talk));
    std::string line;
    int pages = 0;
    while (std::getline(talkSizes, line)) {
        ++pages;
        EXPECT_EQ(line.rfind("792 x 445", 0), 0u) << line;
    }
    EXPECT_EQ(pages, 3);
    EXPECT_TRUE(InOrder(PdfText(talk), {"Slide title 1", "Body text of slide 1", "Slide title 2",
                                        "Body text of slide 2", "Slide title 3", "Body text of slide 3"}));

    // The Word 97-2003 document.
    const std::string old = (out / "old.pdf").string();
    EXPECT_EQ(QpdfProblems(old), "");
    EXPECT_TRUE(InOrder(PdfText(old), {"Reader heading", "alpha", "beta", "gamma", "delta"}));
}

// Phone photos stored turned or mirrored stand upright, as their Exif
// orientation says, whether they come from a folder (all eight
// orientations) or from a Word document (3, 6 and 8); their JPEG bytes are
// embedded unchanged. Sideways photos take their upright size on the page.
TEST(ToPdfDriver, PhotosStandAsTheirCameraRecorded)
{
    testutil::TempDir dir;
    const fs::path photos = dir.path() / "photos";
    const fs::path out = dir.path() / "out";
    fs::create_directories(out);
    int status = -1;
    const std::string made = Shell("/usr/bin/python3 " TRANCEL_SOURCE_DIR "/engine/topdf/tests/photofixtures.py " +
                                       Quote(photos.string()) + " 2>&1",
                                   &status);
    ASSERT_EQ(status, 0) << made;
    const fs::path media = dir.path() / "media";
    const std::string unzipped = Shell("unzip -q -j " + Quote(Fixture("lo-photos.docx").string()) + " 'word/media/*' -d " +
                                           Quote(media.string()) + " 2>&1",
                                       &status);
    ASSERT_EQ(status, 0) << unzipped;

    const std::string log = Driver("--dest " + Quote(out.string()) + " " + Quote(photos.string()) + " " +
                                       Quote(Fixture("lo-photos.docx").string()),
                                   &status);
    ASSERT_EQ(status, 0) << log;

    std::string folderPhotos, documentPhotos;
    for (int orientation = 1; orientation <= 8; ++orientation)
        folderPhotos += " " + Quote((photos / ("exif" + std::to_string(orientation) + ".jpg")).string());
    for (int n = 1; n <= 3; ++n)
        documentPhotos += " " + Quote((media / ("image" + std::to_string(n) + ".jpeg")).string());
    for (const auto& [pdf, files] : {std::pair{out / "photos.pdf", folderPhotos}, std::pair{out / "lo-photos.pdf", documentPhotos}}) {
        SCOPED_TRACE(pdf.string());
        EXPECT_EQ(QpdfProblems(pdf.string()), "");
        const std::string checked = Shell("/usr/bin/python3 " TRANCEL_SOURCE_DIR "/engine/topdf/tests/uprightcheck.py " +
                                              Quote(pdf.string()) + files + " 2>&1",
                                          &status);
        EXPECT_EQ(status, 0) << checked;
    }
}

// The lines of the script fixtures, as the script that made them holds them.
std::vector<std::string> ScriptLines()
{
    const std::string lines = Shell("cd " + Quote(Fixture("").string()) +
                                    " && python3 -c 'import make_office07_fixtures as m; print(\"\\n\".join(m.SCRIPTS))'");
    std::vector<std::string> out;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// pdftotext's text without the direction marks it puts around
// right-to-left words.
std::string PlainText(const std::string& pdf)
{
    std::string text = PdfText(pdf);
    for (const char* mark : {"\xe2\x80\xaa", "\xe2\x80\xab", "\xe2\x80\xac", "\xe2\x80\x8f", "\xe2\x80\x8e"}) {
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
            text.erase(at, 3);
    }
    return text;
}

// The ink of a word's box on a page rendered at 288 dpi: how dark it is on
// average, and its slant: the shear (horizontal pixels per pixel of height)
// that stands its strokes upright, found as the one whose columns of ink
// are sharpest.
struct Ink {
    double darkness = 0;
    double slant = 0;
};

Ink InkOf(const std::string& pdf, double xMin, double yMin, double xMax, double yMax)
{
    constexpr double kScale = 288.0 / 72.0;
    const int x = static_cast<int>(xMin * kScale), y = static_cast<int>(yMin * kScale);
    const int w = static_cast<int>((xMax - xMin) * kScale), h = static_cast<int>((yMax - yMin) * kScale);
    const std::string pgm = Shell("pdftoppm -r 288 -gray -f 1 -l 1 -x " + std::to_string(x) + " -y " + std::to_string(y) +
                                  " -W " + std::to_string(w) + " -H " + std::to_string(h) + " " + Quote(pdf));
    Ink ink;
    int width = 0, height = 0, depth = 0, used = 0;
    if (std::sscanf(pgm.c_str(), "P5 %d %d %d%n", &width, &height, &depth, &used) != 3 || width < 1 || height < 2)
        return ink;
    const std::string pixels = pgm.substr(static_cast<std::size_t>(used) + 1);
    if (pixels.size() < std::size_t(width) * std::size_t(height))
        return ink;
    auto dark = [&](int px, int py) {
        return 255.0 - static_cast<unsigned char>(pixels[std::size_t(py) * std::size_t(width) + std::size_t(px)]);
    };
    double sum = 0;
    for (int py = 0; py < height; ++py) {
        for (int px = 0; px < width; ++px)
            sum += dark(px, py);
    }
    ink.darkness = sum / (double(width) * height);
    double best = -1;
    for (int step = -10; step <= 40; ++step) {
        const double shear = step / 100.0;
        std::vector<double> columns(std::size_t(width) + std::size_t(height), 0.0);
        for (int py = 0; py < height; ++py) {
            const int shift = static_cast<int>(shear * (height - py) + 0.5);
            for (int px = 0; px < width; ++px) {
                const int column = px - shift + height / 2;
                if (column >= 0 && std::size_t(column) < columns.size())
                    columns[std::size_t(column)] += dark(px, py);
            }
        }
        double score = 0;
        for (double c : columns)
            score += c * c;
        if (score > best) {
            best = score;
            ink.slant = shear;
        }
    }
    return ink;
}

// Every letter of Latin, Cyrillic, Greek, Hebrew, Arabic, CJK and emoji
// runs in regular, bold and italic, from Word 2007 and 97-2003 documents:
// a reader gets every character back, every font is embedded, and bold and
// italic show.
TEST(ToPdfDriver, EveryLetterOfEveryScriptInEveryStyle)
{
    testutil::TempDir dir;
    const fs::path out = dir.path() / "out";
    fs::create_directories(out);
    fs::copy_file(Fixture("lo-scripts.docx"), dir.path() / "new.docx");
    fs::copy_file(Fixture("lo-scripts.doc"), dir.path() / "old.doc");
    int status = -1;
    const std::string log = Driver("--dest " + Quote(out.string()) + " " + Quote((dir.path() / "new.docx").string()) +
                                       " " + Quote((dir.path() / "old.doc").string()),
                                   &status);
    ASSERT_EQ(status, 0) << log;
    const std::vector<std::string> lines = ScriptLines();
    ASSERT_EQ(lines.size(), 7u);

    for (const char* name : {"new.pdf", "old.pdf"}) {
        SCOPED_TRACE(name);
        const std::string pdf = (out / name).string();
        EXPECT_EQ(QpdfProblems(pdf), "");
        const std::string text = PlainText(pdf);
        for (const char* style : {"Regular", "Bold", "Italic"}) {
            for (const std::string& line : lines)
                EXPECT_NE(text.find(std::string(style) + " " + line), std::string::npos) << style << " " << line << "\n" << text;
        }

        // pdffonts: a header of two lines, then one line per font whose
        // emb, sub and uni columns all say yes.
        std::istringstream fonts(Shell("pdffonts " + Quote(pdf)));
        std::string row;
        int count = 0;
        for (int n = 0; std::getline(fonts, row); ++n) {
            if (n < 2)
                continue;
            ++count;
            EXPECT_NE(row.find(" CID TrueType "), std::string::npos) << row;
            EXPECT_NE(row.find(" yes yes yes "), std::string::npos) << row;
        }
        EXPECT_GE(count, 6) << "regular, bold and italic faces and the fallbacks of other scripts";

        // The word ASSOCIAÇÃO in each style: bold is darker, italic leans,
        // bold does not.
        const std::string boxes = Shell("pdftotext -bbox -f 1 -l 1 " + Quote(pdf) + " - | grep 'ASSOCIA'");
        std::vector<Ink> inks;
        std::istringstream in(boxes);
        for (std::string word; std::getline(in, word);) {
            double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            ASSERT_EQ(std::sscanf(word.c_str(), " <word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &x0, &y0, &x1, &y1), 4)
                << word;
            // "ASSOCIA", the letters before the first accent.
            inks.push_back(InkOf(pdf, x0, y0, x0 + (x1 - x0) * 0.6, y1));
        }
        ASSERT_EQ(inks.size(), 3u) << boxes;
        EXPECT_GT(inks[1].darkness, inks[0].darkness * 1.25) << "bold strokes are wider";
        EXPECT_GE(inks[2].slant - inks[0].slant, 0.1) << "italic leans right";
        EXPECT_LE(std::abs(inks[1].slant - inks[0].slant), 0.03) << "bold stands upright";
    }
}

// Encrypted Word 2007 and 97-2003 documents fail alone and say that they
// need a password; the readable one beside them converts.
TEST(ToPdfDriver, EncryptedDocumentsNeedAPassword)
{
    testutil::TempDir dir;
    const fs::path out = dir.path() / "out";
    fs::create_directories(out);
    const std::string locked = (dir.path() / "locked.docx").string();
    const std::string lockedOld = (dir.path() / "locked.doc").string();
    const std::string open = (dir.path() / "open.doc").string();
    // An encrypted package is a compound file with an "EncryptedPackage"
    // stream: the Word stream of a compound file renamed so (the name's
    // 64 bytes and its length are rewritten in the directory). The Word
    // 97-2003 document gets its header's encryption flag set by olefile.
    fs::copy_file(Fixture("lo-scripts.doc"), locked);
    fs::copy_file(Fixture("lo-scripts.doc"), lockedOld);
    fs::copy_file(Fixture("lo-scripts.doc"), open);
    Shell("/usr/bin/python3 -c 'import sys\n"
          "data = bytearray(open(sys.argv[1], \"rb\").read())\n"
          "old = \"WordDocument\".encode(\"utf-16-le\") + bytes(2)\n"
          "at = data.index(old)\n"
          "new = \"EncryptedPackage\".encode(\"utf-16-le\") + bytes(2)\n"
          "data[at:at + 64] = new + bytes(64 - len(new))\n"
          "data[at + 64:at + 66] = len(new).to_bytes(2, \"little\")\n"
          "open(sys.argv[1], \"wb\").write(data)' " +
          Quote(locked));
    Shell("/usr/bin/python3 -c 'import olefile, sys\n"
          "ole = olefile.OleFileIO(sys.argv[1], write_mode=True)\n"
          "word = bytearray(ole.openstream(\"WordDocument\").read())\n"
          "word[11] |= 1\n"
          "ole.write_stream(\"WordDocument\", bytes(word))\n"
          "ole.close()' " +
          Quote(lockedOld));
    const std::string plain = testutil::ReadFile(open);
    ASSERT_TRUE(testutil::ReadFile(locked) != plain) << "the stream was not renamed";
    ASSERT_TRUE(testutil::ReadFile(lockedOld) != plain) << "the flag was not set";

    int status = -1;
    const std::string log =
        Driver("--dest " + Quote(out.string()) + " " + Quote(locked) + " " + Quote(lockedOld) + " " + Quote(open), &status);
    EXPECT_EQ(status, 1) << log;
    for (const char* failed : {"error 0 needs a password", "error 1 needs a password"})
        EXPECT_NE(log.find(failed), std::string::npos) << failed << "\n" << log;
    EXPECT_EQ(log.find("error 2"), std::string::npos) << log;
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(out))
        written.push_back(entry.path().filename().string());
    EXPECT_EQ(written, std::vector<std::string>{"open.pdf"});
}

// The presentation that make_slides_pptx.py writes, as `name` in `dir`.
std::string SlidesDeck(const fs::path& dir, const std::string& name)
{
    const std::string path = (dir / name).string();
    int status = -1;
    Shell("/usr/bin/python3 " + Quote(std::string(TRANCEL_SOURCE_DIR) + "/engine/topdf/tests/make_slides_pptx.py") + " " +
              Quote(path),
          &status);
    EXPECT_EQ(status, 0) << "the presentation was not made";
    return path;
}

// Packages whose parts live under other names than the usual ones are
// read through their relationships: the document, workbook or
// presentation part that the package names (an absolute target), the
// sheets, strings, styles, slides, layouts, masters, themes and pictures
// that these name (relative targets, also leading out of their folder).
// LibreOffice reads the same text from them as from the originals, so the
// renamed packages are sound.
struct RenamedParts {
    const char* name;      // the case's name
    const char* fixture;   // null: the presentation of SlidesDeck
    const char* renamed;
    const char* moves;
    const char* loFilter;
    std::vector<std::string> gone;   // names the renamed package no longer holds
};

class ToPdfRenamedParts : public ::testing::TestWithParam<RenamedParts> {};

TEST_P(ToPdfRenamedParts, PartsAreFoundThroughRelationships)
{
    const RenamedParts& c = GetParam();
    testutil::TempDir dir;
    const fs::path out = dir.path() / "out";
    const fs::path lo = dir.path() / "lo";
    fs::create_directories(out);
    const std::string original = c.fixture ? (dir.path() / c.fixture).string() : SlidesDeck(dir.path(), "deck.pptx");
    const std::string renamed = (dir.path() / c.renamed).string();
    if (c.fixture)
        fs::copy_file(Fixture(c.fixture), original);
    int status = -1;
    Shell("/usr/bin/python3 " + Quote(std::string(TRANCEL_SOURCE_DIR) + "/engine/topdf/tests/renameparts.py") + " " +
              Quote(original) + " " + Quote(renamed) + " " + c.moves,
          &status);
    ASSERT_EQ(status, 0) << "the renamed package was not made";
    const std::string listing = Shell("unzip -l " + Quote(renamed));
    for (const std::string& name : c.gone)
        ASSERT_EQ(listing.find(name), std::string::npos) << listing;

    // One LibreOffice run reads both packages.
    testutil::LibreOfficeRun(dir.path() / "profile",
                             std::string("--convert-to ") + c.loFilter + " --outdir " + Quote(lo.string()) + " " +
                                 Quote(original) + " " + Quote(renamed),
                             300);
    std::string texts[2];
    for (int i = 0; i < 2; ++i) {
        const std::string& source = i == 0 ? original : renamed;
        const std::string filter = c.loFilter;
        const fs::path exported = lo / (fs::path(source).stem().string() + "." + filter.substr(0, filter.find(':')));
        if (!fs::exists(exported))
            continue;
        texts[i] = filter == "pdf" ? PdfText(exported.string(), "-layout") : testutil::ReadFile(exported);
    }
    ASSERT_FALSE(texts[0].empty()) << "LibreOffice read nothing of the original";
    ASSERT_EQ(texts[1], texts[0]) << "LibreOffice reads the renamed package otherwise";

    const std::string log = Driver("--dest " + Quote(out.string()) + " " + Quote(original) + " " + Quote(renamed), &status);
    ASSERT_EQ(status, 0) << log;
    // The same PDF as of the original: its text, the pages' drawing
    // (places, sizes and colours that layouts, masters and themes
    // give) and its pictures.
    const std::string ours = (out / (fs::path(original).stem().string() + ".pdf")).string();
    const std::string moved = (out / (fs::path(renamed).stem().string() + ".pdf")).string();
    EXPECT_EQ(QpdfProblems(moved), "");
    EXPECT_GT(PdfText(ours, "-layout").size(), 100u);
    EXPECT_EQ(PdfText(moved, "-layout"), PdfText(ours, "-layout"));
    EXPECT_EQ(PdfText(moved, "-bbox"), PdfText(ours, "-bbox"));
    for (int page = 1; page <= 3; ++page)
        EXPECT_EQ(PageContent(moved, page), PageContent(ours, page)) << "page " << page;
    EXPECT_EQ(Shell("pdfimages -list " + Quote(moved)), Shell("pdfimages -list " + Quote(ours)));
}

INSTANTIATE_TEST_SUITE_P(
    Packages, ToPdfRenamedParts,
    ::testing::Values(
        RenamedParts{"docx", "lo-writer.docx", "moved-text.docx", "word/document.xml=text/body.xml", "txt:Text",
                     {"document.xml"}},
        RenamedParts{"xlsx", "lo-calc.xlsx", "moved-book.xlsx",
                     "xl/workbook.xml=book/main.xml xl/worksheets/sheet1.xml=book/first.xml "
                     "xl/sharedStrings.xml=book/strings.xml xl/styles.xml=look.xml",
                     "csv", {"workbook.xml"}},
        RenamedParts{"pptx", nullptr, "moved-deck.pptx",
                     "ppt/presentation.xml=deck/show.xml ppt/slides/slide1.xml=deck/pages/first.xml "
                     "ppt/slides/slide3.xml=third.xml ppt/slideLayouts/slideLayout1.xml=forms/layout.xml "
                     "ppt/slideMasters/slideMaster1.xml=forms/master/main.xml ppt/theme/theme1.xml=look.xml "
                     "ppt/media/image1.png=art/picture.png",
                     "pdf",
                     {"presentation.xml", "slide1.xml", "slide3.xml", "slideLayout1", "slideMaster1", "theme1",
                      "image1"}}),
    [](const ::testing::TestParamInfo<RenamedParts>& info) { return std::string(info.param.name); });

// Shapes that run off their slide stay on it: a table far taller than the
// room below its top shrinks there (it stays below the title), a picture
// whose box is larger than the slide and a line of text that runs past its
// right edge shrink in their own proportions and move onto the slide.
// Poppler finds every word of the presentation inside its page, the
// table's in their rows' order, and MuPDF every picture; what fits keeps
// its place and size.
TEST(ToPdfDriver, SlideContentStaysOnTheSlide)
{
    testutil::TempDir dir;
    const fs::path out = dir.path() / "out";
    fs::create_directories(out);
    const std::string deck = SlidesDeck(dir.path(), "offslide.pptx");
    int status = -1;
    const std::string log = Driver("--dest " + Quote(out.string()) + " " + Quote(deck), &status);
    ASSERT_EQ(status, 0) << log;
    const std::string pdf = (out / "offslide.pdf").string();
    EXPECT_EQ(QpdfProblems(pdf), "");

    struct Word {
        int page;
        double x0, y0, x1, y1;
    };
    std::map<std::string, Word> words;
    const std::string boxes = PdfText(pdf, "-bbox");
    const std::regex item("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\"|"
                          "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
    int page = 0;
    double width = 0, height = 0;
    for (auto it = std::sregex_iterator(boxes.begin(), boxes.end(), item); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        if (m[1].matched) {
            ++page;
            width = std::stod(m[1]);
            height = std::stod(m[2]);
            continue;
        }
        const Word w{page, std::stod(m[3]), std::stod(m[4]), std::stod(m[5]), std::stod(m[6])};
        EXPECT_GE(w.x0, 0) << m[7] << " on page " << page;
        EXPECT_GE(w.y0, 0) << m[7] << " on page " << page;
        EXPECT_LE(w.x1, width) << m[7] << " on page " << page;
        EXPECT_LE(w.y1, height) << m[7] << " on page " << page;
        words.emplace(m[7], w);
    }
    ASSERT_EQ(page, 3);

    // Every cell of the table, on the second slide, row under row, all
    // below the title.
    ASSERT_TRUE(words.count("table"));
    const double titleBottom = words["table"].y1;
    double previousTop = 0;
    for (int r = 0; r < 30; ++r) {
        char name[32];
        std::snprintf(name, sizeof name, "r%02dc0", r);
        SCOPED_TRACE(name);
        ASSERT_TRUE(words.count(name));
        const Word& w = words[name];
        EXPECT_EQ(w.page, 2);
        EXPECT_GT(w.y0, titleBottom);
        EXPECT_GT(w.y0, previousTop);
        previousTop = w.y0;
        for (int c = 1; c < 3; ++c) {
            std::snprintf(name, sizeof name, "r%02dc%d", r, c);
            ASSERT_TRUE(words.count(name)) << name;
            EXPECT_NEAR(words[name].y0, w.y0, 1) << name << " stays in its row";
            EXPECT_GT(words[name].x0, w.x1) << name;
        }
    }
    for (const char* word : {"Wide", "words", "run", "past", "right", "edge", "slide", "while"})
        EXPECT_EQ(words.count(word), 1u) << word;
    EXPECT_EQ(words["while"].page, 3);

    // Pictures, as MuPDF draws them: left, top (from the page's top edge),
    // width and height. Slide points are 1.1 page points here. The large
    // picture that fits fills its box exactly (200, 120, 320 x 240 on the
    // slide); the small one, no larger than its box, keeps one pixel a
    // point at its box's top-left corner (560, 300); the one of the box
    // twice the slide's size lies inside the slide in its own proportions.
    std::istringstream trace(Shell("mutool trace " + Quote(pdf) + " 2>/dev/null | grep fill_image | grep -o 'transform=\"[^\"]*\"'"));
    struct Placed {
        double x, top, width, height;
    };
    std::vector<Placed> pictures;
    for (std::string line; std::getline(trace, line);) {
        double a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "transform=\"%lf %lf %lf %lf %lf %lf\"", &a, &b, &c, &d, &e, &f), 6) << line;
        EXPECT_EQ(b, 0) << line;
        EXPECT_EQ(c, 0) << line;
        EXPECT_GE(e, 0) << line;
        EXPECT_GE(f, 0) << line;
        EXPECT_LE(e + a, 792) << line;
        EXPECT_LE(f + d, 594) << line;
        pictures.push_back({e, f, a, d});
    }
    ASSERT_EQ(pictures.size(), 3u);
    const Placed given[] = {{220, 132, 352, 264}, {616, 330, 64, 48}};
    for (std::size_t i = 0; i < std::size(given); ++i) {
        SCOPED_TRACE("picture " + std::to_string(i));
        EXPECT_NEAR(pictures[i].x, given[i].x, 1);
        EXPECT_NEAR(pictures[i].top, given[i].top, 1);
        EXPECT_NEAR(pictures[i].width, given[i].width, 1);
        EXPECT_NEAR(pictures[i].height, given[i].height, 1);
    }
    EXPECT_GT(pictures[2].width, 500);
    EXPECT_NEAR(pictures[2].width / pictures[2].height, 800.0 / 600.0, 0.01);
}

// A workbook made by the fixture script: ROWS rows whose first cells all
// show one shared string of `bytes`, wrapped or not.
std::string SharedStringBook(const fs::path& dir, int rows, int bytes, bool wrap)
{
    const std::string path = (dir / ("shared-" + std::to_string(rows) + (wrap ? "-wrap" : "") + ".xlsx")).string();
    int status = -1;
    Shell("/usr/bin/python3 " + Quote(std::string(TRANCEL_SOURCE_DIR) + "/tests/support/make_sheet_xlsx.py") + " " +
              Quote(path) + " " + std::to_string(rows) + " " + std::to_string(bytes) + (wrap ? " wrap" : ""),
          &status);
    EXPECT_EQ(status, 0) << "the workbook was not made";
    return path;
}

// One long shared string in many cells gives a row a cell: each cell shows
// what fits in it and in the room it may run over past the sheet's one
// column, and the file stays small.
TEST(ToPdfDriver, LongSharedStringShowsWhatFitsInEachCell)
{
    testutil::TempDir dir;
    const fs::path out = dir.path() / "out";
    fs::create_directories(out);
    const std::string plain = SharedStringBook(dir.path(), 2000, 1 << 20, false);
    const std::string wrapped = SharedStringBook(dir.path(), 20, 1 << 20, true);
    int status = -1;
    const std::string log = Driver("--dest " + Quote(out.string()) + " " + Quote(plain) + " " + Quote(wrapped), &status);
    ASSERT_EQ(status, 0) << log;
    const std::string plainPdf = (out / "shared-2000.pdf").string();
    const std::string wrappedPdf = (out / "shared-20-wrap.pdf").string();
    EXPECT_EQ(QpdfProblems(plainPdf), "");
    EXPECT_EQ(QpdfProblems(wrappedPdf), "");
    // A row of about 20 points each: 2,000 rows on fewer than 80 pages.
    EXPECT_LT(PageCount(plainPdf), 80);
    EXPECT_LT(fs::file_size(plainPdf), 2u << 20);
    std::istringstream text(PdfText(plainPdf));
    std::size_t rows = 0;
    for (std::string line; std::getline(text, line);) {
        if (line.find("shared") == std::string::npos)
            continue;
        ++rows;
        EXPECT_LT(line.size(), 400u) << "a cell ran on too far";
    }
    EXPECT_EQ(rows, 2000u);
    // A wrapped cell is at most as tall as the tallest row (409 points):
    // 20 of them on at most 20 pages, each holding dozens of lines.
    const int pages = PageCount(wrappedPdf);
    EXPECT_GE(pages, 10);
    EXPECT_LE(pages, 20);
    const std::string wrappedText = PdfText(wrappedPdf);
    EXPECT_GT(std::count(wrappedText.begin(), wrappedText.end(), '\n'), 20 * 20);
}

// SIGTERM ends the document being made, not only the job: the item fails
// as cancelled, the rest of the job is not begun and nothing is left.
TEST(ToPdfDriver, SigtermEndsTheDocumentBeingMade)
{
    testutil::TempDir dir;
    const fs::path out = dir.path() / "out";
    const fs::path tmp = dir.path() / "tmp";
    fs::create_directories(out);
    fs::create_directories(tmp);
    // Thousands of pages: far longer to make than the signal takes.
    const std::string big = SharedStringBook(dir.path(), 12000, 1 << 20, true);
    const std::string small = SharedStringBook(dir.path(), 3, 100, false);
    std::vector<std::string> args{TRANCEL_BINARY_DIR "/bin/trancel-run", "--to-pdf", "--protocol", "--dest",
                                  out.string(), big, small};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string tmpdir = "TMPDIR=" + tmp.string();
    int lines[2];
    ASSERT_EQ(::pipe(lines), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::putenv(const_cast<char*>(tmpdir.c_str()));
        ::dup2(lines[1], STDOUT_FILENO);
        ::close(lines[0]);
        ::close(lines[1]);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(lines[1]);
    // Reads what the driver prints until `until` shows or the output ends;
    // a driver that does not end within the hang guard is killed.
    std::string seen;
    const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    auto readUntil = [&](const std::string& until) {
        char buf[256];
        while (until.empty() || seen.find(until) == std::string::npos) {
            pollfd p{lines[0], POLLIN, 0};
            if (std::chrono::steady_clock::now() > guard) {
                ::kill(pid, SIGKILL);
                return false;
            }
            if (::poll(&p, 1, 1000) <= 0)
                continue;
            const ssize_t n = ::read(lines[0], buf, sizeof buf);
            if (n <= 0)
                return until.empty();
            seen.append(buf, static_cast<std::size_t>(n));
        }
        return true;
    };
    const bool started = readUntil("0 1227 1\n");
    ::kill(pid, SIGTERM);
    const bool ended = readUntil("");
    ::close(lines[0]);
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    ASSERT_TRUE(started) << seen;
    ASSERT_TRUE(ended) << "the driver went on: " << seen;
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << raw;
    EXPECT_NE(seen.find("0 1227 3\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("error 0 cancelled"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("1 1227 1"), std::string::npos) << seen;
    EXPECT_TRUE(fs::is_empty(out)) << fs::directory_iterator(out)->path();
    EXPECT_TRUE(fs::is_empty(tmp)) << fs::directory_iterator(tmp)->path();
}

// Damaged and hostile packages fail alone or convert what they hold; none
// writes outside its work folder and none leaves a file behind on failure.
TEST(ToPdfDriver, DamagedPackages)
{
    testutil::TempDir dir;
    const fs::path in = dir.path() / "in";
    const fs::path out = dir.path() / "out";
    const fs::path work = dir.path() / "work";
    fs::create_directories(in);
    fs::create_directories(out);
    fs::create_directories(work);
    // Each package is the LibreOffice document with entries taken out or
    // put in, rewritten by Python's zipfile.
    const std::string script = R"PY(
import sys, zipfile
src, dst, drop = sys.argv[1], sys.argv[2], sys.argv[3].split(",")
extra = sys.argv[4:]
with zipfile.ZipFile(src) as zin, zipfile.ZipFile(dst, "w") as zout:
    for item in zin.infolist():
        if item.filename not in drop:
            zout.writestr(item, zin.read(item.filename))
    for name in extra:
        zout.writestr(zipfile.ZipInfo(name), b"escaped")
)PY";
    testutil::WriteFile(dir.path() / "edit.py", script);
    auto make = [&](const std::string& fixture, const std::string& name, const std::string& drop,
                    const std::string& extra = std::string()) {
        Shell("python3 " + Quote((dir.path() / "edit.py").string()) + " " + Quote(Fixture(fixture).string()) + " " +
              Quote((in / name).string()) + " " + Quote(drop) + " " + extra);
        return (in / name).string();
    };
    const std::string noDocument = make("lo-writer.docx", "nodocument.docx", "word/document.xml");
    const std::string noRels = make("lo-writer.docx", "norels.docx", "word/_rels/document.xml.rels");
    const std::string noSlide = make("lo-impress.pptx", "noslide.pptx", "ppt/slides/slide2.xml");
    const std::string escaping = make("lo-writer.docx", "escaping.docx", "-",
                                      "../../escaped.txt /tmp/topdf-absolute-entry.txt word/../../up.txt");
    testutil::WriteFile(in / "corrupt.docx", "PK\x03\x04 this is no zip at all");
    std::string truncated = testutil::ReadFile(Fixture("lo-calc.xlsx"));
    truncated.resize(truncated.size() / 2);
    testutil::WriteFile(in / "truncated.xlsx", truncated);

    int status = -1;
    const std::string log = Driver("--dest " + Quote(out.string()) + " " + Quote(noDocument) + " " + Quote(noRels) +
                                       " " + Quote(noSlide) + " " + Quote(escaping) + " " +
                                       Quote((in / "corrupt.docx").string()) + " " +
                                       Quote((in / "truncated.xlsx").string()),
                                   &status);
    EXPECT_EQ(status, 1) << log;
    for (const char* state : {"0 1227 3\n", "1 1227 2\n", "2 1227 2\n", "4 1227 3\n", "5 1227 3\n"})
        EXPECT_NE(log.find(state), std::string::npos) << state << log;
    // Without relationships the text comes without the pictures.
    const std::string norels = (out / "norels.pdf").string();
    EXPECT_TRUE(InOrder(PdfText(norels), {"The first paragraph", "Cell A1", "The last paragraph"}));
    EXPECT_EQ(Shell("pdfimages -list " + Quote(norels) + " | tail -n +3"), "");
    // The presentation without its second slide keeps the first and third.
    const std::string noslide = (out / "noslide.pdf").string();
    EXPECT_EQ(PageCount(noslide), 2);
    EXPECT_TRUE(InOrder(PdfText(noslide), {"Slide title 1", "Slide title 3"}));
    EXPECT_FALSE(fs::exists(dir.path() / "escaped.txt"));
    EXPECT_FALSE(fs::exists(dir.path() / "up.txt"));
    EXPECT_FALSE(fs::exists("/tmp/topdf-absolute-entry.txt"));
    // The escaping entries are skipped; the document itself converts.
    if (fs::exists(out / "escaping.pdf")) {
        EXPECT_TRUE(InOrder(PdfText((out / "escaping.pdf").string()), {"The first paragraph"}));
    }
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(out))
        written.push_back(entry.path().filename().string());
    std::sort(written.begin(), written.end());
    for (const std::string& name : written)
        EXPECT_TRUE(name == "norels.pdf" || name == "noslide.pdf" || name == "escaping.pdf") << name;
}

// Workbooks and presentations of the 97-2003 formats give the pictures
// stored in them; one without pictures fails and leaves nothing.
TEST(ToPdfDriver, PicturesOfOldWorkbooksAndPresentations)
{
    testutil::TempDir dir;
    const fs::path fixtures = fs::path(TRANCEL_SOURCE_DIR) / "wordlib/tests/fixtures";
    const fs::path out = dir.path() / "out";
    fs::create_directories(out);
    fs::copy_file(fixtures / "lo-pictures.xls", dir.path() / "Sheet.XLS");
    testutil::WriteFile(dir.path() / "none.xls", "not a workbook");
    int status = -1;
    const std::string log = Driver("--dest " + Quote(out.string()) + " " + Quote((dir.path() / "Sheet.XLS").string()) +
                                       " " + Quote((fixtures / "lo-pictures.ppt").string()) + " " +
                                       Quote((dir.path() / "none.xls").string()),
                                   &status);
    EXPECT_EQ(status, 1) << log;
    EXPECT_NE(log.find("2 1227 3\n"), std::string::npos) << log;
    for (const std::string stem : {"Sheet", "lo-pictures"}) {
        const std::string png = (out / (stem + "-1.png")).string();
        const std::string jpeg = (out / (stem + "-2.jpg")).string();
        EXPECT_EQ(Shell("identify -format '%m %wx%h' " + Quote(png)), "PNG 40x30") << log;
        EXPECT_EQ(Shell("identify -format '%m %wx%h' " + Quote(jpeg)), "JPEG 48x32") << log;
    }
    EXPECT_NE(log.find("result 0 " + (out / "Sheet-1.png").string() + "\n"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(out / "none-1.png"));
}

// The entry points that the desktop program calls: sizes written, the
// caller's buffers left as they were, and no file for what is no document.
TEST(ToPdfEntryPoints, OfficeAndWordDocuments)
{
    testutil::TempDir dir;
    const std::string docx = Fixture("lo-writer.docx").string();
    std::vector<char> package(docx.begin(), docx.end());
    package.push_back('\0');
    // The work folder's buffer ends right after its text: nothing may be
    // appended to it in place.
    const std::string workText = dir.str() + "work";
    fs::create_directories(workText);
    auto* work = new char[workText.size() + 1];
    std::memcpy(work, workText.c_str(), workText.size() + 1);

    const fs::path pdf = dir.path() / "out.pdf";
    const unsigned size = office07topdf(package.data(), pdf.wstring().c_str(), work, 0);
    EXPECT_EQ(size, fs::file_size(pdf));
    EXPECT_EQ(std::string(work), workText);
    EXPECT_TRUE(fs::exists(fs::path(workText) / "word/document.xml"));
    EXPECT_EQ(QpdfProblems(pdf.string()), "");

    // A kind of none of the three, a package that is no zip, a Word
    // document that is no Word document: 0 and no file.
    const fs::path none = dir.path() / "none.pdf";
    EXPECT_EQ(office07topdf(package.data(), none.wstring().c_str(), work, 3), 0u);
    testutil::WriteFile(dir.path() / "bad.docx", "PK\x03\x04 no zip");
    std::string bad = (dir.path() / "bad.docx").string();
    EXPECT_EQ(office07topdf(bad.data(), none.wstring().c_str(), work, 0), 0u);
    testutil::WriteFile(dir.path() / "bad.doc", std::string(4096, 'x'));
    EXPECT_EQ(word03topdf((dir.path() / "bad.doc").wstring().c_str(), none.wstring().c_str(), nullptr), 0u);
    EXPECT_FALSE(fs::exists(none));
    delete[] work;

    const fs::path old = dir.path() / "old.pdf";
    const fs::path doc = fs::path(TRANCEL_SOURCE_DIR) / "wordlib/tests/fixtures/lo-reader.doc";
    const unsigned written = word03topdf(doc.wstring().c_str(), old.wstring().c_str(), nullptr);
    EXPECT_EQ(written, fs::file_size(old));
}

} // namespace
