#include "SelectionGeometry.h"

#include <QtMath>
#include <algorithm>

namespace SelectionGeometry {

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

} // namespace SelectionGeometry
