/*
 * Paints the red pin head and wraps it in a fixed-size translucent widget. drawPinHead layers an
 * optional soft shadow, a flat red disc, a radial gradient over that disc and a white highlight,
 * all inside a saved and restored painter state. PinHead sizes itself from the canvas side and
 * paints the head centred in that canvas.
 */
#include "PinHead.h"

#include "pins/SoftShadow.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

void drawPinHead(QPainter &painter, const QRectF &rect, PinHeadShadow shadow)
{
    const double w = rect.width();
    QPainterPath oval;
    oval.addEllipse(rect);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (shadow == PinHeadShadow::Drawn) {
        // The blur is 15 % of the width but never under 1 point; the shadow is offset down and
        // right by 6 % and 10 % of the width.
        drawSoftShadow(painter, oval, QColor::fromRgbF(0, 0, 0, 0.35), std::max(0.15 * w, 1.0),
                       QPointF(0.06 * w, 0.10 * w));
    }
    painter.fillPath(oval, QColor::fromRgbF(0.90f, 0.20f, 0.18f));

    // The gradient's centre sits left of and above the oval's centre by 24 %
    // of the half-width and 32 % of the half-height; its outer circle reaches
    // the farthest corner of the square.
    const QPointF centre(rect.center().x() - 0.24 * rect.width() / 2, rect.center().y() - 0.32 * rect.height() / 2);
    const double dx = rect.right() - centre.x();
    const double dy = rect.bottom() - centre.y();
    QRadialGradient gradient(centre, std::hypot(dx, dy));
    gradient.setColorAt(0.00, QColor::fromRgbF(1.000f, 0.416f, 0.361f));
    gradient.setColorAt(0.55, QColor::fromRgbF(0.898f, 0.196f, 0.176f));
    gradient.setColorAt(1.00, QColor::fromRgbF(0.710f, 0.125f, 0.106f));
    painter.fillPath(oval, gradient);

    const double highlightRadius = 0.13 * w;
    // For a 20-point head this gives a dot 2.6 points in radius, centred 3.2 points left of and
    // above the centre.
    const QPointF highlightCentre(rect.center().x() - 0.16 * w, rect.center().y() - 0.16 * w);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.75));
    painter.drawEllipse(highlightCentre, highlightRadius, highlightRadius);
    painter.restore();
}

PinHead::PinHead(double diameter, QWidget *parent) : QWidget(parent), m_diameter(diameter)
{
    // Example: diameter 11 gives a 17.6-point canvas, rounded up to 18, so paintEvent shifts the
    // head by 0.2.
    const int side = int(std::ceil(PinGeometry::canvasSide(diameter)));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
}

void PinHead::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF square = PinGeometry::headRectInCanvas(m_diameter);
    // Centred in the widget even when its side was rounded up.
    const double shift = (width() - PinGeometry::canvasSide(m_diameter)) / 2;
    drawPinHead(painter, square.translated(shift, shift));
}
