/*
 * Holds the plain rules behind a pinned capture's gestures: the drag test, opacity after a scroll,
 * a size held to an aspect ratio with a minimum side, and the default and completed save file
 * names.
 */
#include "FloatingCaptureGeometry.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace FloatingCaptureGeometry {

bool isDrag(const QPointF &start, const QPointF &current)
{
    // Uses the straight-line distance: a move of 3 by 3 is about 4.24, which counts as a drag.
    return std::hypot(current.x() - start.x(), current.y() - start.y()) > dragThreshold;
}

double scrolledOpacity(double currentOpacity, double verticalDelta)
{
    // Scrolling by a positive delta lowers opacity: 1.0 after one step is 0.98, and results are
    // kept within 0.1 to 1.0.
    return std::min(std::max(currentOpacity - opacityPerStep * verticalDelta, minimumOpacity), maximumOpacity);
}

QSizeF aspectLockedSize(const QSizeF &proposed, const QSizeF &aspect, LeadingSide leading)
{
    if (aspect.width() <= 0 || aspect.height() <= 0)
        return proposed.expandedTo(QSizeF(minimumSide, minimumSide));
    const double ratio = aspect.width() / aspect.height();
    bool byWidth = leading == LeadingSide::Width;
    if (leading == LeadingSide::Larger)
        byWidth = proposed.width() / aspect.width() >= proposed.height() / aspect.height();
    double width = byWidth ? proposed.width() : proposed.height() * ratio;
    double height = byWidth ? proposed.width() / ratio : proposed.height();
    if (width < minimumSide) {
        width = minimumSide;
        height = width / ratio;
    }
    // The height is checked after the width, so a very wide ratio can raise both: ratio 4 with
    // width 48 gives height 12, which becomes 48 with width 192.
    if (height < minimumSide) {
        height = minimumSide;
        width = height * ratio;
    }
    return {width, height};
}

QString defaultSaveFileName(const QDateTime &captureDate)
{
    return QStringLiteral("Tacklet ") + captureDate.toLocalTime().toString(QStringLiteral("yyyy-MM-dd 'at' HH-mm-ss")) +
           QStringLiteral(".png");
}

} // namespace FloatingCaptureGeometry

namespace FloatingCaptureGeometry {

QString pngPath(const QString &path)
{
    // An empty path stays empty, and any extension, not only png, is kept.
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    return path + QStringLiteral(".png");
}

} // namespace FloatingCaptureGeometry
