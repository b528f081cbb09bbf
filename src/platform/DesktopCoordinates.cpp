/*
 * Converts between the bottom-up desktop space and Qt's top-down space by mirroring y about the
 * primary screen's height, which is read afresh at every call.
 */
#include "DesktopCoordinates.h"

#include <QGuiApplication>
#include <QScreen>

namespace DesktopCoordinates {

QRectF flipped(const QRectF &rect, double primaryHeight)
{
    // With a height of 1080, a rect at y 100 that is 50 high lands at y 930.
    return {rect.x(), primaryHeight - (rect.y() + rect.height()), rect.width(), rect.height()};
}

QPointF flippedPoint(const QPointF &point, double primaryHeight)
{
    return {point.x(), primaryHeight - point.y()};
}

double primaryScreenHeight()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a screen the height is 0, and the flip then only negates y about zero.
    return screen ? screen->geometry().height() : 0.0;
}

QRectF toQt(const QRectF &desktopRect)
{
    return flipped(desktopRect, primaryScreenHeight());
}

QRectF fromQt(const QRectF &qtRect)
{
    return flipped(qtRect, primaryScreenHeight());
}

QPointF pointToQt(const QPointF &desktopPoint)
{
    return flippedPoint(desktopPoint, primaryScreenHeight());
}

QPointF pointFromQt(const QPointF &qtPoint)
{
    return flippedPoint(qtPoint, primaryScreenHeight());
}

} // namespace DesktopCoordinates
