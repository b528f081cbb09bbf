#pragma once

#include "KeyboardShortcuts/Shortcut.h"

#include <QKeyCombination>
#include <QList>
#include <QString>
#include <optional>

class QAction;

namespace KeyboardShortcuts {

// The key combination a menu action shows for the shortcut; none when a menu
// can't show it (a keypad key, a key without a character).
std::optional<QKeyCombination> menuKeyCombination(const Shortcut &shortcut);

// The title of the first action, depth first through submenus, whose shortcut
// is the combination. Disabled and hidden actions count too.
std::optional<QString> menuItemTitle(const Shortcut &shortcut, const QList<QAction *> &actions);

// Every action of the application's windows and their menu bars, leaving out
// pop-up menus of their own (the tray menu).
QList<QAction *> applicationMenuActions();

} // namespace KeyboardShortcuts
