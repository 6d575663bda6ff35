/*
 * Ties widgets and menu actions to texts of the chosen language file and keeps the Language menu.
 * Ids are stored as Qt dynamic properties on each widget or action. The Localize functions read
 * those ids back and fetch the text of that id from the dialog's or the menu's section, leaving
 * the widget unchanged when the text is empty. LanguageMenu rebuilds its exclusive, checkable
 * entries from the language folder. Choosing one updates the settings, switches the language and
 * Qt's own translation, emits languageChanged and then broadcasts WM_RELOAD_LANGUAGE.
 */
#include "app/localize.h"

#include "app/controls/windowmessage.h"
#include "app/language.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTranslator>
#include <QWidget>

#include <memory>

namespace {

// Dynamic property names. A widget or action without them yields an invalid QVariant, which
// LocalizeChildren skips and toInt turns into 0.
constexpr const char* kControlId = "folvaneControlId";
constexpr const char* kCommandId = "folvaneCommandId";

QString DialogSection(int dialogId)
{
    return QStringLiteral("DIALOG_IDD_%1").arg(dialogId);
}

// Only the six kinds of widget below take a text; any other widget with a control id keeps what it
// shows. Edits have their whole contents replaced.
void SetWidgetText(QWidget* w, const QString& text)
{
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(text);
    else if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(text);
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        g->setTitle(text);
    else if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(text);
    else if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        p->setPlainText(text);
    else if (auto* t = qobject_cast<QTextEdit*>(w))
        t->setPlainText(text);
}

} // namespace

void SetControlId(QWidget* widget, int id)
{
    widget->setProperty(kControlId, id);
}

int ControlId(const QWidget* widget)
{
    return widget->property(kControlId).toInt();
}

void SetCommandId(QAction* action, int id)
{
    action->setProperty(kCommandId, id);
}

int CommandId(const QAction* action)
{
    return action->property(kCommandId).toInt();
}

void LocalizeDialogTitle(QWidget* window, int dialogId)
{
    // An empty value, as when the key is missing, leaves the current title in place.
    const QString title =
        LocalizedValue(DialogSection(dialogId), QStringLiteral("title"), LangEscapes::LineFeedAndTab);
    if (!title.isEmpty())
        window->setWindowTitle(title);
}

void LocalizeChildren(QWidget* window, int dialogId)
{
    const QString section = DialogSection(dialogId);
    // findChildren reaches descendants at every depth. A widget counts as soon as its property
    // exists, so an id explicitly set to 0 is looked up under the key "0".
    for (QWidget* w : window->findChildren<QWidget*>()) {
        const QVariant id = w->property(kControlId);
        if (!id.isValid())
            continue;
        const QString text = LocalizedValue(section, QString::number(id.toInt()), LangEscapes::LineFeedOnly);
        if (!text.isEmpty())
            SetWidgetText(w, text);
    }
}

void LocalizeMenu(const QList<QAction*>& actions, bool menuBar)
{
    const QString section = QStringLiteral("MENU");
    // Positions count every action from 1, separators included: for a bar of File, a separator and
    // Edit, the keys are item_1 and item_3.
    int position = 0;
    for (QAction* a : actions) {
        ++position;
        if (a->isSeparator())
            continue;
        QString text;
        // A sub-menu entry is renamed only at the top level. A plain action needs a non-zero
        // command id, so actions without one keep their text.
        if (a->menu()) {
            if (menuBar)
                text = LocalizedValue(section, QStringLiteral("item_%1").arg(position), LangEscapes::LineFeedAndTab);
        } else if (const int id = CommandId(a)) {
            text = LocalizedValue(section, QString::number(id), LangEscapes::LineFeedAndTab);
        }
        if (!text.isEmpty())
            a->setText(text);
        // Nested menus are walked with menuBar false, so their own sub-menu entries keep their
        // texts.
        if (a->menu())
            LocalizeMenu(a->menu()->actions(), false);
    }
}

bool UseQtTranslation(const QString& code)
{
    // Holds the one translator this function installed and keeps it alive while Qt uses it; each
    // call removes it before trying the new language.
    static std::unique_ptr<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    auto translator = std::make_unique<QTranslator>();
    // On a failed load the earlier translator is already gone, so Qt falls back to its English
    // texts.
    if (!translator->load(QStringLiteral("qtbase_") + code, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(translator.get());
    installed = std::move(translator);
    return true;
}

void SendReloadLanguage(QWidget* root)
{
    for (QWidget* w : root->findChildren<QWidget*>())
        SendWindowMessage(w, WM_RELOAD_LANGUAGE, 0, 0);
}

LanguageMenu::LanguageMenu(QMenu* menu, QWidget* window, CFSMSettings& settings, std::function<bool()> busy)
    : QObject(window), menu_(menu), window_(window), settings_(settings), busy_(std::move(busy)),
      group_(new QActionGroup(this))
{
    group_->setExclusive(true);
}

void LanguageMenu::Build()
{
    // A second Build starts from an empty group: the old entries leave the group and the menu and
    // are deleted.
    for (QAction* a : group_->actions()) {
        group_->removeAction(a);
        menu_->removeAction(a);
        delete a;
    }
    codes_ = QStringList{QStringLiteral("auto")};
    QStringList names{QStringLiteral("auto")};
    for (const LanguageEntry& e : ListLanguages(GetLanguageFolder())) {
        codes_ << e.code;
        names << e.name;
    }
    // A languageID that is not found gives -1 from indexOf, which becomes 0, the "auto" entry;
    // settings_.languageID itself is not rewritten here.
    checked_ = std::max<qsizetype>(codes_.indexOf(settings_.languageID), 0);
    for (qsizetype i = 0; i < codes_.size(); ++i) {
        QAction* a = menu_->addAction(names[i]);
        a->setCheckable(true);
        a->setChecked(i == checked_);
        // Entry i carries command kFirstCommand + i: the third entry (i = 2) gets 32780, which
        // Choose maps back to codes_[2].
        SetCommandId(a, kFirstCommand + static_cast<int>(i));
        group_->addAction(a);
        connect(a, &QAction::triggered, this, [this, a] { Choose(CommandId(a)); });
    }
    UseQtTranslation(SetCurrentLanguage(codes_[checked_]));
}

bool LanguageMenu::Choose(int commandId)
{
    // For command 32779, index is 1, the first language after "auto".
    const qsizetype index = commandId - kFirstCommand;
    const QList<QAction*> actions = group_->actions();
    if ((busy_ && busy_()) || index < 0 || index >= codes_.size()) {
        // A click that is refused leaves the chosen entry checked.
        actions[checked_]->setChecked(true);
        return false;
    }
    checked_ = index;
    // Checked explicitly so that a direct call, not only a click, moves the check mark.
    actions[index]->setChecked(true);
    settings_.languageID = codes_[index];
    UseQtTranslation(SetCurrentLanguage(settings_.languageID));
    emit languageChanged();
    // Order matters here: languageChanged lets the main window retranslate itself first, then
    // every descendant widget reloads its own texts.
    SendReloadLanguage(window_);
    return true;
}

QList<QAction*> LanguageMenu::Actions() const
{
    return group_->actions();
}

void LanguageMenu::SetEnabled(bool enabled)
{
    for (QAction* a : group_->actions())
        a->setEnabled(enabled);
}
