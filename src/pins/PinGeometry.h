#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

// Sizes and places of the red pin head on a pinned capture.
namespace PinGeometry {

// The pin panel is a square this many points wide, centred on the midpoint of
// the capture's top edge.
inline constexpr double panelSide = 36;
// The pin head drawn on a capture is always this wide.
inline constexpr double headDiameter = 20;
// A press is a drag once it travels this far (points).
inline constexpr double dragThreshold = 3;
// The pressable circle is the head grown by this much on every side.
inline constexpr double hitMargin = 2;

// The pin panel's frame for a capture frame, both in desktop points (y up):
// origin (round(midX - 18), round(maxY - 18)), halves rounded away from zero.
QRectF pinPanelFrame(const QRectF &captureDesktopFrame);

// The same frame for a capture on the given screen (desktop points, y up),
// moved down when its upper half would leave the top of the screen.
QRectF pinPanelFrame(const QRectF &captureDesktopFrame, const QRectF &screenDesktopFrame);

// The head's square in a view of this size: centred, 20 points across.
QRectF headRect(const QSizeF &viewSize);

// True when the point (view coordinates) lies inside the circle inscribed in
// the head's square grown by 2 points on every side.
bool hitsHead(const QPointF &point, const QSizeF &viewSize);

// True once a press has travelled far enough to move the capture.
bool isDrag(const QPointF &start, const QPointF &current);

// The side of the square canvas of a standalone pin head of this diameter
// (room for its shadow), and where the head sits in it.
double canvasSide(double diameter);
QRectF headRectInCanvas(double diameter);

} // namespace PinGeometry

// The diameter of a pin head drawn over a picture of a capture that is
// shownWidth points wide, for a capture recorded captureWidth points wide:
// scaled like the picture, never above 20 nor below 6; 8 without a width.
double pinDiameter(double shownWidth, double captureWidth);
