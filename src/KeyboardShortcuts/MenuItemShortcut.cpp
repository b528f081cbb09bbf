// Shortcuts on menu actions, and actions that follow a named shortcut.
#include "KeyboardShortcuts/KeyboardShortcuts.h"
#include "KeyboardShortcuts/MenuSearch.h"
#include "KeyboardShortcuts/SpecialKey.h"
#include "platform/MainThread.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QSet>
#include <QWidget>

namespace KeyboardShortcuts {

namespace {

constexpr const char *bindingProperty = "_keyboardShortcuts_nameBinding";

// The key the action shows: the special key's own, or the character the
// layout gives the key (upper case, as Qt names character keys).
std::optional<Qt::Key> qtKeyFor(const Shortcut &shortcut)
{
    if (const std::optional<SpecialKey> special = specialKey(shortcut.carbonKeyCode))
        return qtKey(*special);
    const std::optional<QString> text = shortcut.menuItemKeyEquivalent();
    if (!text)
        return std::nullopt;
    const QList<uint> codePoints = text->toUpper().toUcs4();
    if (codePoints.size() != 1)
        return std::nullopt;
    return Qt::Key(codePoints.first());
}

std::optional<QString> search(const QKeyCombination &wanted, const QList<QAction *> &actions, QSet<QAction *> &seen)
{
    for (QAction *action : actions) {
        if (!action || seen.contains(action))
            continue;
        seen.insert(action);
        for (const QKeySequence &sequence : action->shortcuts()) {
            if (sequence.count() != 1)
                continue;
            const QKeyCombination combination = sequence[0];
            const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers() & ~Qt::KeypadModifier;
            if (combination.key() == wanted.key() && modifiers == wanted.keyboardModifiers())
                return QString(action->text()).remove(QLatin1Char('&'));
        }
        if (QMenu *menu = action->menu()) {
            if (std::optional<QString> title = search(wanted, menu->actions(), seen))
                return title;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<QKeyCombination> menuKeyCombination(const Shortcut &shortcut)
{
    const std::optional<Qt::Key> key = qtKeyFor(shortcut);
    if (!key)
        return std::nullopt;
    return QKeyCombination(shortcut.modifiers().toQt(), *key);
}

std::optional<QString> menuItemTitle(const Shortcut &shortcut, const QList<QAction *> &actions)
{
    const std::optional<QKeyCombination> wanted = menuKeyCombination(shortcut);
    if (!wanted)
        return std::nullopt;
    QSet<QAction *> seen;
    return search(*wanted, actions, seen);
}

QList<QAction *> applicationMenuActions()
{
    QList<QAction *> actions;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        // Pop-up menus are reached through the actions that open them.
        if (qobject_cast<QMenu *>(window))
            continue;
        actions += window->actions();
        for (const QWidget *child : window->findChildren<QWidget *>())
            actions += child->actions();
    }
    return actions;
}

void setShortcut(QAction *action, const std::optional<Shortcut> &shortcut)
{
    TACKLET_ASSERT_MAIN_THREAD();
    if (!action)
        return;
    const std::optional<QKeyCombination> combination = shortcut ? menuKeyCombination(*shortcut) : std::nullopt;
    // Nothing a menu can show (no shortcut, or a keypad key) clears it.
    action->setShortcut(combination ? QKeySequence(*combination) : QKeySequence());
}

void setShortcut(QAction *action, const std::optional<Name> &name)
{
    TACKLET_ASSERT_MAIN_THREAD();
    if (!action)
        return;
    // One binding per action: a new name replaces the earlier one.
    if (auto *previous = action->property(bindingProperty).value<QObject *>())
        delete previous;
    action->setProperty(bindingProperty, QVariant());
    if (!name) {
        setShortcut(action, std::optional<Shortcut>());
        return;
    }
    setShortcut(action, getShortcut(*name));
    // The binding lives with the action and ends with it.
    auto *binding = new QObject(action);
    const QString rawValue = name->rawValue;
    QObject::connect(
        &Notifications::instance(), &Notifications::shortcutByNameDidChange, binding,
        [action, rawValue](const Name &changed) {
            if (changed.rawValue != rawValue)
                return;
            setShortcut(action, getShortcut(Name(rawValue)));
        },
        Qt::QueuedConnection);
    action->setProperty(bindingProperty, QVariant::fromValue<QObject *>(binding));
}

} // namespace KeyboardShortcuts
