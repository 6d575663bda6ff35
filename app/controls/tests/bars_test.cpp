// The button bar and the tool bar: their pictures state by state, the
// stretched wide bar, and the commands a click posts.
#include "app/controls/tests/qtenv.h"

#include "app/controls/bartables.h"
#include "app/controls/bitmaps.h"
#include "app/controls/coolbuttonbar.h"
#include "app/controls/cooltoolbar.h"
#include "app/controls/langstring.h"
#include "app/controls/windowmessage.h"

#include <QApplication>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <vector>

using controlstest::Grab;

namespace {

using Receiver = controlstest::MessageReceiver;

// The output format bar's button table, indexed by button position in the checks below.
const COOLBARBUTTON* const kFormatButtons = kOutputFormatBar.buttons.data();

// The format buttons without their names: the bar shows only its picture.
std::vector<COOLBARBUTTON> Unnamed(std::span<const COOLBARBUTTON> buttons)
{
    // Zeroing nameId keeps the bar from drawing tile names, so a screenshot can be compared pixel
    // for pixel with the sprite.
    std::vector<COOLBARBUTTON> out(buttons.begin(), buttons.end());
    for (COOLBARBUTTON& b : out)
        b.nameId = 0;
    return out;
}

bool SameRegion(const QImage& a, const QRect& ra, const QImage& b, const QRect& rb)
{
    // Both regions are converted to RGB32 first, so a screenshot and a loaded sprite of different
    // formats compare by colour alone.
    return a.copy(ra).convertToFormat(QImage::Format_RGB32)
        == b.copy(rb).convertToFormat(QImage::Format_RGB32);
}

QImage Sprite(int id)
{
    // A bitmap resource as an RGB32 image, ready for SameRegion and pixel reads.
    return LoadBitmapResource(id).toImage().convertToFormat(QImage::Format_RGB32);
}

class ButtonBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        controlstest::InstallLangStrings();
        window = std::make_unique<QWidget>();
        // The window is wider than the 880 x 75 bar, so the bar can later be resized to 1000 and
        // 1320 inside it.
        window->resize(1100, 120);
        bar = new CCoolButtonBar(window.get());
        bar->SetButtons(kOutputFormatBar.states, Unnamed(kOutputFormatBar.buttons), kOutputFormatBar.bitmapId);
        bar->SetTarget(&receiver, WM_COOLBAR_COMMAND);
        bar->setGeometry(0, 0, 880, 75);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Where the sprite's state image for `state` (0 normal .. 3 disabled)
    // holds button `b`.
    static QRect SpriteRect(int state, const COOLBARBUTTON& b)
    {
        // Top rows of the normal, hover, pressed and disabled images in the sprite. The gaps are
        // 79, 81 and 80, so they are listed rather than computed.
        const int y[] = {0, 79, 160, 240};
        return QRect(b.x, y[state] + b.y, b.width, b.height);
    }

    // Compares button `index` at its own place in the shot with the same button's area in the
    // state image `state`.
    void ExpectButtonShows(const QImage& shot, int index, int state)
    {
        const COOLBARBUTTON& b = kFormatButtons[index];
        EXPECT_TRUE(SameRegion(shot, QRect(b.x, b.y, b.width, b.height), sprite, SpriteRect(state, b)))
            << "button " << index << " state " << state;
    }

    // Clicks post their commands rather than send them, so the posted events must be delivered
    // before the receiver's messages are read.
    void Post() { QApplication::sendPostedEvents(&receiver); }

    QImage sprite = Sprite(143);
    Receiver receiver;
    std::unique_ptr<QWidget> window;
    CCoolButtonBar* bar = nullptr;
};

TEST_F(ButtonBarTest, EachButtonShowsTheSpriteOfItsState)
{
    ASSERT_FALSE(sprite.isNull());
    QImage shot = Grab(bar);
    // An untouched bar is exactly the first 880 x 75 pixels of the sprite, which is its normal
    // state image.
    EXPECT_TRUE(SameRegion(shot, QRect(0, 0, 880, 75), sprite, QRect(0, 0, 880, 75)));

    // x 188 lies inside the second button, whose left edge is at 128; the buttons used below start
    // 125 apart, at 128, 253, 378 and 503.
    QTest::mouseMove(bar, QPoint(128 + 60, 30));
    shot = Grab(bar);
    ExpectButtonShows(shot, 1, 1);
    ExpectButtonShows(shot, 0, 0);
    ExpectButtonShows(shot, 2, 0);

    // The press on the third button comes after the hover on the second, so the check below shows
    // that the press takes the hover away.
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, QPoint(253 + 60, 30));
    shot = Grab(bar);
    ExpectButtonShows(shot, 2, 2);
    ExpectButtonShows(shot, 1, 0);   // a press replaces the hover
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(253 + 60, 30));

    // DisableButton takes a command code, and code 4 is the button at index 3 that
    // ExpectButtonShows checks next; the codes run one above the indices.
    bar->DisableButton(4);
    QTest::mouseMove(bar, QPoint(378 + 60, 30));
    shot = Grab(bar);
    ExpectButtonShows(shot, 3, 3);
    // Buttons 0 to 2, left of x 378, keep their normal images while the mouse rests on the
    // disabled button.
    EXPECT_TRUE(SameRegion(shot, QRect(0, 0, 378, 74), sprite, QRect(0, 0, 378, 74)))
        << "a disabled button does not hover";
    bar->EnableAllButtons();
    // The repaint makes the re-enabled state visible before the grab.
    bar->repaint();
    ExpectButtonShows(Grab(bar), 3, 0);
}

TEST_F(ButtonBarTest, AWideBarRepeatsItsMiddleColumn)
{
    const int w = sprite.width();
    // The bar is made wider than its sprite, which is w pixels wide.
    bar->resize(1000, 75);
    const QImage shot = Grab(bar);
    const int right = bar->width();
    // The bar copies the sprite up to column w - 6. Each column from there to 7 pixels before the
    // bar's right edge repeats sprite column w - 6. The last six columns come from sprite columns
    // w - 10 to w - 5.
    EXPECT_TRUE(SameRegion(shot, QRect(0, 0, w - 6, 75), sprite, QRect(0, 0, w - 6, 75)));
    for (int x = w - 6; x <= right - 7; ++x)
        ASSERT_TRUE(SameRegion(shot, QRect(x, 0, 1, 75), sprite, QRect(w - 6, 0, 1, 75))) << x;
    EXPECT_TRUE(SameRegion(shot, QRect(right - 6, 0, 6, 75), sprite, QRect(w - 10, 0, 6, 75)));
}

// A stretching bar shares out its extra width among the tiles: they fill
// the bar, each keeps its edges and its icon at their own size, and a click
// finds the tile under it; at its natural size it is its picture.
TEST_F(ButtonBarTest, AStretchingBarSharesItsWidthAmongTheTiles)
{
    // At its natural 880 pixels a stretching bar is still exactly its picture.
    bar->SetStretch(true);
    EXPECT_TRUE(SameRegion(Grab(bar), QRect(0, 0, 880, 75), sprite, QRect(0, 0, 880, 75)));
    // 1320 is 880 x 1.5, so each tile should end up about half again as wide as its given width.
    bar->resize(1320, 75);
    const QImage shot = Grab(bar);
    const std::vector<COOLBARBUTTON>& laid = bar->Buttons();
    ASSERT_EQ(laid.size(), 7u);
    EXPECT_EQ(laid.front().x, 0);
    // The tiles fill the bar from 0 to its right edge with no margin left over.
    EXPECT_EQ(laid.back().x + laid.back().width, 1320);
    for (std::size_t i = 0; i < laid.size(); ++i) {
        const COOLBARBUTTON& given = kFormatButtons[i];
        const COOLBARBUTTON& b = laid[i];
        // A tolerance of 2 pixels absorbs the rounding when the extra width is shared out.
        EXPECT_NEAR(b.width, given.width * 3 / 2, 2) << i;
        // The tile's 8-pixel left and right edges are copied unstretched from the given tile.
        EXPECT_TRUE(SameRegion(shot, QRect(b.x, 0, 8, 74), sprite, QRect(given.x, 0, 8, 74))) << i;
        EXPECT_TRUE(SameRegion(shot, QRect(b.x + b.width - 8, 0, 8, 74), sprite,
                               QRect(given.x + given.width - 8, 0, 8, 74)))
            << i;
        // The icon, 34 pixels wide in the tile's middle, unscaled.
        bool icon = false;
        // The tile's half width may round differently from the given one's, so offsets from -2 to
        // 2 are tried for the unscaled 34 x 44 icon.
        for (int d = -2; d <= 2 && !icon; ++d)
            icon = SameRegion(shot, QRect(b.x + b.width / 2 - 17 + d, 8, 34, 44), sprite,
                              QRect(given.x + given.width / 2 - 17, 8, 34, 44));
        EXPECT_TRUE(icon) << "tile " << i;
    }
    // x 1300 lies in the last tile, whose code is 7.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(1320 - 20, 30));
    Post();
    ASSERT_EQ(receiver.messages.size(), 1u);
    EXPECT_EQ(receiver.messages[0].second, 7u);
}

TEST_F(ButtonBarTest, AClickPostsTheCodeOfTheEnabledButtonUnderTheRelease)
{
    const auto click = [&](QPoint press, QPoint release) {
        QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, press);
        // The move comes before the release, as in a real drag, so the bar sees the mouse over the
        // release point.
        QTest::mouseMove(bar, release);
        QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, release);
        Post();
    };
    // Points 60 pixels into the first, second and fifth buttons.
    const QPoint first(60, 30), second(128 + 60, 30), fifth(503 + 60, 30);

    // A press on the first button and a release on the second post the second button's code 2,
    // because the button under the release decides.
    click(first, second);
    ASSERT_EQ(receiver.messages.size(), 1u);
    EXPECT_EQ(receiver.messages[0].first, WM_COOLBAR_COMMAND);
    EXPECT_EQ(receiver.messages[0].second, 2u);

    bar->DisableButton(5);
    receiver.messages.clear();
    click(first, fifth);
    EXPECT_TRUE(receiver.messages.empty()) << "released over a disabled button";
    // Pressing on the disabled button does not block the command, because only the button under
    // the release counts.
    click(fifth, second);
    ASSERT_EQ(receiver.messages.size(), 1u) << "pressed on a disabled button";
    EXPECT_EQ(receiver.messages[0].second, 2u);
    receiver.messages.clear();
    // (870, 74) lies inside the 880 x 75 bar but on no button, so nothing is posted.
    click(first, QPoint(870, 74));   // below the buttons, inside the bar
    EXPECT_TRUE(receiver.messages.empty());

    // Clearing the target stops every command, even for a press and release on the same enabled
    // button.
    bar->SetTarget(nullptr, WM_COOLBAR_COMMAND);
    click(first, first);
    EXPECT_TRUE(receiver.messages.empty()) << "no target, no command";
}

TEST_F(ButtonBarTest, TooltipsComeFromTheStringTable)
{
    const auto tipAt = [&](QPoint pos) {
        QHelpEvent help(QEvent::ToolTip, pos, bar->mapToGlobal(pos));
        QApplication::sendEvent(bar, &help);
        // The helper returns empty when no tooltip is showing, which is how the missing tooltips
        // before InitToolTips are seen.
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_TRUE(tipAt(QPoint(60, 30)).isEmpty()) << "no tooltips before InitToolTips";
    bar->InitToolTips();
    // The installed lookup answers "text <id>", so each expected tip names the string id of that
    // button's tooltip.
    EXPECT_EQ(tipAt(QPoint(60, 30)), QStringLiteral("text 137"));
    EXPECT_EQ(tipAt(QPoint(753 + 10, 30)), QStringLiteral("text 178"));
}

// The format tiles' names are text drawn by the bar in the ink of each
// tile's state, centred under the picture; the picture holds none: in each
// state its name band is one colour across every row of a tile.
TEST_F(ButtonBarTest, TileNamesAreDrawnAndNotInThePicture)
{
    for (int state = 0; state < 4; ++state) {
        for (int i = 0; i < 7; ++i) {
            const QRect tile = SpriteRect(state, kFormatButtons[i]);
            // Rows 54 to 70 of every tile, with 10 pixels left out at each side, form the name
            // band; every pixel in a row must match the row's first, which leaves no room for
            // baked-in text.
            for (int y = tile.top() + 54; y < tile.top() + 71; ++y)
                for (int x = tile.left() + 10; x < tile.right() - 10; ++x)
                    ASSERT_EQ(sprite.pixel(x, y), sprite.pixel(tile.left() + 10, y))
                        << "state " << state << " tile " << i << " at " << x << "," << y;
        }
    }
    CCoolButtonBar named(window.get());
    // This bar keeps its names, unlike the fixture's bar.
    named.SetButtons(kOutputFormatBar.states, kOutputFormatBar.buttons, kOutputFormatBar.bitmapId);
    named.setGeometry(0, 0, 880, 75);
    // Code 3 is the tile at index 2, so that tile draws its name in the white disabled ink and
    // shows the disabled image from row 240.
    named.DisableButton(3);
    named.show();
    const QImage shot = Grab(&named);
    for (int i = 0; i < 7; ++i) {
        // The name ids run from 602 for the first tile to 608 for the seventh.
        EXPECT_EQ(named.Name(i), QStringLiteral("text %1").arg(602 + i));
        const QRect area = named.NameArea(i);
        // The name, centred in its area in the name font, must fit the area whole.
        const QRect drawn = QFontMetrics(CCoolButtonBar::NameFont())
                                .boundingRect(area, Qt::AlignHCenter | Qt::AlignVCenter, named.Name(i));
        EXPECT_TRUE(area.contains(drawn)) << i;
        const QColor ink = i == 2 ? QColor(255, 255, 255) : QColor(64, 72, 86);
        // More than 10 pixels of the expected ink show that a name was drawn in the right colour.
        EXPECT_GT(controlstest::CountColor(shot, area, ink), 10) << "tile " << i;
        // Outside the name band the tile is its picture.
        EXPECT_TRUE(SameRegion(shot, QRect(area.left(), 0, area.width(), 54), sprite,
                               QRect(area.left(), i == 2 ? 240 : 0, area.width(), 54)))
            << "tile " << i;
    }
}

TEST(ButtonBarLabels, LabelsAreDrawnOverTheSprite)
{
    controlstest::InstallLangStrings();
    // The panel switch with the second label left out.
    std::vector<COOLBARBUTTON> buttons(kPanelSwitchBar.buttons.begin(), kPanelSwitchBar.buttons.end());
    // With the second label gone, the right half must equal the sprite while the left half differs
    // where its label is drawn.
    buttons[1].labelId = 0;
    CCoolButtonBar bar;
    bar.SetButtons(kPanelSwitchBar.states, buttons, kPanelSwitchBar.bitmapId);
    // Two 96-pixel buttons, one row of 19 pixels.
    bar.resize(192, 19);
    const QImage shot = Grab(&bar);
    const QImage sprite = Sprite(1063);
    EXPECT_FALSE(SameRegion(shot, QRect(0, 0, 96, 19), sprite, QRect(0, 0, 96, 19)));
    EXPECT_TRUE(SameRegion(shot, QRect(96, 0, 96, 19), sprite, QRect(96, 0, 96, 19)));
    // Black ink inside the first button shows its label text.
    EXPECT_GT(controlstest::CountColor(shot, QRect(5, 2, 80, 16), Qt::black), 5);
}

// A label longer than its button widens the button to the label's width in
// the label font; the buttons after it move right, keep their own picture,
// and every label is whole.
TEST(ButtonBarLabels, ALongLabelWidensItsButtonAndMovesTheNext)
{
    // Only string id 208 is long; every other string is "short".
    SetLangStringLookup([](int id) {
        return id == 208 ? QStringLiteral("a label much longer than ninety-six pixels") : QStringLiteral("short");
    });
    CCoolButtonBar bar;
    bar.SetButtons(kPanelSwitchBar.states, kPanelSwitchBar.buttons, kPanelSwitchBar.bitmapId);
    bar.resize(bar.sizeHint());
    const QFontMetrics metrics(CCoolButtonBar::LabelFont());
    const COOLBARBUTTON first = bar.Buttons()[0];
    const COOLBARBUTTON second = bar.Buttons()[1];
    // The widened button holds the whole label after its kLabelLeft inset.
    EXPECT_GE(first.width, metrics.horizontalAdvance(bar.Label(0)) + CCoolButtonBar::kLabelLeft);
    EXPECT_GT(first.width, 96);
    EXPECT_EQ(second.x, first.x + first.width);
    EXPECT_EQ(second.width, 96);
    EXPECT_EQ(bar.sizeHint().width(), second.x + second.width);
    // The second button is its part of the sprite, moved; the first keeps
    // its sprite's left edge.
    const QImage shot = Grab(&bar);
    const QImage sprite = Sprite(1063);
    // A 30-pixel strip 60 pixels into the second button shows that button's own sprite part, moved
    // right with it.
    EXPECT_TRUE(SameRegion(shot, QRect(second.x + 60, 0, 30, 19), sprite, QRect(96 + 60, 0, 30, 19)));
    EXPECT_TRUE(SameRegion(shot, QRect(0, 0, 4, 19), sprite, QRect(0, 0, 4, 19)));
    // A switch to shorter labels gives the buttons their own widths back.
    SetLangStringLookup([](int) { return QStringLiteral("short"); });
    // The reload goes through the window message, which makes the bar measure its labels again.
    SendWindowMessage(&bar, WM_RELOAD_LANGUAGE, 0, 0);
    EXPECT_EQ(bar.Buttons()[0].width, 96);
    EXPECT_EQ(bar.Buttons()[1].x, 96);
    EXPECT_EQ(bar.sizeHint().width(), 192);
    // The lookup is replaced for every later test, so the standard "text <id>" strings are put
    // back.
    controlstest::InstallLangStrings();
}

// --- the tool bar ------------------------------------------------------------------

class ToolBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        controlstest::InstallLangStrings();
        window = std::make_unique<QWidget>();
        window->resize(600, 80);
        bar = new CCoolToolBar(window.get());
        bar->SetTarget(&receiver, WM_COOLBAR_COMMAND);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void Place()
    {
        // The slot rectangles are laid out by painting and used for hit tests, so the repaint must
        // come before any click or ButtonRect call.
        bar->setGeometry(0, 0, bar->GetTotalWidth(), bar->sizeHint().height());
        bar->repaint();
    }

    Receiver receiver;
    std::unique_ptr<QWidget> window;
    CCoolToolBar* bar = nullptr;
};

TEST_F(ToolBarTest, PictureButtonsShowTheirStateImages)
{
    // Up (disabled image = normal), down, options: the small buttons without
    // text.
    std::vector<COOLTOOLBUTTON> defs(kListToolButtons + 1, kListToolButtons + 4);
    for (COOLTOOLBUTTON& def : defs)
        def.textId = 0;
    // Only the first button is forced on; the other two keep the states in the table, and the shot
    // shows the second one disabled.
    defs[0].state = 1;
    ASSERT_EQ(bar->SetButtons(defs), 1);
    Place();
    // Three 20-pixel pictures side by side give 60.
    EXPECT_EQ(bar->GetTotalWidth(), 60);
    const QImage up = Sprite(176), down = Sprite(174), options = Sprite(144);
    QImage shot = Grab(bar);
    EXPECT_TRUE(SameRegion(shot, QRect(0, 0, 20, 19), up, QRect(0, 0, 20, 19)));
    // The down button's disabled image sits at y 19 in its sprite's column of state images.
    EXPECT_TRUE(SameRegion(shot, QRect(20, 0, 20, 19), down, QRect(0, 19, 20, 19)))
        << "disabled image";
    EXPECT_TRUE(SameRegion(shot, QRect(40, 0, 20, 19), options, QRect(0, 0, 20, 19)));

    // x 50 is inside the options button, whose pressed image is at y 19 of its sprite.
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, QPoint(50, 9));
    shot = Grab(bar);
    EXPECT_TRUE(SameRegion(shot, QRect(40, 0, 20, 19), options, QRect(0, 19, 20, 19)))
        << "pressed image";
    QTest::mouseMove(bar, QPoint(10, 9));
    // The release over the enabled up button posts its code 501, not the code of the options
    // button where the press began.
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(10, 9));
    QApplication::sendPostedEvents(&receiver);
    ASSERT_EQ(receiver.messages.size(), 1u);
    EXPECT_EQ(receiver.messages[0].second, 501u) << "the button under the release";

    receiver.messages.clear();
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, QPoint(10, 9));
    QTest::mouseMove(bar, QPoint(30, 9));
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(30, 9));
    QApplication::sendPostedEvents(&receiver);
    EXPECT_TRUE(receiver.messages.empty()) << "released over the disabled button";

    // None of these buttons has code 301, so the convert state reads as 0.
    EXPECT_EQ(bar->IsConvertEnabled(), 0);
    // Enabling the down button makes a plain click on it post 502.
    bar->EnableButton(502);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(30, 9));
    QApplication::sendPostedEvents(&receiver);
    ASSERT_EQ(receiver.messages.size(), 1u);
    EXPECT_EQ(receiver.messages[0].second, 502u);
}

TEST_F(ToolBarTest, TextWidensTheButtonBetweenItsCaps)
{
    COOLTOOLBUTTON gap{};
    // Code -2 makes an entry a gap, which adds its 7 pixels between the two buttons.
    gap.code = -2;
    gap.gap = 7;
    const std::vector<COOLTOOLBUTTON> defs = {kAddFilesButton, gap, kConvertButton};
    bar->SetButtons(defs);
    Place();
    const QRect add = bar->ButtonRect(201);
    const QRect convert = bar->ButtonRect(301);
    // The add picture is 72 pixels wide, as its right cap at columns 62 to 71 of sprite 138 shows,
    // so its text must widen it.
    ASSERT_GT(add.width(), 72) << "the text widens the button";
    EXPECT_EQ(convert.left(), add.right() + 1 + 7) << "the gap";
    EXPECT_EQ(bar->GetTotalWidth(), add.width() + 7 + convert.width());

    const QImage shot = Grab(bar);
    const QImage sprite = Sprite(138);
    // The first 50 columns are the add button's picture unstretched; the last 10 columns of the
    // widened button are its right cap.
    EXPECT_TRUE(SameRegion(shot, QRect(0, 0, 50, 34), sprite, QRect(0, 0, 50, 34))) << "left cap";
    EXPECT_TRUE(SameRegion(shot, QRect(add.right() + 1 - 10, 0, 10, 34), sprite,
                           QRect(62, 0, 10, 34)))
        << "right cap";

    EXPECT_EQ(bar->IsConvertEnabled(), 0);
    bar->EnableButton(301);
    EXPECT_EQ(bar->IsConvertEnabled(), 1);
}

TEST_F(ToolBarTest, ALanguageChangeRenewsTooltipsAndTextsAndKeepsStates)
{
    const std::vector<COOLTOOLBUTTON> defs = {kAddFilesButton};
    bar->SetButtons(defs);
    // The add button is disabled before the language change, to show that the reload keeps it
    // disabled.
    bar->SetButtonState(201, 0);
    Place();
    const auto tip = [&] {
        // A point inside the add button for the tooltip request.
        const QPoint pos(20, 17);
        QHelpEvent help(QEvent::ToolTip, pos, bar->mapToGlobal(pos));
        QApplication::sendEvent(bar, &help);
        return QToolTip::text();
    };
    EXPECT_EQ(tip(), QStringLiteral("text 256"));
    const int width = bar->GetTotalWidth();

    // A longer text for every id, so the reloaded button must grow.
    SetLangStringLookup([](int id) { return QStringLiteral("ein viel längerer Text %1").arg(id); });
    SendWindowMessage(bar, WM_RELOAD_LANGUAGE, 0, 0);
    EXPECT_EQ(tip(), QStringLiteral("ein viel längerer Text 256"));
    EXPECT_EQ(bar->ButtonText(201), QStringLiteral("ein viel längerer Text 138"));
    EXPECT_GT(bar->GetTotalWidth(), width) << "the bar is as wide as its new text";
    EXPECT_EQ(bar->ButtonState(201), 0) << "the state stays";
}

} // namespace
