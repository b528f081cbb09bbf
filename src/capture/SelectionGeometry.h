#pragma once

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QSizeF>
#include <QString>
#include <optional>

// The rules of the selection overlay, in a window's own coordinates (points,
// origin at its top-left corner, y down).
namespace SelectionGeometry {

// A selection narrower or lower than this many points is discarded.
inline constexpr qreal minimumSide = 4;
inline constexpr qreal labelPadding = 6;
inline constexpr qreal labelCornerRadius = 4;
inline constexpr qreal labelGap = 8;
inline constexpr qreal labelPointerOffset = 14;
inline constexpr qreal labelMargin = 4;

enum class LabelPlacement { CentredBelow, BesidePointer };

// The rectangle spanned by two points, whatever their order.
QRectF normalisedRect(const QPointF &a, const QPointF &b);
bool isLargeEnough(const QRectF &rect);

// "1450, 20": a pointer position in desktop points.
QString pointerLabel(const QPointF &desktopPoint);
// "100 × 50": a selection's size in points.
QString sizeLabel(const QSizeF &size);

// The label box for text of the given size: padded on every side, placed
// below the anchor (centred on it, or beside it to the right), then kept at
// least labelMargin points inside the view.
QRectF labelBox(LabelPlacement placement, const QPointF &anchor, const QSizeF &textSize, const QSizeF &viewSize);

// What an overlay draws over its screen's picture: the selection, with
// everything outside it dimmed; guide lines through the pointer; a label box.
struct OverlayMarks
{
    std::optional<QRectF> selection;
    std::optional<QPointF> guides;
    std::optional<QRectF> label;
    bool operator==(const OverlayMarks &) const = default;
};

// The part of a view to draw again when its marks change: where marks were
// and are now, and where the dimming changed. A selection that appears or
// goes dims or undims everything, so that changes the whole view.
QRegion changedArea(const OverlayMarks &before, const OverlayMarks &after, const QRect &view);

} // namespace SelectionGeometry
