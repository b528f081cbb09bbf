#pragma once

#include <QRegion>

class QWidget;

// Window traits shared by the floating panels (pinned captures, their pins,
// the copied note): frameless tool windows that stay on top, never take the
// keyboard focus and show on every virtual desktop.
namespace PanelWindows {

enum class Placement {
    // Managed by the window manager, kept above normal windows.
    Floating,
    // Mapped above everything without the window manager (menus).
    Overlay,
};

// Sets the window flags and attributes of a floating panel. Call before the
// widget is shown.
void configure(QWidget *window, Placement placement = Placement::Floating);

// Marks the (not yet mapped) window as present on every virtual desktop
// (_NET_WM_STATE_STICKY and _NET_WM_DESKTOP = all). Creates the native window.
// Does nothing off X11.
void makeSticky(QWidget *window);

// Asks the window manager, once the window is shown, to keep it on every
// virtual desktop (for managers that only take the state as a request).
void announceSticky(QWidget *window);

// Waits until the X server has handled every request this application sent
// so far (one round trip), so that windows hidden before are off the screen.
// False off X11 or when the connection is broken.
bool syncWithServer();

// True when a compositing manager runs, so translucent pixels really show
// what lies below. Without one, shaped panels need a mask. True off X11.
bool isCompositing();

// The region of the pixels whose alpha reaches the threshold, for masks.
QRegion opaqueRegion(const class QImage &image, int alphaThreshold = 128);

// Gives a translucent window the shape of what it draws when nothing
// composites translucent pixels; clears the mask otherwise.
void shapeToContent(QWidget *window);

} // namespace PanelWindows
