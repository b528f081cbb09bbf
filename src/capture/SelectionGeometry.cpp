#include "SelectionGeometry.h"

#include <QtMath>
#include <algorithm>

namespace SelectionGeometry {

namespace {

// How far a mark's drawing may reach past its geometry: the two-point pen of
// the guide lines, anti-aliased label corners, and rounding at fractional
// screen scales.
constexpr int reach = 2;

QRegion outline(const QRectF &selection)
{
    const QRect aligned = selection.toAlignedRect();
    return QRegion(aligned.adjusted(-reach, -reach, reach, reach)) -
           QRegion(aligned.adjusted(reach, reach, -reach, -reach));
}

QRegion guideLines(const QPointF &point, const QRect &view)
{
    const int x = qFloor(point.x());
    const int y = qFloor(point.y());
    return QRegion(x - reach, view.top(), 2 * reach + 1, view.height()) +
           QRegion(view.left(), y - reach, view.width(), 2 * reach + 1);
}

// Everything the marks draw except the dimming.
QRegion drawnArea(const OverlayMarks &marks, const QRect &view)
{
    QRegion area;
    if (marks.selection)
        area += outline(*marks.selection);
    if (marks.guides)
        area += guideLines(*marks.guides, view);
    if (marks.label)
        area += marks.label->toAlignedRect().adjusted(-reach, -reach, reach, reach);
    return area;
}

} // namespace

QRectF normalisedRect(const QPointF &a, const QPointF &b)
{
    return QRectF(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                  QSizeF(std::abs(a.x() - b.x()), std::abs(a.y() - b.y())));
}

bool isLargeEnough(const QRectF &rect)
{
    return rect.width() >= minimumSide && rect.height() >= minimumSide;
}

QString pointerLabel(const QPointF &desktopPoint)
{
    return QString::asprintf("%.0f, %.0f", desktopPoint.x(), desktopPoint.y());
}

QString sizeLabel(const QSizeF &size)
{
    return QString::asprintf("%.0f \u00d7 %.0f", size.width(), size.height());
}

QRectF labelBox(LabelPlacement placement, const QPointF &anchor, const QSizeF &textSize, const QSizeF &viewSize)
{
    const QSizeF box(textSize.width() + 2 * labelPadding, textSize.height() + 2 * labelPadding);
    qreal left =
        placement == LabelPlacement::CentredBelow ? anchor.x() - box.width() / 2 : anchor.x() + labelPointerOffset;
    qreal top = anchor.y() + labelGap;
    // The left and bottom margins win when the view is too small for the box.
    left = std::max(std::min(viewSize.width() - box.width() - labelMargin, left), labelMargin);
    top = std::min(std::max(top, labelMargin), viewSize.height() - box.height() - labelMargin);
    return QRectF(QPointF(left, top), box);
}

QRegion changedArea(const OverlayMarks &before, const OverlayMarks &after, const QRect &view)
{
    if (before == after)
        return {};
    if (before.selection.has_value() != after.selection.has_value())
        return QRegion(view);
    QRegion area = drawnArea(before, view) + drawnArea(after, view);
    // The dimming is clipped to the selection's aligned rectangle.
    if (before.selection && *before.selection != *after.selection)
        area += QRegion(before.selection->toAlignedRect()).xored(QRegion(after.selection->toAlignedRect()));
    return area & view;
}

} // namespace SelectionGeometry
