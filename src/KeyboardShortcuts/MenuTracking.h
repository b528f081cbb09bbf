#pragma once

// Watches the application's menus (QMenu popups). The first menu to open and
// the last one to close are reported to the shortcut state; while the key
// monitor is active, key events of the application's own windows (which the
// open menu grabs) are offered to the hot-key layer first, and the menu does
// not see the ones it dispatches.
namespace KeyboardShortcuts::MenuTracking {

// Installs the watch on the running application. False when there is none yet.
bool install();
void setKeyMonitorActive(bool active);
bool isKeyMonitorActive();

} // namespace KeyboardShortcuts::MenuTracking
