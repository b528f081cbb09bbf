#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointF>

class QPainter;

// A blurred drop shadow of a shape, drawn below whatever is painted next.
// blurRadius and offset are in the painter's units; positive y is downwards.
void drawSoftShadow(QPainter &painter, const QPainterPath &shape, const QColor &color, double blurRadius,
                    const QPointF &offset);
