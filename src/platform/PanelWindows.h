#pragma once

#include <QPoint>
#include <QRect>

#include <QRegion>

class QWidget;

// Window traits shared by the floating panels (pinned captures, their pins,
// the copied note): frameless tool windows that stay on top, never take the
// keyboard focus and show on every virtual desktop.
namespace PanelWindows {

enum class Placement {
    // Managed by the window manager, kept above normal windows. Where the
    // desktop would not put them where they ask to be (wlroots compositors
    // centre every floating X11 window), mapped without it, like Overlay.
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

// Moves the window to topLeft (or gives it that geometry) and keeps it
// there: a window manager that places the window itself when it maps it
// (smart placement, where the position hint went unseen) is overruled a few
// times per placement. For panels that belong at a spot relative to another
// window, like a pin head on its capture.
void placeAt(QWidget *window, const QPoint &topLeft);
void placeAt(QWidget *window, const QRect &geometry);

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

// Pixels at least this opaque belong to a shaped window.
inline constexpr int shapeAlphaThreshold = 128;

// The region of the pixels whose alpha reaches the threshold, for masks.
QRegion opaqueRegion(const class QImage &image, int alphaThreshold = shapeAlphaThreshold);

// Gives a translucent window the shape of what it draws when nothing
// composites translucent pixels, in the device pixels of the screen it is on
// now; clears the shape otherwise. Returns the shape in the window's own
// coordinates (empty when unshaped). Creates the native window.
QRegion shapeToContent(QWidget *window);

// Shapes the window to its content now and again whenever it moves to a
// screen of another pixel density, where its pixels are drawn afresh.
void keepShapedToContent(QWidget *window);

// The shape last given by shapeToContent, in the window's coordinates; empty
// when the window is not shaped.
QRegion currentShape(const QWidget *window);

// Lets every press, release, wheel turn and pointer crossing over the window
// go through to whatever lies below (an empty input shape), or takes them
// again. Creates the native window. False off X11 or when the server cannot
// shape input.
bool setTransparentForInput(QWidget *window, bool transparent);
// Whether the window lets the pointer through now.
bool isTransparentForInput(const QWidget *window);

} // namespace PanelWindows
