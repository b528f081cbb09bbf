#pragma once

#include "KeyboardShortcuts/Key.h"
#include "KeyboardShortcuts/ModifierFlags.h"
#include "KeyboardShortcuts/Shortcut.h"

#include <QString>
#include <functional>

class QKeyEvent;
#include <optional>

// What a recording shortcut field does with each keyboard or mouse event it
// sees, decided without touching any widget so that every rule can be checked
// on its own.
namespace KeyboardShortcuts::RecorderRules {

// One event seen while recording.
struct Event
{
    enum class Kind { KeyDown, LeftMouseUp, RightMouseUp, Other };

    Kind kind = Kind::KeyDown;
    // The pressed key; none for a key that has no stored code.
    std::optional<Key> key;
    ModifierFlags flags;
    // For mouse-ups: whether the pointer is over the field or within 3
    // points of it.
    bool nearField = false;

    static Event keyDown(std::optional<Key> key, ModifierFlags flags = {})
    {
        return {Kind::KeyDown, key, flags, false};
    }
    static Event mouseUp(Kind kind, bool nearField) { return {kind, std::nullopt, {}, nearField}; }
};

enum class Outcome {
    Swallow,        // the event goes no further; recording goes on
    EndAndPassOn,   // recording ends and the event goes on (Tab, a click elsewhere)
    End,            // recording ends and the event goes no further (Escape)
    Clear,          // the shortcut is cleared; recording goes on
    Reject,         // an alert sound; recording goes on
    MenuConflict,   // an application menu item has the combination
    SystemConflict, // the desktop or another application has it
    Accept,         // the combination becomes the name's shortcut
};

struct Decision
{
    Outcome outcome = Outcome::Swallow;
    std::optional<Shortcut> shortcut;
    // The menu item's title, for MenuConflict.
    QString menuItemTitle;

    friend bool operator==(const Decision &a, const Decision &b)
    {
        return a.outcome == b.outcome && a.shortcut == b.shortcut && a.menuItemTitle == b.menuItemTitle;
    }
};

// Where a combination may already be in use.
struct Lookups
{
    // The title of the application's menu item with this combination.
    std::function<std::optional<QString>(const Shortcut &)> menuItemTitle;
    // Whether the desktop or another application holds the combination.
    std::function<bool(const Shortcut &)> isUsedBySystem;
};

// The modifiers that count for Tab, Escape and Delete: the device-independent
// flags without Caps Lock and the numeric-pad flag.
constexpr quint64 plainModifierMask = 0xFFDE0000;
// The modifiers a combination needs unless its key is a function key:
// Control, Option, Command (Shift, Function, Caps Lock and keypad don't count).
constexpr quint64 requiredModifierMask = 0xFF5C0000;

// A key press of the application's own. Presses of modifier keys alone are
// not combinations and come out as Kind::Other.
Event eventFromKeyPress(const QKeyEvent &event);

Decision evaluate(const Event &event, const Lookups &lookups);

// The user's answer to the system-conflict alert.
enum class SystemAlertChoice { Ok, UseAnyway };
// Use Anyway takes the combination; OK keeps recording.
Decision afterSystemAlert(const Decision &conflict, SystemAlertChoice choice);

bool isFunctionKey(Key key);

} // namespace KeyboardShortcuts::RecorderRules
