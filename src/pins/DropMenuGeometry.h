#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>

// The layout of a drop menu: a card of rows hanging below a pin head of
// diameter d on a tapered neck. View coordinates have y growing downwards
// from the view's top; all lengths are points.
struct DropMenuLayout
{
    static constexpr double rowHeight = 21;
    static constexpr double cardPad = 4;
    static constexpr double cardRadius = 11;
    static constexpr double iconSize = 11;
    static constexpr double shadowRoom = 10;

    double d = 0;
    double cardWidth = 0;
    double width = 0;
    double height = 0;
    QPointF pinCentre;
    QRectF pinRect;
    QRectF cardRect;
    QList<QRectF> rows;

    // titleWidth is the widest title measured in the menu's font.
    static DropMenuLayout compute(double titleWidth, int itemCount, double d);

    // The menu window's origin in desktop points (y up) so that the drawn pin
    // head is centred on anchor: halves rounded away from zero.
    QPointF desktopOrigin(const QPointF &anchor) const;

    // The same origin moved as little as needed for the whole menu to lie on
    // the screen (desktop points, y up): a menu that would run off the bottom
    // is lifted so that every row shows, one that would run off a side is
    // shifted inwards. A menu larger than the screen keeps its top row and
    // left edge on it.
    QPointF desktopOrigin(const QPointF &anchor, const QRectF &screen) const;

    // The index of the first row containing the point, or -1.
    int rowAt(const QPointF &point) const;
};
