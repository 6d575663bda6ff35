// The options dialog: the page opened for each output format, the PDF
// page's checks on OK, and what OK and Cancel store.
#include "app/optiondialog.h"

#include "app/controls/langstring.h"
#include "app/tests/apptestutil.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(OptionDialog, OpensThePageOfTheOutputFormat)
{
    // Formats 2, 5 and 7 and the unknown -1 open page 0, titled "OCR". Format 1 opens page 1, 3
    // opens page 2 and 4 opens page 3. Format 6 opens page 4, whose title is string 176.
    const struct {
        int format;
        int page;
    } cases[] = {{1, 1}, {2, 0}, {3, 2}, {4, 3}, {5, 0}, {6, 4}, {7, 0}, {-1, 0}};
    const QString titles[5] = {QStringLiteral("OCR"), GetLangString(168), GetLangString(169), GetLangString(170),
                               GetLangString(176)};
    for (const auto& c : cases) {
        CFSMSettings settings;
        CDlgOption dialog(settings, c.format);
        EXPECT_EQ(dialog.CurrentPage(), c.page) << "format " << c.format;
        EXPECT_EQ(dialog.TitleText(), titles[c.page]) << "format " << c.format;
    }
}

// Describes one OK attempt on the PDF page. sizeAx is the id of the size button clicked, and
// cutEdge says whether the edge-cut box should end up checked. The remaining fields give the
// expected outcome, the message shown and the values left in the edits.
struct ConfirmCase {
    const char* name;
    int sizeAx;
    int height, width;
    int cutEdge;
    int cuts[4];
    bool accepted;
    int message;      // string id shown, 0 none
    int shownHeight, shownWidth;
    int shownCut;     // every cut value afterwards; -1: as given
};

class OptionConfirm : public testing::TestWithParam<ConfirmCase> {};

TEST_P(OptionConfirm, RefusesOutOfRangeValuesAndShowsTheCorrection)
{
    const ConfirmCase& c = GetParam();
    CFSMSettings settings;
    // Format 6 opens the PDF page.
    CDlgOption dialog(settings, 6);
    QStringList messages;
    dialog.SetMessageSink([&](const QString& m) { messages << m; });
    COptionPdf* pdf = dialog.pdfPage();
    pdf->size->button(c.sizeAx)->click();
    pdf->height->setValue(c.height);
    pdf->width->setValue(c.width);
    // A click toggles the box, so it is clicked only when its state differs from the one wanted.
    if ((pdf->cutEdge->isChecked() ? 1 : 0) != c.cutEdge)
        pdf->cutEdge->click();
    for (int i = 0; i < 4; ++i)
        pdf->cut[i]->setValue(c.cuts[i]);

    EXPECT_EQ(dialog.Confirm(), c.accepted);
    // On refusal the dialog is not accepted and result() stays 0.
    EXPECT_EQ(dialog.result(), c.accepted ? QDialog::Accepted : 0);
    EXPECT_EQ(messages, c.message ? QStringList{GetLangString(c.message)} : QStringList{});
    // A refused size is corrected both in the edits and in settings.PDFSizeHeight.
    EXPECT_EQ(settings.PDFSizeHeight, c.shownHeight);
    EXPECT_EQ(pdf->height->value(), c.shownHeight);
    EXPECT_EQ(pdf->width->value(), c.shownWidth);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pdf->cut[i]->value(), c.shownCut < 0 ? c.cuts[i] : c.shownCut);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OptionConfirm,
    testing::Values(
        ConfirmCase{"customInRange", 9, 297, 210, 0, {0, 0, 0, 0}, true, 0, 297, 210, -1},
        ConfirmCase{"customZero", 9, 0, 0, 0, {0, 0, 0, 0}, false, 251, 297, 210, -1},
        ConfirmCase{"customTooHigh", 9, 298, 100, 0, {0, 0, 0, 0}, false, 251, 297, 210, -1},
        ConfirmCase{"customTooWide", 9, 100, 211, 0, {0, 0, 0, 0}, false, 251, 297, 210, -1},
        ConfirmCase{"paperIgnoresSize", 1, 0, 0, 0, {0, 0, 0, 0}, true, 0, 0, 0, -1},
        ConfirmCase{"cutInRange", 3, 0, 0, 1, {1, 49, 10, 5}, true, 0, 0, 0, -1},
        ConfirmCase{"cutZero", 3, 0, 0, 1, {0, 5, 5, 5}, false, 252, 0, 0, 5},
        ConfirmCase{"cutFifty", 3, 0, 0, 1, {5, 5, 5, 50}, false, 252, 0, 0, 5},
        ConfirmCase{"cutOffAnyValues", 3, 0, 0, 0, {0, 50, 99, 0}, true, 0, 0, 0, -1}),
    [](const testing::TestParamInfo<ConfirmCase>& info) { return std::string(info.param.name); });

TEST(OptionDialog, ASizeOutsideTheEditsShowsAsZero)
{
    CFSMSettings settings;
    // A stored height of 3000 is shown as 0 in its edit, while the width of 100 is shown as
    // stored.
    settings.PDFSizeHeight = 3000;
    settings.PDFSizeWidth = 100;
    CDlgOption dialog(settings, 6);
    EXPECT_EQ(dialog.pdfPage()->height->value(), 0);
    EXPECT_EQ(dialog.pdfPage()->width->value(), 100);
}

TEST(OptionDialog, OkStoresEveryPageAndCancelOnlyWhatThePdfPageWrote)
{
    CFSMSettings settings;
    settings.EpubConvertKind = 0;
    settings.PDFSizeAx = 3;
    {
        CDlgOption dialog(settings, 1);
        // The EPUB ignore-images box is disabled while the kind is 0 and enabled once kind 1 is
        // chosen.
        EXPECT_FALSE(dialog.epubPage()->ignoreImages->isEnabled());
        dialog.epubPage()->kind->button(1)->click();
        EXPECT_TRUE(dialog.epubPage()->ignoreImages->isEnabled());
        dialog.epubPage()->ignoreImages->click();
        dialog.pdfPage()->size->button(1)->click();
        dialog.reject();
    }
    EXPECT_EQ(settings.EpubConvertKind, 0);
    EXPECT_EQ(settings.EpubIgnoreImg, 0);
    EXPECT_EQ(settings.PDFSizeAx, 1);

    // Opened at format 3 (page 2). Changes are made on several pages, and Confirm must store all
    // of them.
    CDlgOption dialog(settings, 3);
    dialog.epubPage()->kind->button(1)->click();
    dialog.ocrPage()->enable->click();
    dialog.ocrPage()->mode->button(1)->click();
    dialog.imagePage()->kind->button(1)->click();
    // Choosing image kind 1 disables resolution button 0.
    EXPECT_FALSE(dialog.imagePage()->resolution->button(0)->isEnabled());
    dialog.htmlPage()->ignoreImages->click();
    ASSERT_TRUE(dialog.Confirm());
    EXPECT_EQ(settings.EpubConvertKind, 1);
    EXPECT_EQ(settings.EnableOCR, 1);
    EXPECT_EQ(settings.OCRMode, 1);
    EXPECT_EQ(settings.ImgConvertKind, 1);
    EXPECT_EQ(settings.HtmlIgnoreImg, 1);
}

} // namespace

namespace {

// Every page behaves alike: Enter (either key) is OK, Escape is Cancel,
// from whichever kind of control has the focus; on the PDF page a password
// typed just before Enter is kept.
TEST(OptionDialog, EnterIsOkAndEscapeIsCancelOnEveryPage)
{
    const struct {
        Qt::Key key;
        int result;
    } keys[] = {{Qt::Key_Return, QDialog::Accepted}, {Qt::Key_Enter, QDialog::Accepted},
                {Qt::Key_Escape, QDialog::Rejected}};
    // Pages 0 to 4 are covered; page 4 is the one under pdfPage.
    for (int page = 0; page < 5; ++page) {
        // The kinds of control the page holds, found on a dialog of their own.
        QStringList kinds;
        {
            // A throwaway dialog finds the control kinds visible on the page. Controls under the
            // PDF page count on page 4, and only controls outside it count on the other pages.
            CFSMSettings settings;
            CDlgOption dialog(settings, -1);
            dialog.ShowPage(page);
            for (QWidget* w : dialog.findChildren<QWidget*>())
                if (w->isVisibleTo(&dialog) && dialog.pdfPage()->isAncestorOf(w) == (page == 4))
                    for (const char* kind : {"QLineEdit", "QSpinBox", "QCheckBox", "QRadioButton"})
                        if (w->inherits(kind) && !kinds.contains(QLatin1String(kind)))
                            kinds << QLatin1String(kind);
        }
        ASSERT_FALSE(kinds.isEmpty()) << "page " << page;
        for (const QString& kind : kinds) {
            for (const auto& k : keys) {
                // A new dialog is built for each kind and key, since every key press closes the
                // dialog.
                CFSMSettings settings;
                settings.PDFbOpenPassword = 1;
                CDlgOption dialog(settings, -1);
                dialog.show();
                dialog.ShowPage(page);
                QWidget* control = nullptr;
                for (QWidget* w : dialog.findChildren<QWidget*>())
                    if (!control && w->isVisible() && w->isEnabled() && w->inherits(kind.toLatin1().constData()))
                        control = w;
                // A kind seen on the probe dialog may have no visible, enabled control here; it is
                // then skipped.
                if (!control)
                    continue;
                SCOPED_TRACE(testing::Message() << "page " << page << " " << kind.toStdString() << " key " << k.key);
                control->setFocus();
                // Text is typed into the password edit first, to check that it survives the Enter
                // that closes the dialog.
                if (control == dialog.pdfPage()->openPwd)
                    QTest::keyClicks(control, QStringLiteral("typed"));
                QTest::keyClick(control, k.key);
                EXPECT_FALSE(dialog.isVisible());
                EXPECT_EQ(dialog.result(), k.result);
                // The typed password must reach settings.PDFOpenPwd when the dialog is accepted;
                // after Escape it is not checked.
                if (control == dialog.pdfPage()->openPwd && k.result == QDialog::Accepted)
                    EXPECT_EQ(settings.PDFOpenPwd, QStringLiteral("typed"));
            }
        }
    }
}

} // namespace
