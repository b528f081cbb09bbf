// Shortcuts on menu actions, and actions that follow a named shortcut.
#include "KeyboardShortcuts/KeyboardShortcuts.h"
#include "KeyboardShortcuts/SpecialKey.h"
#include "platform/MainThread.h"

#include <QAction>
#include <QKeySequence>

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

} // namespace

void setShortcut(QAction *action, const std::optional<Shortcut> &shortcut)
{
    TACKLET_ASSERT_MAIN_THREAD();
    if (!action)
        return;
    const std::optional<Qt::Key> key = shortcut ? qtKeyFor(*shortcut) : std::nullopt;
    if (!key) {
        // Nothing a menu can show (no shortcut, or a keypad key).
        action->setShortcut(QKeySequence());
        return;
    }
    action->setShortcut(QKeySequence(QKeyCombination(shortcut->modifiers().toQt(), *key)));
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
