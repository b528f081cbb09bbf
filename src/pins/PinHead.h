#pragma once

#include "pins/PinGeometry.h"

#include <QRectF>
#include <QWidget>

class QPainter;

enum class PinHeadShadow {
    Drawn,
    // Left out where only a shape mask cuts the head from its window: the
    // shadow's half-transparent pixels would show as a dark ring there.
    Omitted,
};

// Draws the red pin head filling the square rect (Qt's y-down coordinates):
// a soft shadow down and to the right, a red disc with a three-stop radial
// gradient lightest toward the upper left, and a small white highlight.
void drawPinHead(QPainter &painter, const QRectF &rect, PinHeadShadow shadow = PinHeadShadow::Drawn);

// A standalone pin head of a given diameter, centred on a square of 1.6 times
// that size so that its shadow has room (drag pictures, thumbnails).
class PinHead : public QWidget
{
    Q_OBJECT

public:
    explicit PinHead(double diameter, QWidget *parent = nullptr);

    double diameter() const { return m_diameter; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_diameter;
};
