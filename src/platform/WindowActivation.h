#pragma once

class QWidget;

// Bringing an ordinary top-level window to the user: above the windows of
// other programs, focused, and on the virtual desktop the user is looking at.
// Without an X11 window manager these requests have nothing to act on and do
// nothing beyond what Qt itself does.
namespace WindowActivation {

// Keeps the window above normal windows, or gives it normal stacking again.
// Works on a shown window without hiding it.
void setKeptAbove(QWidget *window, bool above);
bool isKeptAbove(const QWidget *window);

// Puts the shown window on the current virtual desktop.
void moveToCurrentDesktop(QWidget *window);

// True when an X11 window manager runs (it frames and places windows).
bool windowManagerRuns();

// Raises the window and asks for the keyboard focus. The request names the
// user's own action (like a taskbar does), since it follows a launch or a
// tray click that reached this program without an input event of its own.
// A window-modal dialog up over the window is activated in its place.
void activate(QWidget *window);

} // namespace WindowActivation
