// Creating PDF files in the create-PDF dialog: pictures and Office files by
// extension in any case, output names, protection with passwords, and what
// the user is told.
#include "app/createpdfdlg.h"
#include "app/createpdfroutes.h"

#include "app/controls/langstring.h"
#include "app/localize.h"
#include "app/textformat.h"
#include "app/tests/apptestutil.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

using apptest::Q;
using testutil::Quote;
using testutil::Run;
namespace fs = std::filesystem;

// One row of the route table: a dialog kind number, a source path and the route ChooseOfficeRoute
// must return for them. In the cases below, kind 1 pairs with Word paths, 2 with workbooks, 3 with
// presentations, and 0 with none.
struct RouteCase {
    int kind;
    const char* source;
    OfficeRoute route;
};

class OfficeRouteChoice : public testing::TestWithParam<RouteCase> {};

TEST_P(OfficeRouteChoice, TheExtensionDecidesInAnyCase)
{
    EXPECT_EQ(ChooseOfficeRoute(GetParam().kind, QString::fromUtf8(GetParam().source)), GetParam().route);
}

// Only the extension that belongs to the kind, in any letter case, picks a 97-2003 route. Anything
// else falls to Office07: no extension (/d/notes), the new extension, or an extension of another
// kind (sheet.doc under kind 2). Kind 0 gives None even for a .doc file.
INSTANTIATE_TEST_SUITE_P(
    Cases, OfficeRouteChoice,
    testing::Values(RouteCase{1, "/d/letter.doc", OfficeRoute::Word03},
                    RouteCase{1, "/d/REPORT.DOC", OfficeRoute::Word03},
                    RouteCase{1, "/d/letter.docx", OfficeRoute::Office07},
                    RouteCase{1, "/d/REPORT.DOCX", OfficeRoute::Office07},
                    RouteCase{1, "/d/notes", OfficeRoute::Office07},
                    RouteCase{2, "/d/sheet.XLS", OfficeRoute::Excel03},
                    RouteCase{2, "/d/sheet.xlsx", OfficeRoute::Office07},
                    RouteCase{2, "/d/sheet.doc", OfficeRoute::Office07},
                    RouteCase{3, "/d/talk.Ppt", OfficeRoute::Ppt03},
                    RouteCase{3, "/d/talk.pptx", OfficeRoute::Office07},
                    RouteCase{0, "/d/a.doc", OfficeRoute::None}));

// One naming case: a source path under the temporary folder, the file names already in the output
// folder, and the name the chosen path must end in.
struct OutputCase {
    const char* source;                 // below the case's folder
    std::vector<const char*> existing;  // in the output folder
    const char* expected;               // in the output folder
};

class CreatePdfOutput : public testing::TestWithParam<OutputCase> {};

// The expected path is compared as a whole, so the output folder must be kept and only the file
// name derived from the source.
TEST_P(CreatePdfOutput, NameComesFromTheSourceAndIsNeverTaken)
{
    testutil::TempDir dir;
    fs::create_directories(dir.path() / "out");
    for (const char* e : GetParam().existing)
        testutil::WriteFile(dir.path() / "out" / e, "x");
    // The source is joined by hand with '/' so that a trailing slash, as in "in/photos/", reaches
    // CreatePdfOutputPath unchanged.
    EXPECT_EQ(CreatePdfOutputPath(Q(dir.path() / "out"), Q(dir.path()) + QLatin1Char('/') + GetParam().source),
              Q(dir.path() / "out" / GetParam().expected));
}

// Only the last extension is dropped (report.v2.docx gives report.v2.pdf), and a taken name gets
// "(1)" before ".pdf". A folder gives its own name with or without a trailing slash, and a name
// without an extension just gains ".pdf".
INSTANTIATE_TEST_SUITE_P(Cases, CreatePdfOutput,
                         testing::Values(OutputCase{"in/report.v2.docx", {}, "report.v2.pdf"},
                                         OutputCase{"in/report.v2.docx", {"report.v2.pdf"}, "report.v2(1).pdf"},
                                         OutputCase{"in/photos/", {}, "photos.pdf"},
                                         OutputCase{"in/photos", {}, "photos.pdf"},
                                         OutputCase{"in/README", {}, "README.pdf"}));

// Counts the images in a PDF. pdfimages -list prints two header lines, which tail -n +3 skips, so
// wc -l leaves one line per image. A nonzero status from the shell gives -1, so a missing tool
// never passes as a count.
int PdfImages(const fs::path& pdf)
{
    int status = -1;
    const std::string out =
        testutil::Run("pdfimages -list " + Quote(pdf.string()) + " 2>/dev/null | tail -n +3 | wc -l", &status);
    return status == 0 ? std::atoi(out.c_str()) : -1;
}

// Returns qpdf's exit status unchanged. The tests read 0 as "needs a password to open" and 2 as
// "not encrypted".
int RequiresPassword(const fs::path& pdf)
{
    int status = -1;
    testutil::Run("qpdf --requires-password " + Quote(pdf.string()) + " >/dev/null 2>&1", &status);
    return status;
}

// Each test gets a fresh home, a temporary folder with an empty "out" folder, and a "holiday"
// folder. That folder holds two real pictures (a.png, B.JPG), a text file, and a subfolder with
// another text file. A dialog writes into "out" and collects every text it reports in messages.
class CreatePdfDialog : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(dir.path() / "out");
        fs::create_directories(pictures / "sub");
        QImage red(40, 30, QImage::Format_RGB32);
        red.fill(QColor(200, 0, 0));
        // The upper-case JPG extension checks that pictures are found whatever the case of their
        // extension; notes.txt and sub/c.txt must not become pages.
        ASSERT_TRUE(red.save(Q(pictures / "a.png")));
        QImage blue(20, 50, QImage::Format_RGB32);
        blue.fill(QColor(0, 0, 200));
        ASSERT_TRUE(blue.save(Q(pictures / "B.JPG"), "JPEG"));
        testutil::WriteFile(pictures / "notes.txt", "not a picture");
        testutil::WriteFile(pictures / "sub" / "c.txt", "inside");
        settings.OutputFolder = Q(dir.path() / "out");
        // The dialog is built only after OutputFolder is set, so it is constructed with the test's
        // output folder.
        owned = std::make_unique<CCreatePDFDlg>(settings);
        owned->SetMessageSink([this](const QString& text) { messages << text; });
    }
    apptest::FreshHome home;
    testutil::TempDir dir;
    // Members are initialised in declaration order, so dir must stay declared before pictures,
    // which is built from dir's path.
    fs::path pictures = dir.path() / "holiday";
    CFSMSettings settings;
    std::unique_ptr<CCreatePDFDlg> owned;
    QStringList messages;
    CCreatePDFDlg& dialog() { return *owned; }
};

TEST_F(CreatePdfDialog, AFolderOfPicturesBecomesOnePdf)
{
    dialog().SetKind(CCreatePDFDlg::KindPictures);
    dialog().SetFolder(Q(pictures));
    ASSERT_TRUE(dialog().Create());
    const fs::path out = dir.path() / "out/holiday.pdf";
    EXPECT_EQ(dialog().CreatedPath(), Q(out));
    EXPECT_EQ(PdfImages(out), 2);
    EXPECT_EQ(RequiresPassword(out), 2);
    EXPECT_EQ(messages, QStringList{GetLangString(255)});

    // A second run never replaces the first file.
    ASSERT_TRUE(dialog().Create());
    // The first holiday.pdf is still present, so the second name follows the same "(1)" rule as
    // CreatePdfOutputPath.
    EXPECT_EQ(dialog().CreatedPath(), Q(dir.path() / "out/holiday(1).pdf"));
}

// TIFF pictures (16-bit, several pages) are placed; a picture that cannot
// be placed is named, and the PDF of the others is not called complete.
TEST_F(CreatePdfDialog, TiffPicturesArePlacedAndThoseLeftOutNamed)
{
    // The folder path is quoted once and each file name appended after it, so paths with spaces
    // still reach convert as one argument.
    const std::string at = Quote(pictures.string()) + "/";
    int status = -1;
    // ImageMagick writes a 16-bit single-page TIFF and an 8-bit TIFF with two pages, one per
    // -size/xc pair; the upper-case ".TIFF" checks the case of the extension.
    testutil::Run("convert -size 30x20 xc:green -type TrueColor -depth 16 " + at + "c16.tif && "
                  "convert -size 20x10 xc:red -size 10x20 xc:blue -depth 8 " + at + "d-pages.TIFF",
                  &status);
    ASSERT_EQ(status, 0);
    // The explicit length of 24 keeps the whole literal, since constructing from the bare pointer
    // would stop at the embedded zero byte.
    testutil::WriteFile(pictures / "e.tif", std::string("II*\0 a damaged TIFF file", 24));
    // No SetKind here: the dialog's starting kind must take a folder of pictures.
    dialog().SetFolder(Q(pictures));
    ASSERT_TRUE(dialog().Create());
    // Five pages: a.png, B.JPG, c16.tif and the two pages of d-pages.TIFF; e.tif is left out.
    EXPECT_EQ(PdfImages(dir.path() / "out/holiday.pdf"), 5);
    // A single message replaces the usual success text: text 299 formatted with the name of the
    // picture left out and the reason.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_NE(messages[0], GetLangString(255));
    EXPECT_EQ(messages[0], FormatText(GetLangString(299),
                                      {QStringLiteral("e.tif: damaged TIFF picture, or a variant that cannot be read")}));
}

TEST_F(CreatePdfDialog, ProtectsTheCreatedFileWithAnOpenPassword)
{
    // A second dialog is built after the password settings are set, so it is constructed with
    // them; the fixture's dialog was made before.
    settings.PDFbOpenPassword = 1;
    settings.PDFOpenPwd = QStringLiteral("open sesame");
    CCreatePDFDlg protecting(settings);
    protecting.SetMessageSink([this](const QString& text) { messages << text; });
    protecting.SetFolder(Q(pictures));
    ASSERT_TRUE(protecting.Create());
    const fs::path out = dir.path() / "out/holiday.pdf";
    // Status 0 means the file cannot be opened without a password. The next two checks show the
    // right password opens it and no password does not.
    EXPECT_EQ(RequiresPassword(out), 0);
    int status = -1;
    testutil::Run("qpdf --password='open sesame' --check " + Quote(out.string()) + " >/dev/null 2>&1", &status);
    EXPECT_EQ(status, 0);
    testutil::Run("qpdf --check " + Quote(out.string()) + " >/dev/null 2>&1", &status);
    EXPECT_NE(status, 0);
    // Exactly one entry in "out" means protecting the file leaves no second or intermediate file
    // beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "out"), fs::directory_iterator()), 1);
    EXPECT_EQ(messages, QStringList{GetLangString(255)});
}

// Only a file that was made is reported complete; a failure names the file.
TEST_F(CreatePdfDialog, FailuresAreReportedAndLeaveNoFile)
{
    // No folder or file has been chosen yet, so Create must fail with text 254 as its first
    // message.
    dialog().Create();
    EXPECT_EQ(messages.value(0), GetLangString(254));

    const fs::path empty = dir.path() / "empty";
    fs::create_directories(empty);
    testutil::WriteFile(empty / "readme.txt", "no pictures here");
    dialog().SetFolder(Q(empty));
    // A folder holding only a text file has no picture. The failure message must name the output
    // path it could not make, and no file may be left there.
    EXPECT_FALSE(dialog().Create());
    EXPECT_TRUE(messages.value(1).contains(Q(dir.path() / "out/empty.pdf"))) << messages.value(1).toStdString();
    EXPECT_FALSE(fs::exists(dir.path() / "out/empty.pdf"));

    // A 97-2003 workbook without pictures (here: not a workbook at all)
    // makes no PDF and is no success.
    testutil::WriteFile(dir.path() / "book.XLS", "not a workbook");
    dialog().SetKind(CCreatePDFDlg::KindExcel);
    dialog().SetSourceFile(Q(dir.path() / "book.XLS"));
    // The extension in capitals still picks the 97-2003 workbook reader. Its failure must leave no
    // book.pdf and must never produce the success text.
    EXPECT_FALSE(dialog().Create());
    EXPECT_FALSE(fs::exists(dir.path() / "out/book.pdf"));
    EXPECT_FALSE(messages.contains(GetLangString(255)));
}

// A failure says which file could not be made and why, under a warning
// icon; the success is an information.
TEST_F(CreatePdfDialog, FailuresSayWhyUnderAWarning)
{
    const fs::path empty = dir.path() / "empty";
    fs::create_directories(empty);
    testutil::WriteFile(dir.path() / "plain", "a file where a folder should be");
    // Each case gives a source folder, an output folder, the output path the message must name,
    // and the reason line expected under it. Reason 285 has its %s filled with the output folder.
    const struct {
        const char* name;
        QString folder;
        QString outputFolder;
        QString output;
        QString reason;
    } cases[] = {
        {"missing source", Q(dir.path() / "gone"), Q(dir.path() / "out"), Q(dir.path() / "out/gone.pdf"),
         GetLangString(284)},
        {"output folder is a file", Q(pictures), Q(dir.path() / "plain"), Q(dir.path() / "plain/holiday.pdf"),
         GetLangString(285).replace(QStringLiteral("%s"), Q(dir.path() / "plain"))},
        {"no picture in the folder", Q(empty), Q(dir.path() / "out"), Q(dir.path() / "out/empty.pdf"),
         GetLangString(287)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its own dialog after changing OutputFolder, so that dialog is
        // constructed with that folder.
        settings.OutputFolder = c.outputFolder;
        CCreatePDFDlg failing(settings);
        failing.SetFolder(c.folder);
        // The dialog's own message box, read and closed as it shows.
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString text;
        QTimer watch;
        // Create shows its message box modally, which runs an event loop. The timer then fires
        // every 20 ms, and once a QMessageBox is the active modal widget its icon and text are
        // read and it is closed. Without this, Create would block.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                icon = box->icon();
                text = box->text();
                box->accept();
            }
        });
        watch.start(20);
        EXPECT_FALSE(failing.Create());
        EXPECT_EQ(icon, QMessageBox::Warning);
        // The full text is text 270, with %s replaced by the output path, then a newline, then the
        // reason.
        EXPECT_EQ(text, GetLangString(270).replace(QStringLiteral("%s"), c.output) + QLatin1Char('\n') + c.reason);
    }
    // Restores the shared output folder so the success case writes into "out"; its box must be an
    // information, not a warning.
    settings.OutputFolder = Q(dir.path() / "out");
    CCreatePDFDlg working(settings);
    working.SetFolder(Q(pictures));
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            icon = box->icon();
            box->accept();
        }
    });
    watch.start(20);
    EXPECT_TRUE(working.Create());
    EXPECT_EQ(icon, QMessageBox::Information);
}

// The file dialog of each Office kind names its files and "all files" in
// the user's language.
TEST_F(CreatePdfDialog, TheFileDialogNamesItsFilesInTheLanguage)
{
    // Each Office kind's own filter: its language string directly followed by both extensions in
    // brackets.
    const struct {
        int kind;
        QString filter;
    } cases[] = {
        {CCreatePDFDlg::KindWord, GetLangString(610) + QStringLiteral("(*.doc *.docx)")},
        {CCreatePDFDlg::KindExcel, GetLangString(611) + QStringLiteral("(*.xls *.xlsx)")},
        {CCreatePDFDlg::KindPowerPoint, GetLangString(612) + QStringLiteral("(*.ppt *.pptx)")},
    };
    for (const auto& c : cases) {
        dialog().SetKind(c.kind);
        QPushButton* addFile = nullptr;
        // The button with control id 1126 is looked up among the dialog's children after each kind
        // change.
        for (QPushButton* b : dialog().findChildren<QPushButton*>())
            if (ControlId(b) == 1126)
                addFile = b;
        ASSERT_NE(addFile, nullptr);
        QStringList filters;
        QTimer watch;
        // Clicking the button opens a modal file dialog; the timer reads its filters and rejects
        // it so the click returns.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                filters = files->nameFilters();
                files->reject();
            }
        });
        watch.start(20);
        addFile->click();
        // Exactly two filters in this order: the kind's own, then text 601 with " (*)".
        EXPECT_EQ(filters, (QStringList{c.filter, GetLangString(601) + QStringLiteral(" (*)")})) << c.kind;
    }
}

// The pictures stored in 97-2003 workbooks and presentations become the
// PDF's pages, whatever the case of the extension.
TEST_F(CreatePdfDialog, PicturesOfOldWorkbooksAndPresentations)
{
    const fs::path fixtures = fs::path(TRANCEL_SOURCE_DIR) / "wordlib/tests/fixtures";
    // Copying under "Sheet.XLS" checks that the upper-case extension still takes the 97-2003
    // workbook route.
    fs::copy_file(fixtures / "lo-pictures.xls", dir.path() / "Sheet.XLS");
    fs::copy_file(fixtures / "lo-pictures.ppt", dir.path() / "talk.ppt");
    const struct {
        int kind;
        const char* source;
        const char* output;
    } cases[] = {{CCreatePDFDlg::KindExcel, "Sheet.XLS", "Sheet.pdf"},
                 {CCreatePDFDlg::KindPowerPoint, "talk.ppt", "talk.pdf"}};
    for (const auto& c : cases) {
        dialog().SetKind(c.kind);
        dialog().SetSourceFile(Q(dir.path() / c.source));
        EXPECT_TRUE(dialog().Create()) << c.source;
        // Each fixture is expected to yield two pages and one success message, two messages in
        // all.
        EXPECT_EQ(PdfImages(dir.path() / "out" / c.output), 2) << c.source;
    }
    EXPECT_EQ(messages, (QStringList{GetLangString(255), GetLangString(255)}));
}

TEST_F(CreatePdfDialog, EachKindKeepsItsOwnSource)
{
    // A folder and a Word source are set under different kinds. Switching back to pictures must
    // show both fields unchanged, so neither kind's source overwrites the other's.
    dialog().SetFolder(Q(pictures));
    dialog().SetKind(CCreatePDFDlg::KindWord);
    EXPECT_TRUE(dialog().SourceField().isEmpty());
    dialog().SetSourceFile(QStringLiteral("/d/letter.docx"));
    dialog().SetKind(CCreatePDFDlg::KindPictures);
    EXPECT_EQ(dialog().FolderField(), Q(pictures));
    EXPECT_EQ(dialog().SourceField(), QStringLiteral("/d/letter.docx"));
}

TEST_F(CreatePdfDialog, AWordPackageBecomesAPdf)
{
    const fs::path docx = dir.path() / "Letter.DOCX";
    int status = -1;
    // Python writes the smallest Word package the test needs: a content-types part, the package
    // relationships pointing to word/document.xml, and a body with one paragraph of known text.
    testutil::Run("/usr/bin/python3 -c 'import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1], \"w\")\n"
        "z.writestr(\"[Content_Types].xml\", \"<?xml version=\\\"1.0\\\"?><Types xmlns=\\\"http://schemas.openxmlformats.org/package/2006/content-types\\\">"
        "<Default Extension=\\\"rels\\\" ContentType=\\\"application/vnd.openxmlformats-package.relationships+xml\\\"/>"
        "<Override PartName=\\\"/word/document.xml\\\" ContentType=\\\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\\\"/></Types>\")\n"
        "z.writestr(\"_rels/.rels\", \"<?xml version=\\\"1.0\\\"?><Relationships xmlns=\\\"http://schemas.openxmlformats.org/package/2006/relationships\\\">"
        "<Relationship Id=\\\"rId1\\\" Type=\\\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\\\" Target=\\\"word/document.xml\\\"/></Relationships>\")\n"
        "z.writestr(\"word/document.xml\", \"<?xml version=\\\"1.0\\\"?><w:document xmlns:w=\\\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\\\">"
        "<w:body><w:p><w:r><w:t>Dear reader of this letter</w:t></w:r></w:p></w:body></w:document>\")\n"
        "z.close()' " +
            Quote(docx.string()),
        &status);
    ASSERT_EQ(status, 0);

    dialog().SetKind(CCreatePDFDlg::KindWord);
    dialog().SetSourceFile(Q(docx));
    ASSERT_TRUE(dialog().Create());
    const fs::path out = dir.path() / "out/Letter.pdf";
    // pdftotext must find the paragraph's text in the PDF, so the text was laid out and not just a
    // blank page made.
    EXPECT_NE(testutil::Run("pdftotext " + Quote(out.string()) + " - 2>/dev/null").find("Dear reader of this letter"),
              std::string::npos);

    // A Word 97-2003 file named in capitals takes the 97-2003 reader.
    fs::copy_file(fs::path(TRANCEL_SOURCE_DIR) / "wordlib/tests/fixtures/lo-writer.doc", dir.path() / "MEMO.DOC");
    dialog().SetSourceFile(Q(dir.path() / "MEMO.DOC"));
    ASSERT_TRUE(dialog().Create());
    // The 97-2003 file must give text that is not only spaces, newlines and form feeds, so some
    // content was placed. Both runs report success.
    EXPECT_FALSE(testutil::Run("pdftotext " + Quote((dir.path() / "out/MEMO.pdf").string()) + " - 2>/dev/null")
                     .find_first_not_of(" \n\f") == std::string::npos);
    EXPECT_EQ(messages, (QStringList{GetLangString(255), GetLangString(255)}));
}

} // namespace
