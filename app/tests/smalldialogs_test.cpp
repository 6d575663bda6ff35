// The small dialogs: the about box in every shipped language, and the
// add-folder tree opened at the user's home folder.
#include "app/smalldialogs.h"

#include "app/controls/langstring.h"
#include "app/controls/shellfolderctrl.h"
#include "app/folders.h"
#include "app/language.h"
#include "app/tests/apptestutil.h"

#include <QDir>
#include <QLabel>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

namespace {

// The about box shows our picture, the program's name, its whole version
// and its licence, each text whole and inside the box, in both languages.
TEST(AboutBox, NameFullVersionLicenceAndPictureInsideTheBox)
{
    const QString saved = GetCurrentLanguage();
    int major = 0, minor = 0, third = 0;
    GetFileVersion(major, minor, third);
    const QString version = QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(third);
    for (const char* code : {"en", "de"}) {
        SCOPED_TRACE(code);
        SetCurrentLanguage(QString::fromLatin1(code));
        CAboutDlg about;
        about.show();
        QStringList texts;
        bool picture = false;
        for (QLabel* label : about.findChildren<QLabel*>()) {
            const QRect box = label->geometry();
            EXPECT_TRUE(about.rect().contains(box)) << label->text().toStdString();
            if (!label->pixmap().isNull()) {
                picture = true;
                EXPECT_GE(box.width(), label->pixmap().width());
                EXPECT_GE(box.height(), label->pixmap().height());
                continue;
            }
            texts << label->text();
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), box.width())
                << label->text().toStdString();
            EXPECT_LE(label->fontMetrics().height(), box.height());
        }
        EXPECT_TRUE(picture);
        EXPECT_TRUE(texts.contains(QStringLiteral("Folvane RAD Ozizedori"))) << texts.join('|').toStdString();
        EXPECT_TRUE(texts.contains(GetLangString(293).replace(QStringLiteral("%s"), version)))
            << texts.join('|').toStdString();
        EXPECT_TRUE(texts.contains(GetLangString(294).replace(QStringLiteral("%s"),
                                                              QStringLiteral("AGPL-3.0-or-later"))))
            << texts.join('|').toStdString();
    }
    SetCurrentLanguage(saved);
    EXPECT_EQ(CAboutDlg::VersionText(1, 5, 0), QStringLiteral("1.5.0"));
}

// The add-folder tree starts at "/" opened down to the home folder, which is
// selected and opened itself.
TEST(AddFolderDialog, OpensAtTheHomeFolderExpandedToIt)
{
    apptest::FreshHome home;
    QDir(home.qpath()).mkpath(QStringLiteral("papers/2024"));
    CBatchCollectDlg dialog;
    dialog.show();
    const QTreeWidgetItem* item = dialog.Tree()->currentItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(dialog.Tree()->GetItemPath(item), QDir::cleanPath(home.qpath()));
    EXPECT_TRUE(item->isExpanded());
    ASSERT_EQ(item->childCount(), 1);
    EXPECT_EQ(item->child(0)->text(0), QStringLiteral("papers"));
    for (const QTreeWidgetItem* up = item->parent(); up; up = up->parent())
        EXPECT_TRUE(up->isExpanded()) << dialog.Tree()->GetItemPath(up).toStdString();
    EXPECT_TRUE(dialog.Tree()->viewport()->rect().intersects(dialog.Tree()->visualItemRect(item)));
}

} // namespace
