#pragma once

#include "KeyboardShortcuts/Key.h"

#include <QString>
#include <Qt>
#include <optional>

namespace KeyboardShortcuts {

// Keys shown by a symbol or name instead of the character they produce.
enum class SpecialKey {
    Return,
    Delete,
    DeleteForward,
    End,
    Escape,
    Help,
    Home,
    Space,
    Tab,
    PageUp,
    PageDown,
    UpArrow,
    RightArrow,
    DownArrow,
    LeftArrow,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    F13,
    F14,
    F15,
    F16,
    F17,
    F18,
    F19,
    F20,
    Keypad0,
    Keypad1,
    Keypad2,
    Keypad3,
    Keypad4,
    Keypad5,
    Keypad6,
    Keypad7,
    Keypad8,
    Keypad9,
    KeypadClear,
    KeypadDecimal,
    KeypadDivide,
    KeypadEnter,
    KeypadEquals,
    KeypadMinus,
    KeypadMultiply,
    KeypadPlus,
};

constexpr int specialKeyCount = int(SpecialKey::KeypadPlus) + 1;

// The special key of a key code, if the code is one.
std::optional<SpecialKey> specialKey(qint64 keyCode);
Key keyOf(SpecialKey key);

// "↩", "F5", "1⃣"…; the space bar shows its localised, capitalised name.
QString displayText(SpecialKey key);
// The menu symbol: the same as the display text, one space for the space
// bar, private-use characters U+F704… for function keys, none for the keypad.
std::optional<QString> menuKeyEquivalent(SpecialKey key);
// The Qt key a menu action carries for the special key; none for the keypad.
std::optional<Qt::Key> qtKey(SpecialKey key);

} // namespace KeyboardShortcuts
