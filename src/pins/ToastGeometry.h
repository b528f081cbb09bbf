#pragma once

#include <QRectF>
#include <QSizeF>

// The "Copied" pill: 10 points of margin, an 11-point icon, 5 points of gap,
// the label and 10 points of margin, 28 points high.
namespace ToastGeometry {

inline constexpr double height = 28;
inline constexpr double leadingMargin = 10;
inline constexpr double iconSide = 11;
inline constexpr double gap = 5;
inline constexpr double trailingMargin = 10;
inline constexpr double cornerRadius = 14;

QSizeF toastSize(double labelWidth);

// The toast's frame centred on its capture's frame (unrounded); the centre is
// the same in desktop and in Qt coordinates.
QRectF toastFrame(const QRectF &targetFrame, const QSizeF &size);

} // namespace ToastGeometry
