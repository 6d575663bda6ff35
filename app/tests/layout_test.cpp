// The windows in every shipped language, at their default, their smallest
// and a large size: no visible control overlaps another or leaves its parent,
// and every text fits the control that shows it, measured with the font the
// control really uses. With LAYOUT_SHOTS_DIR set, pictures of the windows
// are written there.
#include "app/controls/coolbuttonbar.h"
#include "app/controls/cooltoolbar.h"
#include "app/controls/lvcover.h"
#include "app/createpdfdlg.h"
#include "app/language.h"
#include "app/optiondialog.h"
#include "app/pdfrezovirordlg.h"
#include "app/settingsstorage.h"
#include "app/sidepanels.h"
#include "app/tests/apptestutil.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Checks every window in every shipped language for layout. The windows checked are the main
// window with and without merging, each page of the options dialog, and both kinds of the
// create-PDF dialog. AtBothSizes runs a check at the default size, at the smallest size and, for
// windows that can grow, at 1590 x 990. ExpectLaidOut walks the widget tree, testing containment,
// sibling overlap and text fit through ExpectTextFits. The WindowLayout fixture switches to the
// test's language code in SetUp and restores the previous code in TearDown.
std::string Name(const QWidget* w)
{
    QString text;
    if (const auto* b = qobject_cast<const QAbstractButton*>(w))
        text = b->text();
    else if (const auto* l = qobject_cast<const QLabel*>(w))
        text = l->text();
    // The result is the class name, object name and quoted visible text, which is enough to find
    // the widget in a failure message.
    return (QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName() +
            QStringLiteral(" \"") + text + QStringLiteral("\""))
        .toStdString();
}

// Widgets whose children are their own parts (scroll bars, viewports,
// editors): they are checked as one control.
bool IsOneControl(const QWidget* w)
{
    // ExpectLaidOut does not descend into these widgets, because the style places their inner
    // parts in ways that may overlap.
    return qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const CoolBarBase*>(w) || qobject_cast<const QAbstractButton*>(w);
}

// The text of a label or button fits its control.
void ExpectTextFits(const QWidget* w)
{
    // The widget's own metrics, so a font set on one control is the font measured.
    const QFontMetrics fm = w->fontMetrics();
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        // Rich text is skipped, because plain-text measuring would count its markup.
        if (label->text().isEmpty() || label->textFormat() == Qt::RichText)
            return;
        const QRect room = label->contentsRect();
        // Word wrap is passed on, so a wrapped label is checked by height rather than by one long
        // line.
        const QRect need = fm.boundingRect(room, static_cast<int>(label->alignment()) |
                                                     (label->wordWrap() ? Qt::TextWordWrap : 0),
                                           label->text());
        EXPECT_LE(need.width(), room.width()) << "cut: " << Name(w);
        EXPECT_LE(need.height(), room.height()) << "cut: " << Name(w);
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
        if (button->text().isEmpty())
            return;
        // The size hint is the text's width in the button's font with the
        // style's frame, indicator and margins.
        EXPECT_LE(fm.horizontalAdvance(QString(button->text()).remove(QLatin1Char('&'))), button->width())
            << "cut: " << Name(w);
        EXPECT_LE(button->sizeHint().width(), button->width()) << "cut: " << Name(w);
    } else if (const auto* box = qobject_cast<const QGroupBox*>(w)) {
        EXPECT_LE(fm.horizontalAdvance(box->title()), box->width()) << "cut: " << Name(w);
    } else if (const auto* list = qobject_cast<const QListWidget*>(w)) {
        for (int i = 0; i < list->count(); ++i) {
            const QRect item = list->visualItemRect(list->item(i));
            // Each item is checked twice: its text width against the viewport, and its laid-out
            // rectangle against the viewport's right edge.
            EXPECT_LE(fm.horizontalAdvance(list->item(i)->text()), list->viewport()->width())
                << "cut: " << list->item(i)->text().toStdString();
            EXPECT_LE(item.right(), list->viewport()->rect().right());
        }
    } else if (const auto* bar = qobject_cast<const CCoolToolBar*>(w)) {
        EXPECT_LE(bar->GetTotalWidth(), bar->width()) << "cut: " << Name(w);
    } else if (const auto* bar = qobject_cast<const CCoolButtonBar*>(w)) {
        // Labels and names use separate fonts. A label also starts kLabelLeft pixels into its
        // button, so that offset is added before comparing with the button's width.
        const QFontMetrics labels(CCoolButtonBar::LabelFont());
        for (int i = 0; i < static_cast<int>(bar->Buttons().size()); ++i) {
            const COOLBARBUTTON& b = bar->Buttons()[static_cast<size_t>(i)];
            EXPECT_LE(b.x + b.width, bar->width()) << "cut: " << Name(w) << " button " << i;
            EXPECT_LE(labels.horizontalAdvance(bar->Label(i)) + CCoolButtonBar::kLabelLeft, b.width)
                << "cut: " << bar->Label(i).toStdString();
            EXPECT_LE(QFontMetrics(CCoolButtonBar::NameFont()).horizontalAdvance(bar->Name(i)),
                      bar->NameArea(i).width())
                << "cut: " << bar->Name(i).toStdString();
        }
    }
}

// Below `parent`: visible children inside it, none over another, every text
// fitting.
void ExpectLaidOut(const QWidget* parent)
{
    QList<const QWidget*> shown;
    for (const QObject* o : parent->children()) {
        const auto* w = qobject_cast<const QWidget*>(o);
        // Top-level windows and hidden widgets are skipped, since they take no room in this
        // parent.
        if (!w || w->isWindow() || !w->isVisible())
            continue;
        shown << w;
        // Geometry is in the parent's coordinates, so it is compared with the parent's own
        // rectangle.
        EXPECT_TRUE(parent->rect().contains(w->geometry()))
            << Name(w) << " leaves " << Name(parent) << ": " << w->geometry().x() << "," << w->geometry().y()
            << " " << w->width() << "x" << w->height() << " in " << parent->width() << "x" << parent->height();
        ExpectTextFits(w);
        if (!IsOneControl(w))
            ExpectLaidOut(w);
    }
    // Only visible siblings are compared, pairwise; widgets at different depths are checked in
    // their own calls.
    for (qsizetype i = 0; i < shown.size(); ++i)
        for (qsizetype j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                << Name(shown[i]) << " overlaps " << Name(shown[j]);
}

// The cover's hints, word-wrapped in their areas, end inside the cover.
void ExpectHintsFit(const CLvCover* cover)
{
    const QFontMetrics fm(CLvCover::HintFont());
    // The cover has three hints, each wrapped in its own area.
    for (int i = 0; i < 3; ++i) {
        const QRect need = fm.boundingRect(cover->HintArea(i), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                                           cover->Hint(i));
        EXPECT_TRUE(cover->rect().contains(need))
            << "cut: hint " << i << " needs " << need.bottom() + 1 << " of " << cover->height();
    }
}

void Shoot(QWidget* w, const QString& name)
{
    const char* dir = std::getenv("LAYOUT_SHOTS_DIR");
    // With the variable unset or empty, no pictures are written.
    if (dir && *dir)
        w->grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Checks the window at its default size, then at its smallest; a window
// that can grow also at 1590 x 990.
template <typename Check>
void AtBothSizes(QWidget* window, const QString& name, Check check)
{
    {
        SCOPED_TRACE("default size");
        check();
        Shoot(window, name);
    }
    window->resize(window->minimumSizeHint().expandedTo(window->minimumSize()));
    // Qt keeps a resize within the minimum size. After both calls the window sits at its smallest
    // allowed size.
    window->resize(window->minimumSize());
    // Lets the layouts apply the new size before the check measures anything.
    QCoreApplication::processEvents();
    {
        SCOPED_TRACE(testing::Message() << "smallest size " << window->width() << "x" << window->height());
        check();
        Shoot(window, name + QStringLiteral("_small"));
    }
    // A window whose maximum is below 1590 x 990 cannot be checked at the large size.
    if (window->maximumWidth() < 1590 || window->maximumHeight() < 990)
        return;
    window->resize(1590, 990);
    QCoreApplication::processEvents();
    {
        SCOPED_TRACE("large size 1590x990");
        check();
        Shoot(window, name + QStringLiteral("_large"));
    }
}

class WindowLayout : public testing::TestWithParam<QString> {
protected:
    void SetUp() override
    {
        saved_ = GetCurrentLanguage();
        SetCurrentLanguage(GetParam());
    }
    void TearDown() override { SetCurrentLanguage(saved_); }

private:
    QString saved_;
};

TEST_P(WindowLayout, MainWindow)
{
    apptest::FreshHome home;
    testutil::TempDir dir;
    ASSERT_TRUE(testutil::MakePdfFixtures(dir.path(), "pages1:one"));
    CSettingsStorageMemory storage;
    // The language is stored before the window is built, so the constructor selects it; the assert
    // below confirms this.
    storage.values["languageID"] = GetParam();
    CPdfRezovirorDlg dlg(storage);
    dlg.show();
    ASSERT_EQ(GetCurrentLanguage(), GetParam());
    EXPECT_GE(dlg.width(), 900);
    EXPECT_GE(dlg.height(), 700);
    const QString code = GetParam();
    AtBothSizes(&dlg, QStringLiteral("main_") + code, [&dlg] {
        ExpectLaidOut(&dlg);
        ExpectHintsFit(dlg.Cover());
    });
    // With a file listed, merging on and the layout panel shown; then the
    // running job's texts.
    ASSERT_TRUE(dlg.AddFile(apptest::Q(dir.path() / "one.pdf")));
    dlg.OnCoolBarCommand(6);
    dlg.OnCoolBarCommand(503);
    ASSERT_TRUE(dlg.IsMergeOn());
    // Back to 900 x 700, because the first AtBothSizes call left the window at its last size.
    dlg.resize(900, 700);
    AtBothSizes(&dlg, QStringLiteral("main_merge_") + code, [&dlg] {
        ASSERT_TRUE(dlg.LayoutPanel()->isVisible());
        ExpectLaidOut(&dlg);
    });
}

TEST_P(WindowLayout, OptionsDialogEveryPage)
{
    CFSMSettings settings;
    CDlgOption dialog(settings, 6);
    dialog.show();
    for (int page = 0; page < 5; ++page) {
        SCOPED_TRACE(testing::Message() << "page " << page);
        dialog.ShowPage(page);
        // Each page may need a different size, so the dialog is first grown to what the shown page
        // asks for.
        dialog.resize(dialog.sizeHint().expandedTo(dialog.minimumSizeHint()));
        QCoreApplication::processEvents();
        AtBothSizes(&dialog, QStringLiteral("options_%1_").arg(page) + GetParam(),
                    [&dialog] { ExpectLaidOut(&dialog); });
    }
}

TEST_P(WindowLayout, CreatePdfDialog)
{
    apptest::FreshHome home;
    CFSMSettings settings;
    CCreatePDFDlg dialog(settings);
    dialog.show();
    QCoreApplication::processEvents();
    for (int kind : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "kind " << kind);
        dialog.SetKind(kind);
        AtBothSizes(&dialog, QStringLiteral("createpdf_%1_").arg(kind) + GetParam(),
                    [&dialog] { ExpectLaidOut(&dialog); });
    }
}

// Every language file the program ships.
std::vector<QString> ShippedLanguages()
{
    std::vector<QString> codes;
    // The default folder, so the tests cover exactly the files the program would offer.
    for (const LanguageEntry& e : ListLanguages(GetLanguageFolder()))
        codes.push_back(e.code);
    return codes;
}

// The code is used as the test name suffix, giving names such as MainWindow/de.
INSTANTIATE_TEST_SUITE_P(Shipped, WindowLayout, testing::ValuesIn(ShippedLanguages()),
                         [](const testing::TestParamInfo<QString>& info) { return info.param.toStdString(); });

TEST(WindowLayout, BothLanguagesShip)
{
    const std::vector<QString> codes = ShippedLanguages();
    // Both de and en are required, so the checks run in at least two languages.
    EXPECT_NE(std::find(codes.begin(), codes.end(), QStringLiteral("en")), codes.end());
    EXPECT_NE(std::find(codes.begin(), codes.end(), QStringLiteral("de")), codes.end());
}

} // namespace
