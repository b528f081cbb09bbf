#include "CaptureGeometry.h"

#include <cmath>

namespace CaptureGeometry {

QRectF toDesktop(const QRectF &displayRect, qreal primaryHeight)
{
    return {displayRect.x(), primaryHeight - (displayRect.y() + displayRect.height()), displayRect.width(),
            displayRect.height()};
}

QRectF fromDesktop(const QRectF &desktopRect, qreal primaryHeight)
{
    // The flip is its own inverse.
    return toDesktop(desktopRect, primaryHeight);
}

QPointF pointToDesktop(const QPointF &displayPoint, qreal primaryHeight)
{
    return {displayPoint.x(), primaryHeight - displayPoint.y()};
}

int roundHalfAwayFromZero(double value)
{
    return int(std::lround(value));
}

qreal scaleForDisplay(const QRectF &display, const QList<Screen> &screens, qreal primaryHeight, qreal primaryScale)
{
    const auto whole = [](double value) { return std::trunc(value); };
    for (const Screen &screen : screens) {
        if (whole(screen.frame.x()) == whole(display.x()) &&
            whole(screen.frame.y()) == whole(primaryHeight - display.y() - display.height()) &&
            whole(screen.frame.width()) == whole(display.width()))
            return screen.scale;
    }
    return primaryScale;
}

std::optional<Plan> planCapture(const QRectF &request, qreal primaryHeight, qreal primaryScale,
                                const QList<Display> &displays, const QList<Screen> &screens)
{
    const qreal maxY = request.y() + request.height();
    const QRectF flipped(request.x(), primaryHeight - maxY, request.width(), request.height());

    int index = -1;
    for (int i = 0; i < displays.size(); ++i) {
        if (displays.at(i).frame.intersects(flipped)) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return std::nullopt;

    const Display &display = displays.at(index);
    const QRectF &frame = display.frame;
    Plan plan;
    plan.displayIndex = index;
    plan.scale = scaleForDisplay(frame, screens, primaryHeight, primaryScale);
    plan.displayPixels =
        QSize(int(std::trunc(plan.scale * frame.width())), int(std::trunc(plan.scale * frame.height())));
    if (plan.displayPixels.isEmpty())
        return std::nullopt;

    const double sx = plan.displayPixels.width() / frame.width();
    const double sy = plan.displayPixels.height() / frame.height();
    const double lx = request.x() - frame.x();
    const double ly = primaryHeight - maxY - frame.y();
    const QRect wanted(roundHalfAwayFromZero(sx * lx), roundHalfAwayFromZero(sy * ly),
                       roundHalfAwayFromZero(sx * request.width()), roundHalfAwayFromZero(sy * request.height()));
    // The part of the root window a drag may cover: this display, grown by
    // every display it reaches into at the same scale, whose pixels continue
    // this display's without a seam. A display at another scale is never read
    // through this one's grid, so the drag stops at this display's edge.
    QRect readable(display.pixelOrigin, plan.displayPixels);
    const QRect rootWanted = wanted.translated(display.pixelOrigin);
    QRect sameScale = readable;
    bool mixedScales = false;
    for (int i = 0; i < displays.size(); ++i) {
        if (i == index)
            continue;
        const QRectF &other = displays.at(i).frame;
        const qreal otherScale = scaleForDisplay(other, screens, primaryHeight, primaryScale);
        const QRect area(displays.at(i).pixelOrigin, QSize(int(std::trunc(otherScale * other.width())),
                                                           int(std::trunc(otherScale * other.height()))));
        if (!area.intersects(rootWanted))
            continue;
        if (otherScale != plan.scale)
            mixedScales = true;
        else
            sameScale |= area;
    }
    if (!mixedScales)
        readable = sameScale;
    plan.crop = wanted.intersected(readable.translated(-display.pixelOrigin));
    plan.rootPixels = plan.crop.translated(display.pixelOrigin);
    plan.clipped = plan.crop != wanted;
    if (!plan.clipped) {
        plan.capturedRect = request;
    } else {
        // Only the part on the display is kept, and the rectangle says so:
        // the picture is never stretched over the part that was cut off.
        const QRectF shown(frame.x() + plan.crop.x() / sx, frame.y() + plan.crop.y() / sy, plan.crop.width() / sx,
                           plan.crop.height() / sy);
        plan.capturedRect = toDesktop(shown, primaryHeight);
    }
    return plan;
}

} // namespace CaptureGeometry
