#pragma once

#include "KeyboardShortcuts/Shortcut.h"

#include <QList>
#include <functional>

class GlobalHotKeys;
class QKeyEvent;

// The layer between named shortcuts and the system's hot keys: registers key
// combinations with GlobalHotKeys, calls back on their presses and releases,
// keeps them working while one of the application's menus is open (by taking
// the hot keys away and matching the application's own key events instead)
// and takes them all away while shortcuts are switched off. Main thread only.
namespace KeyboardShortcuts::CarbonKeyboardShortcuts {

using Callback = std::function<void(const Shortcut &)>;

// "SSKS", travelling with every registration.
constexpr quint32 hotKeySignature = 0x53534B53;

// Registers the combination under a fresh identifier. When the system
// refuses, writes "Error registering hotkey <description>: <status>" to
// standard output and keeps nothing.
void registerShortcut(const Shortcut &shortcut, Callback onKeyDown, Callback onKeyUp);
// Gives up every registration of the combination.
void unregisterShortcut(const Shortcut &shortcut);
// Suspends or restores the registrations after a change of the master
// switch or of the menu state.
void updateEventHandler();

// The desktop's own shortcuts, where it tells them.
QList<Shortcut> systemShortcuts();
// Whether the system or another application holds the combination: it is in
// systemShortcuts() or a probe grab is refused.
bool isUsedBySystem(const Shortcut &shortcut);

// One key event of the application's own, seen while a menu is open: true
// when it was a registered combination and has been dispatched.
bool handleApplicationKeyEvent(QKeyEvent *event);

// The identifiers of the current registrations, in order. For tests.
QList<qint64> registeredIdentifiers();
// Forgets every registration and the installed handler. For tests.
void resetForTesting();

} // namespace KeyboardShortcuts::CarbonKeyboardShortcuts
