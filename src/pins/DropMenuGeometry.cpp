/*
 * Works out where each part of a drop menu lies in its view from the widest title, the row count
 * and the pin diameter. It also turns the pin head's desktop anchor into the window's origin,
 * optionally kept on a screen, and maps view points to rows for hit testing.
 */
#include "DropMenuGeometry.h"

#include <algorithm>
#include <cmath>

DropMenuLayout DropMenuLayout::compute(double titleWidth, int itemCount, double d)
{
    DropMenuLayout layout;
    const int n = std::max(itemCount, 0);
    layout.d = d;
    // With titleWidth 60.3 the card is ceil(60.3 + 44) = 105 points wide; a menu with no rows
    // keeps a card 84 wide.
    layout.cardWidth = n > 0 ? std::ceil(titleWidth + 24 + 12 + 8) : 84;
    // The window is at least 2.6 d wide so the neck, 2.2 d at its flare, fits, plus shadow room on
    // both sides: d = 20 and a 105 card give 125.
    layout.width = std::ceil(std::max(layout.cardWidth, 2.6 * d) + 2 * shadowRoom);
    const double pinCentreY = 0.5 * d + 2;
    // With d = 20 and 3 rows: pin centre 12, so 18 + 12 + 8 + 63 + 10 = 111, rounded up.
    layout.height = std::ceil(0.9 * d + pinCentreY + 2 * cardPad + rowHeight * n + shadowRoom);
    layout.pinCentre = QPointF(layout.width / 2, pinCentreY);
    layout.pinRect = QRectF(layout.width / 2 - d / 2, pinCentreY - d / 2, d, d);
    layout.cardRect = QRectF((layout.width - layout.cardWidth) / 2, 0.9 * d + pinCentreY - 0.5, layout.cardWidth,
                             rowHeight * n + 2 * cardPad);
    for (int i = 0; i < n; ++i) {
        layout.rows.append(QRectF(layout.cardRect.x() + cardPad, layout.cardRect.y() + cardPad + rowHeight * i,
                                  layout.cardWidth - 2 * cardPad, rowHeight));
    }
    return layout;
}

QPointF DropMenuLayout::desktopOrigin(const QPointF &anchor) const
{
    // With y up, the window's bottom lies height − pinCentre.y below the pin centre, so that
    // distance is subtracted from the anchor.
    return {std::round(anchor.x() - width / 2), std::round(anchor.y() - (height - pinCentre.y()))};
}

QPointF DropMenuLayout::desktopOrigin(const QPointF &anchor, const QRectF &screen) const
{
    QPointF origin = desktopOrigin(anchor);
    if (screen.isEmpty())
        return origin;
    // Desktop points grow upwards: the menu spans origin.y() to origin.y() + height.
    origin.setX(std::min(origin.x(), screen.right() - width));
    origin.setX(std::max(origin.x(), screen.left()));
    origin.setY(std::max(origin.y(), screen.top()));
    origin.setY(std::min(origin.y(), screen.bottom() - height));
    return origin;
}

int DropMenuLayout::rowAt(const QPointF &point) const
{
    for (int i = 0; i < rows.size(); ++i) {
        if (rows.at(i).contains(point))
            return i;
    }
    return -1;
}
