#pragma once

#include <QIcon>

// Tacklet's own icon (a red pin on a card) at every size it is shipped in,
// compiled in so that windows show it before anything is installed.
QIcon applicationIcon();

// The same icon at its two smallest sizes, for windows that never show up in
// a task bar or switcher (pins, notes, menus). Every new window sends its icon
// to the X server in full: all sizes of applicationIcon() are 1.4 MB a window.
// Qt creates each window with the application's icon before a widget's own
// one is applied, so this is the application-wide icon.
QIcon smallApplicationIcon();
