/*
 * Sizes the toast pill around its label and centres it on a capture's frame, leaving any rounding
 * to the caller.
 */
#include "ToastGeometry.h"

namespace ToastGeometry {

QSizeF toastSize(double labelWidth)
{
    // A 60-point label gives a 96 by 28 pill.
    return {labelWidth + leadingMargin + iconSide + gap + trailingMargin, height};
}

QRectF toastFrame(const QRectF &targetFrame, const QSizeF &size)
{
    const QPointF centre = targetFrame.center();
    return {centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height()};
}

} // namespace ToastGeometry
