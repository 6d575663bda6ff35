// The cover over the empty list, the progress window and the hyperlink.
#include "app/controls/tests/qtenv.h"

#include "app/controls/hyperlink.h"
#include "app/controls/langstring.h"
#include "app/controls/lvcover.h"
#include "app/controls/progresswnd.h"
#include "app/controls/windowmessage.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using controlstest::CountColor;
using controlstest::Grab;

namespace {

using Receiver = controlstest::MessageReceiver;

// The folder that holds "lv_cover.png" in the source tree.
const QString kPictures = QStringLiteral(TRANCEL_SOURCE_DIR "/app/controls/pictures");

// --- cover ---------------------------------------------------------------------------

TEST(Cover, TheHotRectangleSendsAddFilesExactlyInsideIt)
{
    // With no target set, a click on the hot rectangle must send nothing.
    CLvCover cover(kPictures);
    cover.resize(877, 404);
    Receiver receiver;
    QTest::mouseClick(&cover, Qt::LeftButton, Qt::NoModifier, QPoint(100, 150));
    EXPECT_TRUE(receiver.messages.empty()) << "no target yet";

    // From here on, clicks post to the receiver with WM_COOLBAR_COMMAND as the code.
    cover.SetTarget(&receiver, WM_COOLBAR_COMMAND);
    // The cases pin the hot rectangle's inclusive corners (81,122) and (202,252): one pixel left
    // of or above the first, or right of or below the second, sends nothing; (500,300) lies far
    // outside.
    const struct {
        QPoint at;
        bool sends;
    } cases[] = {
        {{81, 122}, true}, {{80, 122}, false}, {{81, 121}, false}, {{202, 252}, true},
        {{203, 252}, false}, {{202, 253}, false}, {{140, 180}, true}, {{500, 300}, false},
    };
    for (const auto& c : cases) {
        // Clearing before each click means a count of one belongs to that click alone.
        receiver.messages.clear();
        QTest::mouseClick(&cover, Qt::LeftButton, Qt::NoModifier, c.at);
        // ASSERT ends the test on a wrong count, so messages[0] is read only when a message
        // exists.
        ASSERT_EQ(receiver.messages.size(), c.sends ? 1u : 0u) << c.at.x() << "," << c.at.y();
        if (c.sends) {
            EXPECT_EQ(receiver.messages[0].first, WM_COOLBAR_COMMAND);
            // Every hot click carries the same value, 201.
            EXPECT_EQ(receiver.messages[0].second, 201u);
        }
    }
    receiver.messages.clear();
    // A right click inside the rectangle sends nothing, so only the left button counts.
    QTest::mouseClick(&cover, Qt::RightButton, Qt::NoModifier, QPoint(100, 150));
    EXPECT_TRUE(receiver.messages.empty());
}

TEST(Cover, PaintsPictureFrameAndHintsAndRepaintsThemInTheNewLanguage)
{
    // Language strings are installed before the cover is built and painted.
    controlstest::InstallLangStrings();
    CLvCover cover(kPictures);
    // The checks below compare against the picture file, so without it the test stops here.
    ASSERT_TRUE(cover.HasPicture());
    cover.resize(877, 404);
    const QImage withPicture = Grab(&cover);
    const QImage picture(kPictures + QStringLiteral("/lv_cover.png"));
    // The picture fills the client (the cover is its size); the frame is
    // drawn over its edge.
    EXPECT_EQ(withPicture.pixel(200, 100) & 0xFFFFFF, picture.pixel(200, 100) & 0xFFFFFF);
    // (876,403) is the last pixel of an 877 by 404 client, so the left edge and the far corner
    // both show the frame's grey.
    EXPECT_EQ(withPicture.pixel(0, 200) & 0xFFFFFF, 0xB8B8B8u);
    EXPECT_EQ(withPicture.pixel(876, 403) & 0xFFFFFF, 0xB8B8B8u);

    // A folder without the picture leaves HasPicture false and the cover paints a plain fill with
    // the frame and hints.
    CLvCover bare(QStringLiteral("/nonexistent"));
    EXPECT_FALSE(bare.HasPicture());
    bare.resize(877, 404);
    const QImage plain = Grab(&bare);
    EXPECT_EQ(plain.pixel(200, 100) & 0xFFFFFF, 0xE9E9E9u);
    EXPECT_EQ(plain.pixel(0, 0) & 0xFFFFFF, 0xB8B8B8u);
    // The third rectangle is 139 high, since 265 + 139 = 404 ends it at the client's bottom.
    const QRect hints[3] = {QRect(25, 265, 240, 150), QRect(335, 265, 240, 150),
                            QRect(620, 265, 240, 139)};
    // More than ten pixels in the hint colour show that text was drawn in each area.
    for (const QRect& r : hints)
        EXPECT_GT(CountColor(plain, r, QColor(0x61, 0x61, 0x61)), 10);

    // The new lookup returns a longer text for every id, so each hint area must look different
    // once repainted.
    SetLangStringLookup([](int id) { return QStringLiteral("Ein anderer, viel längerer Hinweis %1").arg(id); });
    // Grabbed after the lookup changed but before the reload message, so the test expects the
    // cover to keep its old texts until WM_RELOAD_LANGUAGE arrives.
    const QImage before = Grab(&bare);
    SendWindowMessage(&bare, WM_RELOAD_LANGUAGE, 0, 0);
    const QImage after = Grab(&bare);
    for (const QRect& r : hints)
        EXPECT_NE(before.copy(r), after.copy(r));
}

// --- progress window ---------------------------------------------------------------

TEST(ProgressWindow, ShowsLongTextsWholeAndNothingBeforeItExists)
{
    // Text set before Create is dropped, so GetText stays empty.
    CProgressWnd progress;
    progress.SetText(QStringLiteral("early"));
    EXPECT_TRUE(progress.GetText().isEmpty());
    QWidget owner;
    owner.resize(300, 200);
    owner.show();
    ASSERT_TRUE(progress.Create(&owner, QStringLiteral("Add PDF")));
    EXPECT_EQ(progress.windowTitle(), QStringLiteral("Add PDF"));
    EXPECT_TRUE(progress.isVisible());
    // 24 + 900 + 12 = 936 characters; GetText must return all of them, uncut.
    const QString longText = QStringLiteral("Add PDF File:/home/user/") + QString(900, QLatin1Char('x'))
        + QStringLiteral(".pdf Success");
    progress.SetText(longText);
    EXPECT_EQ(progress.GetText(), longText);
    // The Cancel button stands right-aligned below three lines of text.
    const QRect button = progress.CancelButton()->geometry();
    // QRect::right() is inclusive, so the button's right edge is 490, 10 pixels inside the
    // 500-wide window.
    EXPECT_EQ(button.right() + 1, 490);
    EXPECT_EQ(progress.width(), 500);
    EXPECT_EQ(progress.CancelButton()->text(), QStringLiteral(" Cancel "));
}

TEST(ProgressWindow, EscapeCancelsAndHides)
{
    QWidget owner;
    owner.show();
    CProgressWnd progress;
    ASSERT_TRUE(progress.Create(&owner));
    ASSERT_TRUE(progress.isVisible());
    // Escape typed anywhere while the owner pumps.
    bool typed = false;
    // The zero timer fires once qWaitFor pumps events, so this Escape reaches the owner through
    // the normal loop, not through PeekAndPump.
    QTimer::singleShot(0, &owner, [&] {
        QTest::keyClick(&owner, Qt::Key_Escape);
        typed = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return typed; }));
    EXPECT_FALSE(progress.Cancelled()) << "Escape outside the pump is the owner's";
    // The posted key press waits in the queue until PeekAndPump delivers it; Escape there cancels
    // the window and hides it.
    QCoreApplication::postEvent(&owner, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    progress.PeekAndPump();
    EXPECT_TRUE(progress.Cancelled());
    EXPECT_FALSE(progress.isVisible());

    CProgressWnd second;
    ASSERT_TRUE(second.Create(&owner));
    // Escape typed on the progress window itself cancels too, with no PeekAndPump.
    QTest::keyClick(&second, Qt::Key_Escape);
    EXPECT_TRUE(second.Cancelled());
    EXPECT_FALSE(second.isVisible());
}

TEST(ProgressWindow, ModalModeDisablesAndReEnablesTheOwner)
{
    QWidget top;
    // The owner is a child of top, and GoModal disables top, the topmost window, not just the
    // owner.
    QWidget* owner = new QWidget(&top);
    top.show();
    {
        CProgressWnd progress;
        ASSERT_TRUE(progress.Create(owner));
        ASSERT_EQ(progress.GoModal(), 1);
        EXPECT_TRUE(progress.IsModal());
        EXPECT_FALSE(top.isEnabled()) << "the topmost enabled window is disabled";
        // The progress window and its Cancel button stay enabled, so the user can still cancel.
        EXPECT_TRUE(progress.isEnabled());
        EXPECT_TRUE(progress.CancelButton()->isEnabled());

        // A click on Cancel cancels.
        QTest::mouseClick(progress.CancelButton(), Qt::LeftButton);
        EXPECT_TRUE(progress.Cancelled());
        // Cancelling does not end modal mode; only DestroyWindow enables top again.
        EXPECT_FALSE(top.isEnabled()) << "still modal until destroyed";
        progress.DestroyWindow();
        EXPECT_TRUE(top.isEnabled());
    }
    {
        // This time there is no DestroyWindow: leaving the block destroys the object, and that
        // must enable top, as checked after the block.
        CProgressWnd progress;
        ASSERT_TRUE(progress.Create(&top));
        progress.GoModal();
        EXPECT_FALSE(top.isEnabled());
    }
    EXPECT_TRUE(top.isEnabled()) << "destroying the modal window re-enables the owner";
}

TEST(ProgressWindow, AQuitDuringThePumpStillEndsTheMainLoop)
{
    QWidget owner;
    owner.show();
    CProgressWnd progress;
    progress.Create(&owner);
    bool pumped = false;
    QTimer::singleShot(0, [&] {
        // The quit is queued, so the PeekAndPump below is what meets it.
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        progress.PeekAndPump();
        pumped = true;
    });
    // If the quit were swallowed, the failsafe would end the loop with 7 after 5 s, so the test
    // fails instead of hanging.
    QTimer failsafe;
    failsafe.setSingleShot(true);
    QObject::connect(&failsafe, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    failsafe.start(5000);
    EXPECT_EQ(QApplication::exec(), 0) << "the main loop ended through the quit";
    EXPECT_TRUE(pumped);
}

// --- hyperlink ------------------------------------------------------------------------

TEST(Hyperlink, AddressAndTextStandInForEachOther)
{
    // The arguments are the text, then the address; an empty address is taken from the text and
    // shown as the tooltip.
    CHyperLink fromText(QStringLiteral("https://example.org/"), QString());
    EXPECT_EQ(fromText.GetURL(), QStringLiteral("https://example.org/"));
    EXPECT_EQ(fromText.toolTip(), QStringLiteral("https://example.org/"));
    // An empty text is taken from the address; the link is underlined and shows a pointing-hand
    // cursor.
    CHyperLink fromAddress(QString(), QStringLiteral("https://example.org/download.html"));
    EXPECT_EQ(fromAddress.text(), QStringLiteral("https://example.org/download.html"));
    EXPECT_TRUE(fromAddress.font().underline());
    EXPECT_EQ(fromAddress.cursor().shape(), Qt::PointingHandCursor);
}

TEST(Hyperlink, FittingKeepsTheEdgeOfItsAlignment)
{
    QWidget parent;
    parent.resize(400, 100);
    CHyperLink link(QStringLiteral("short"), QStringLiteral("https://example.org/"), &parent);
    // The rectangle spans x 100 to 299 and y 20 to 59.
    link.setGeometry(100, 20, 200, 40);
    link.setAlignment(Qt::AlignRight | Qt::AlignTop);
    link.setText(QStringLiteral("a somewhat longer text"));
    // PositionWindow makes the width the text's advance and keeps the edges the alignment names:
    // right 299 and top 20.
    link.PositionWindow();
    EXPECT_EQ(link.geometry().right(), 299);
    EXPECT_EQ(link.geometry().top(), 20);
    EXPECT_EQ(link.width(), link.fontMetrics().horizontalAdvance(link.text()));

    link.setGeometry(100, 20, 200, 40);
    link.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    link.PositionWindow();
    EXPECT_EQ(link.geometry().left(), 100);
    // The vertical centre stays at (20 + 59) / 2 = 39 when the height changes.
    EXPECT_EQ(link.geometry().center().y(), 39);
}

TEST(Hyperlink, ErrorTexts)
{
    // Code 26 maps to a text with a trailing space, and a code without a text is named by its
    // number in parentheses.
    EXPECT_EQ(HyperlinkErrorText(26), QStringLiteral("A sharing violation occurred. "));
    EXPECT_EQ(HyperlinkErrorText(4), QStringLiteral("Unknown Error (4) occurred."));
    EXPECT_EQ(HyperlinkErrorText(2), QStringLiteral("The specified file was not found."));
    // A missing path returns 2, the code mapped to "The specified file was not found.".
    EXPECT_EQ(OpenWithDesktop(QStringLiteral("/nonexistent/folder/file.htm")), 2);
}

TEST(Hyperlink, FollowingMarksVisitedOrReportsTheFailure)
{
    CHyperLink link(QStringLiteral("Download"), QStringLiteral("https://example.org/"));
    // The test shows the colour order: first before a visit, second after it, third while hovered.
    link.SetColours(QColor(100, 0, 0), QColor(20, 20, 255), QColor(0, 200, 0));
    QStringList opened;
    // The opener takes the place of real opening; returning 42 leaves the link visited.
    link.SetOpener([&](const QString& address) {
        opened << address;
        return 42;
    });
    // mouseClick clicks the widget's centre, which lies on the text once it is sized to its hint.
    link.resize(link.sizeHint());
    link.show();
    EXPECT_EQ(link.palette().color(QPalette::WindowText), QColor(100, 0, 0));
    QTest::mouseClick(&link, Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://example.org/")});
    EXPECT_TRUE(link.IsVisited());
    EXPECT_EQ(link.palette().color(QPalette::WindowText), QColor(20, 20, 255));

    // Entering shows the hover colour, and leaving restores the visited colour, not the first one.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(&link, &enter);
    EXPECT_EQ(link.palette().color(QPalette::WindowText), QColor(0, 200, 0));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&link, &leave);
    EXPECT_EQ(link.palette().color(QPalette::WindowText), QColor(20, 20, 255));

    CHyperLink failing(QStringLiteral("x"), QStringLiteral("https://example.org/"));
    failing.SetOpener([](const QString&) { return 26; });
    QString shown;
    // The error box is modal and blocks FollowLink, so this zero timer runs inside the box's own
    // loop, reads it and accepts it.
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->windowTitle() + QLatin1Char('|') + box->text();
            box->accept();
        }
    });
    EXPECT_EQ(failing.FollowLink(), 26);
    EXPECT_EQ(shown, QStringLiteral("Error|Unable to open hyperlink:\n\nA sharing violation occurred. "));
    // A failed opening leaves the link unvisited.
    EXPECT_FALSE(failing.IsVisited());
}

} // namespace
