#pragma once

#include <QPointF>
#include <QRectF>

// Desktop rectangles are kept in points with the origin at the bottom-left
// corner of the primary screen and y growing upwards (that is how capture
// records store them). Qt places windows from the top-left with y growing
// downwards. These helpers convert between the two at the window boundary.
namespace DesktopCoordinates {

// Flips a rectangle between the two spaces; primaryHeight is the primary
// screen's height. The flip is its own inverse:
// otherY = primaryHeight - (y + height).
QRectF flipped(const QRectF &rect, double primaryHeight);
// The same flip for a single point: otherY = primaryHeight - y.
QPointF flippedPoint(const QPointF &point, double primaryHeight);

// The primary screen's height in points (0 without a screen).
double primaryScreenHeight();

QRectF toQt(const QRectF &desktopRect);
QRectF fromQt(const QRectF &qtRect);
QPointF pointToQt(const QPointF &desktopPoint);
QPointF pointFromQt(const QPointF &qtPoint);

} // namespace DesktopCoordinates
