// The main window on a real X display (run under xvfb-run), in English and
// German, at its smallest size and enlarged: the list, its cover and the
// format tiles grow with the window, and the content lines up at one left
// and one right edge with the bars above and below it, on the screen as in
// the widgets' places. The photographs are kept in the build tree
// (app-screenshots/main_<language>_<size>.png).
#include "app/controls/coolbuttonbar.h"
#include "app/controls/cooltoolbar.h"
#include "app/controls/lvcover.h"
#include "app/controls/xlistctrl.h"
#include "app/language.h"
#include "app/pdfrezovirordlg.h"
#include "app/settingsstorage.h"
#include "app/sidepanels.h"
#include "app/tests/apptestutil.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString kShots = QStringLiteral(TRANCEL_BINARY_DIR "/app-screenshots");
// The window's background, where nothing is drawn.
constexpr QRgb kBackground = 0xE9E9E9;

struct ShotCase {
    const char* language;
    const char* size;   // "small": the smallest allowed; "large": 1590 x 990
};

std::string CaseName(const testing::TestParamInfo<ShotCase>& info)
{
    return std::string(info.param.language) + "_" + info.param.size;
}

// What the screen shows where `window` is.
QImage OnScreen(QWidget* window)
{
    const QPoint at = window->mapToGlobal(QPoint(0, 0));
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, at.x(), at.y(), window->width(), window->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The rightmost column of row `y` that is not the window's background
// (the window's own frame at its right edge left out); -1 none.
int LastDrawn(const QImage& shot, int y)
{
    for (int x = shot.width() - 2; x >= 0; --x)
        if ((shot.pixel(x, y) & 0xFFFFFF) != kBackground)
            return x;
    return -1;
}

// The leftmost such column; -1 none.
int FirstDrawn(const QImage& shot, int y)
{
    for (int x = 1; x < shot.width(); ++x)
        if ((shot.pixel(x, y) & 0xFFFFFF) != kBackground)
            return x;
    return -1;
}

class MainWindowShots : public testing::TestWithParam<ShotCase> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"))
            << "run under xvfb-run with QT_QPA_PLATFORM=xcb";
        saved_ = GetCurrentLanguage();
        QDir().mkpath(kShots);
    }
    void TearDown() override { SetCurrentLanguage(saved_); }

private:
    QString saved_;
};

TEST_P(MainWindowShots, ContentFillsTheWindowAndLinesUp)
{
    apptest::FreshHome home;
    CSettingsStorageMemory storage;
    storage.values["languageID"] = QString::fromLatin1(GetParam().language);
    CPdfRezovirorDlg dlg(storage);
    dlg.move(0, 0);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    const bool large = std::string(GetParam().size) == "large";
    const QSize size = large ? QSize(1590, 990) : dlg.minimumSize();
    dlg.resize(size);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.size() == size; }, 20000));

    // The widgets' places: one left edge, one right edge, the convert button
    // ending with the panel.
    const QRect list = dlg.List()->geometry();
    const QRect cover = dlg.Cover()->geometry();
    const QRect tiles = dlg.ButtonBar(kBarFormats)->geometry();
    const QRect panel = dlg.OutputPanel()->geometry();
    const QRect convert = dlg.ToolBar(kBarConvert)->geometry();
    const QRect tools = dlg.ToolBar(kBarListTools)->geometry();
    const int left = list.left();
    const int right = list.right();
    for (const QRect& r : {cover, tiles, panel, dlg.ToolBar(kBarAddFiles)->geometry(),
                           dlg.ButtonBar(kBarPanels)->geometry()})
        EXPECT_EQ(r.left(), left);
    for (const QRect& r : {cover, tiles, convert, tools})
        EXPECT_EQ(r.right(), right);
    EXPECT_EQ(convert.bottom(), panel.bottom());
    EXPECT_EQ(list.left(), dlg.width() - 1 - right) << "the same margin left and right";
    EXPECT_LT(panel.bottom(), dlg.height() - 1);
    if (large) {
        // 990 pixels leave room for many more rows than the smallest window.
        EXPECT_GE(list.height() / 20, 25);
        // The tiles fill the wider bar; the cover's picture has room for its
        // own size.
        const COOLBARBUTTON& last = dlg.ButtonBar(kBarFormats)->Buttons().back();
        EXPECT_EQ(last.x + last.width, tiles.width());
        EXPECT_EQ(dlg.Cover()->HotRect().size(), QSize(122, 131));
    }

    // What the screen shows: the shot is kept to look at.
    QImage shot;
    const QImage painted = dlg.grab().toImage().convertToFormat(QImage::Format_RGB32);
    static_cast<void>(QTest::qWaitFor([&] { return (shot = OnScreen(&dlg)) == painted; }, 20000));
    const QString name = QStringLiteral("main_%1_%2").arg(GetParam().language, GetParam().size);
    ASSERT_TRUE(shot.save(kShots + QLatin1Char('/') + name + QStringLiteral(".png")));
    ASSERT_EQ(shot.size(), dlg.size());
    // Across the middle of the cover and of the tiles drawing starts at the
    // left edge and ends at the right edge; the convert button ends there
    // too.
    for (const QRect& r : {cover, tiles}) {
        EXPECT_EQ(FirstDrawn(shot, r.center().y()), left) << "row " << r.center().y();
        EXPECT_EQ(LastDrawn(shot, r.center().y()), right) << "row " << r.center().y();
    }
    EXPECT_NEAR(LastDrawn(shot, convert.center().y()), right, 2);

    // Merging on: the convert button says "Merge", the panel keeps its
    // width.
    dlg.OnCoolBarCommand(503);
    ASSERT_TRUE(dlg.IsMergeOn());
    EXPECT_EQ(dlg.LayoutPanel()->geometry(), panel);
    EXPECT_EQ(dlg.ToolBar(kBarConvert)->geometry().right(), right);
    dlg.close();
}

INSTANTIATE_TEST_SUITE_P(MainWindow, MainWindowShots,
                         testing::Values(ShotCase{"en", "small"}, ShotCase{"en", "large"},
                                         ShotCase{"de", "small"}, ShotCase{"de", "large"}),
                         CaseName);

} // namespace
