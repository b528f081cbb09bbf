#pragma once

#include "KeyboardShortcuts/Key.h"
#include "KeyboardShortcuts/ModifierFlags.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QString>
#include <optional>

class QKeyEvent;

namespace KeyboardShortcuts {

struct Name;

// A key with its modifiers. Its stored form is the JSON object
// {"carbonKeyCode":19,"carbonModifiers":768}.
struct Shortcut
{
    qint64 carbonKeyCode = 0;
    qint64 carbonModifiers = 0;

    // Keeps the key code; keeps only the known modifier bits.
    Shortcut(qint64 carbonKeyCode, qint64 carbonModifiers);
    explicit Shortcut(Key key, ModifierFlags modifiers = {});

    // A key press or release from the application's own windows; none for
    // other events and for keys without a stored code. Never carries Function.
    static std::optional<Shortcut> fromEvent(const QKeyEvent &event);
    // The shortcut stored for the name, if any.
    static std::optional<Shortcut> fromName(const Name &name);
    // Both members are required and taken as they are, without normalising.
    static std::optional<Shortcut> fromJson(const QByteArray &json);
    // Exactly the given values: what a decoded stored value holds.
    static Shortcut withRawValues(qint64 carbonKeyCode, qint64 carbonModifiers);

    QByteArray toJson() const;

    Key key() const { return Key(carbonKeyCode); }
    ModifierFlags modifiers() const { return modifierFlags(carbonModifiers); }

    // What the user sees: "⇧⌘2", "⌃⌥F1", "F5".
    QString description() const;
    // What a Linux user reads wherever a shortcut is shown: the desktop's own
    // form, as Qt writes it in menus ("Ctrl+Shift+2", "Alt+F1", "F5").
    QString nativeText() const;
    // The key text for a menu item: the special key's symbol or the layout's
    // character as it is produced; none for keypad keys and keys without one.
    std::optional<QString> menuItemKeyEquivalent() const;

    friend bool operator==(const Shortcut &a, const Shortcut &b)
    {
        return a.carbonKeyCode == b.carbonKeyCode && a.carbonModifiers == b.carbonModifiers;
    }
    friend bool operator!=(const Shortcut &a, const Shortcut &b) { return !(a == b); }

private:
    struct RawTag
    {
    };
    Shortcut(RawTag, qint64 keyCode, qint64 modifiers) : carbonKeyCode(keyCode), carbonModifiers(modifiers) {}
};

inline size_t qHash(const Shortcut &shortcut, size_t seed = 0) noexcept
{
    return qHashMulti(seed, shortcut.carbonKeyCode, shortcut.carbonModifiers);
}

} // namespace KeyboardShortcuts
