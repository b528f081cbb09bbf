#pragma once

#include "KeyboardShortcuts/Key.h"

#include <QtGlobal>
#include <optional>

// The bridge between stored key codes and modifiers and the X server's.
//
// Keys are matched by their position on the keyboard: each Key has the Linux
// input (evdev) code of the key at the same place, and the X server numbers
// keys as evdev + 8. Modifiers follow Qt's convention: Command = Control,
// Control = Super (Mod4), Option = Alt (Mod1), Shift = Shift. Function has no
// X11 modifier.
namespace KeyboardShortcuts::X11KeyCodes {

// X11 modifier masks.
constexpr quint32 shiftMask = 1 << 0;
constexpr quint32 lockMask = 1 << 1;
constexpr quint32 controlMask = 1 << 2;
constexpr quint32 mod1Mask = 1 << 3;
constexpr quint32 mod2Mask = 1 << 4;
constexpr quint32 mod3Mask = 1 << 5;
constexpr quint32 mod4Mask = 1 << 6;
constexpr quint32 mod5Mask = 1 << 7;

std::optional<int> evdevCode(Key key);
std::optional<Key> keyForEvdevCode(int evdev);

// None when the key has no place on a Linux keyboard.
std::optional<quint32> x11KeyCode(Key key);
std::optional<Key> keyForX11KeyCode(quint32 keyCode);

// None when a modifier cannot be expressed (Function).
std::optional<quint32> x11Modifiers(qint64 carbonModifiers);
// Shift, Control, Alt and Super; lock and other modifiers are ignored.
qint64 carbonModifiersForX11(quint32 x11State);

} // namespace KeyboardShortcuts::X11KeyCodes
