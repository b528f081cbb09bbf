/*
 * Plain arithmetic for the pin: where its square panel sits over a capture, where the head sits in
 * a view or canvas, whether a press hits the head or has become a drag, and how large a head to
 * draw.
 */
#include "PinGeometry.h"

#include <algorithm>
#include <cmath>

namespace PinGeometry {

QRectF pinPanelFrame(const QRectF &captureDesktopFrame)
{
    const double half = panelSide / 2;
    // Example: a capture spanning x 100 to 300 with bottom 50 gives origin (182, 32), a 36-point
    // square centred on (200, 50).
    return {std::round(captureDesktopFrame.center().x() - half), std::round(captureDesktopFrame.bottom() - half),
            panelSide, panelSide};
}

QRectF pinPanelFrame(const QRectF &captureDesktopFrame, const QRectF &screenDesktopFrame)
{
    QRectF frame = pinPanelFrame(captureDesktopFrame);
    // Only the top is clamped, and an empty screen frame leaves the frame as it is.
    if (!screenDesktopFrame.isEmpty() && frame.bottom() > screenDesktopFrame.bottom())
        frame.moveBottom(screenDesktopFrame.bottom());
    return frame;
}

QRectF headRect(const QSizeF &viewSize)
{
    return {(viewSize.width() - headDiameter) / 2, (viewSize.height() - headDiameter) / 2, headDiameter, headDiameter};
}

bool hitsHead(const QPointF &point, const QSizeF &viewSize)
{
    const QRectF circle = headRect(viewSize).adjusted(-hitMargin, -hitMargin, hitMargin, hitMargin);
    const double radius = circle.width() / 2;
    const QPointF offset = point - circle.center();
    // Compares squared distances, so no square root is needed.
    return offset.x() * offset.x() + offset.y() * offset.y() <= radius * radius;
}

bool isDrag(const QPointF &start, const QPointF &current)
{
    return std::hypot(current.x() - start.x(), current.y() - start.y()) >= dragThreshold;
}

double canvasSide(double diameter)
{
    return 1.6 * diameter;
}

QRectF headRectInCanvas(double diameter)
{
    const double edge = (canvasSide(diameter) - diameter) / 2;
    return {edge, edge, diameter, diameter};
}

} // namespace PinGeometry

double pinDiameter(double shownWidth, double captureWidth)
{
    // Example: shown 200 of a captured 400 gives 10; shown 50 of 400 gives 2.5, which is raised to
    // 6.
    if (captureWidth > 0)
        return std::min(std::max(shownWidth * 20 / captureWidth, 6.0), 20.0);
    return 8;
}
