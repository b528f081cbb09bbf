#pragma once

#include <QList>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <optional>

// The arithmetic of a capture, apart from any screen or window.
//
// Desktop space: points, origin at the bottom-left of the primary screen, y up
// (the form selections and capture records use). Display space: points, origin
// at the top-left of the primary screen, y down (the form Qt and the X server
// use). H is the primary screen's height in points.
namespace CaptureGeometry {

QRectF toDesktop(const QRectF &displayRect, qreal primaryHeight);
QRectF fromDesktop(const QRectF &desktopRect, qreal primaryHeight);
QPointF pointToDesktop(const QPointF &displayPoint, qreal primaryHeight);

// Rounds to the nearest integer, halves away from zero (2.5 -> 3, -2.5 -> -3).
int roundHalfAwayFromZero(double value);

// One screen as the window system lists it: its frame in desktop points and
// its backing scale (pixels per point).
struct Screen
{
    QRectF frame;
    qreal scale = 1;
};

// One display as the screen reader lists it: its frame in display points and
// where its first pixel lies in the root window.
struct Display
{
    QRectF frame;
    QPoint pixelOrigin;
};

struct Plan
{
    int displayIndex = -1;
    qreal scale = 1;
    // The whole display's picture: trunc(scale x frame size).
    QSize displayPixels;
    // The part to keep, in the display's picture grid: clipped to the display,
    // or to the displays the request spans when they share its scale.
    QRect crop;
    // The same part in root-window pixels.
    QRect rootPixels;
    // The desktop rectangle the kept pixels show: the request itself, or the
    // part of it that could be read when it reaches beyond its displays.
    QRectF capturedRect;
    bool clipped = false;
};

// The backing scale of the display with this frame: that of the first screen
// whose truncated x, flipped y and width equal the display's; otherwise the
// primary screen's scale.
qreal scaleForDisplay(const QRectF &display, const QList<Screen> &screens, qreal primaryHeight, qreal primaryScale);

// Which display to read and what to keep of it for the desktop rectangle:
// the first display the rectangle touches, at that display's native pixels,
// the crop rounded halves away from zero. A rectangle reaching into displays
// of the same scale is read whole (one read of the root window); one reaching
// into a display of another scale is clipped to the first display. Nothing
// when the rectangle touches no display or the crop is empty.
std::optional<Plan> planCapture(const QRectF &request, qreal primaryHeight, qreal primaryScale,
                                const QList<Display> &displays, const QList<Screen> &screens);

} // namespace CaptureGeometry
