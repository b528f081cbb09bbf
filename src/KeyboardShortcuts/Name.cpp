/*
 * The non-default constructors register each new name with the shortcut state. A name with a
 * default also seeds the defaults store the first time its key is missing. shortcut() and
 * setShortcut() simply forward to the free functions.
 */
#include "Name.h"

#include "KeyboardShortcuts/KeyboardShortcuts.h"
#include "KeyboardShortcuts/KeyboardShortcutsState.h"
#include "platform/UserDefaults.h"

namespace KeyboardShortcuts {

Name::Name(QString value) : rawValue(std::move(value))
{
    detail::didCreateName();
}

Name::Name(QString value, std::optional<Shortcut> shortcut)
    : rawValue(std::move(value)), defaultShortcut(std::move(shortcut))
{
    // Neither text nor a cleared marker stored: the name is new.
    if (defaultShortcut && !UserDefaults::standard().contains(defaultsKey()))
        setShortcut(*defaultShortcut);
    detail::didCreateName();
}

const Name &Name::captureScreen()
{
    // The name is built on the first call, so its default is stored and registered only then.
    static const Name name(QStringLiteral("captureScreen"),
                           Shortcut(Key::two, ModifierFlags(ModifierFlags::shift | ModifierFlags::command)));
    return name;
}

const Name &Name::toggleAllPins()
{
    static const Name name(QStringLiteral("toggleAllPins"));
    return name;
}

QString Name::defaultsKey() const
{
    // For example, "captureScreen" gives "KeyboardShortcuts_captureScreen".
    return defaultsKeyPrefix + rawValue;
}

std::optional<Shortcut> Name::shortcut() const
{
    return getShortcut(*this);
}

void Name::setShortcut(const std::optional<Shortcut> &shortcut) const
{
    KeyboardShortcuts::setShortcut(shortcut, *this);
}

} // namespace KeyboardShortcuts
