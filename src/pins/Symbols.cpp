/*
 * Draws a fixed set of small line symbols, chosen by name, with QPainter. has lists the names draw
 * knows, and icon renders a symbol into 16 and 32 pixel pixmaps. Each symbol is laid out on an
 * 11-by-11 unit grid inside the largest square centred in the given box, with a round-capped pen
 * 1.3 units wide, so every symbol scales the same way. An unknown name draws nothing and yields an
 * icon made of blank pixmaps.
 */
#include "Symbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace Symbols {

bool has(const QString &name)
{
    // Every name accepted here needs a branch in draw, because a name with none would fall into
    // the last branch and be drawn as the filled cross disc.
    return name == QLatin1String("doc.on.doc") || name == QLatin1String("square.and.arrow.down") ||
           name == QLatin1String("xmark") || name == QLatin1String("xmark.circle.fill") ||
           name == QLatin1String("pin") || name == QLatin1String("trash") || name == QLatin1String("rectangle") ||
           name == QLatin1String("checkmark") || name == QLatin1String("cursorarrow.rays") ||
           name == QLatin1String("arrow.counterclockwise");
}

void draw(QPainter &painter, const QString &name, const QRectF &box, const QColor &color)
{
    if (!has(name))
        return;
    // The square takes the shorter side: a 40×20 box gives a 20×20 square centred in it, and u =
    // 20/11.
    const double side = std::min(box.width(), box.height());
    const QRectF r(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    const double u = side / 11.0;
    // save and restore keep this pen, brush and antialiasing from leaking into the caller's
    // painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 1.3 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const double x = r.x();
    const double y = r.y();
    if (name == QLatin1String("doc.on.doc")) {
        // Two overlapping sheets, the front one lower right.
        QPainterPath back;
        // The back sheet is an open path that stops where the front sheet covers it, so no lines
        // cross.
        back.moveTo(x + 2.5 * u, y + 7.5 * u);
        back.lineTo(x + 1.0 * u, y + 7.5 * u);
        back.lineTo(x + 1.0 * u, y + 0.8 * u);
        back.lineTo(x + 6.5 * u, y + 0.8 * u);
        back.lineTo(x + 6.5 * u, y + 2.5 * u);
        painter.drawPath(back);
        painter.drawRoundedRect(QRectF(x + 3.8 * u, y + 3.3 * u, 6.2 * u, 7.0 * u), 1.0 * u, 1.0 * u);
    } else if (name == QLatin1String("square.and.arrow.down")) {
        QPainterPath tray;
        tray.moveTo(x + 3.0 * u, y + 4.5 * u);
        tray.lineTo(x + 1.0 * u, y + 4.5 * u);
        tray.lineTo(x + 1.0 * u, y + 10.3 * u);
        tray.lineTo(x + 10.0 * u, y + 10.3 * u);
        tray.lineTo(x + 10.0 * u, y + 4.5 * u);
        tray.lineTo(x + 8.0 * u, y + 4.5 * u);
        painter.drawPath(tray);
        // The arrow's shaft runs down into the tray's opening; its head ends at 7.4, just below
        // the shaft's end.
        painter.drawLine(QPointF(x + 5.5 * u, y + 0.7 * u), QPointF(x + 5.5 * u, y + 7.3 * u));
        QPainterPath head;
        head.moveTo(x + 3.3 * u, y + 5.2 * u);
        head.lineTo(x + 5.5 * u, y + 7.4 * u);
        head.lineTo(x + 7.7 * u, y + 5.2 * u);
        painter.drawPath(head);
    } else if (name == QLatin1String("pin")) {
        // A push pin: round head, collar and needle.
        painter.drawEllipse(QPointF(x + 5.5 * u, y + 3.2 * u), 2.3 * u, 2.3 * u);
        // The collar is a horizontal bar under the head, and the needle hangs from its middle.
        painter.drawLine(QPointF(x + 3.0 * u, y + 6.6 * u), QPointF(x + 8.0 * u, y + 6.6 * u));
        painter.drawLine(QPointF(x + 5.5 * u, y + 6.6 * u), QPointF(x + 5.5 * u, y + 10.4 * u));
    } else if (name == QLatin1String("trash")) {
        // The rim is drawn first; the lid's handle and the tapering can both start on it.
        painter.drawLine(QPointF(x + 1.2 * u, y + 2.6 * u), QPointF(x + 9.8 * u, y + 2.6 * u));
        QPainterPath lid;
        lid.moveTo(x + 4.0 * u, y + 2.6 * u);
        lid.lineTo(x + 4.0 * u, y + 1.0 * u);
        lid.lineTo(x + 7.0 * u, y + 1.0 * u);
        lid.lineTo(x + 7.0 * u, y + 2.6 * u);
        painter.drawPath(lid);
        QPainterPath can;
        can.moveTo(x + 2.3 * u, y + 2.6 * u);
        can.lineTo(x + 3.0 * u, y + 10.2 * u);
        can.lineTo(x + 8.0 * u, y + 10.2 * u);
        can.lineTo(x + 8.7 * u, y + 2.6 * u);
        painter.drawPath(can);
    } else if (name == QLatin1String("rectangle")) {
        // A plain landscape frame, wider than it is tall.
        painter.drawRoundedRect(QRectF(x + 0.8 * u, y + 2.3 * u, 9.4 * u, 6.4 * u), 1.2 * u, 1.2 * u);
    } else if (name == QLatin1String("checkmark")) {
        QPainterPath tick;
        tick.moveTo(x + 1.8 * u, y + 6.0 * u);
        tick.lineTo(x + 4.4 * u, y + 8.8 * u);
        tick.lineTo(x + 9.4 * u, y + 2.4 * u);
        painter.drawPath(tick);
    } else if (name == QLatin1String("cursorarrow.rays")) {
        // A pointer with short rays around its tip: a click that goes through.
        QPainterPath arrow;
        // The pointer's tip is at (4.5, 4.5); closeSubpath joins the last point back to the tip.
        arrow.moveTo(x + 4.5 * u, y + 4.5 * u);
        arrow.lineTo(x + 4.5 * u, y + 10.5 * u);
        arrow.lineTo(x + 6.2 * u, y + 8.8 * u);
        arrow.lineTo(x + 7.6 * u, y + 10.6 * u);
        arrow.lineTo(x + 8.6 * u, y + 9.8 * u);
        arrow.lineTo(x + 7.3 * u, y + 8.1 * u);
        arrow.lineTo(x + 9.4 * u, y + 7.6 * u);
        arrow.closeSubpath();
        painter.drawPath(arrow);
        // Three short rays point away from the tip: diagonally up-left, straight up and straight
        // left.
        painter.drawLine(QPointF(x + 3.3 * u, y + 3.3 * u), QPointF(x + 1.6 * u, y + 1.6 * u));
        painter.drawLine(QPointF(x + 4.5 * u, y + 2.6 * u), QPointF(x + 4.5 * u, y + 0.6 * u));
        painter.drawLine(QPointF(x + 2.6 * u, y + 4.5 * u), QPointF(x + 0.6 * u, y + 4.5 * u));
    } else if (name == QLatin1String("arrow.counterclockwise")) {
        QPainterPath arc;
        // arcMoveTo only places the start at 150°. Qt counts angles counter-clockwise, so the
        // -300° span runs clockwise and leaves a 60° gap.
        arc.arcMoveTo(QRectF(x + 1.5 * u, y + 1.5 * u, 8 * u, 8 * u), 150);
        arc.arcTo(QRectF(x + 1.5 * u, y + 1.5 * u, 8 * u, 8 * u), 150, -300);
        painter.drawPath(arc);
        // The head sits at the arc's start, so the arrow reads as turning counter-clockwise back
        // to it.
        const QPointF start = arc.pointAtPercent(0);
        QPainterPath head;
        head.moveTo(start + QPointF(-1.6 * u, -1.6 * u));
        head.lineTo(start);
        head.lineTo(start + QPointF(2.0 * u, -0.6 * u));
        painter.drawPath(head);
    } else if (name == QLatin1String("xmark")) {
        painter.drawLine(QPointF(x + 2 * u, y + 2 * u), QPointF(x + 9 * u, y + 9 * u));
        painter.drawLine(QPointF(x + 9 * u, y + 2 * u), QPointF(x + 2 * u, y + 9 * u));
    } else {
        QPainterPath disc;
        disc.addEllipse(r);
        QPainterPath cross;
        QPainterPathStroker stroker;
        // The stroker turns the two lines into a filled outline 1.4 units wide that can be
        // subtracted from the disc.
        stroker.setWidth(1.4 * u);
        stroker.setCapStyle(Qt::RoundCap);
        QPainterPath lines;
        lines.moveTo(x + 3.5 * u, y + 3.5 * u);
        lines.lineTo(x + 7.5 * u, y + 7.5 * u);
        lines.moveTo(x + 7.5 * u, y + 3.5 * u);
        lines.lineTo(x + 3.5 * u, y + 7.5 * u);
        cross = stroker.createStroke(lines);
        painter.fillPath(disc.subtracted(cross), color);
    }
    painter.restore();
}

QIcon icon(const QString &name, const QColor &color)
{
    QIcon result;
    // Two sizes let QIcon pick the closer one when it is drawn small or large.
    for (int side : {16, 32}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        // The inset is one eighth of the side on each edge: 2 pixels at 16, 4 at 32.
        const double inset = side / 16.0 * 2;
        draw(painter, name, QRectF(inset, inset, side - 2 * inset, side - 2 * inset), color);
        // Painting is ended before the pixmap is handed to the icon.
        painter.end();
        result.addPixmap(pixmap);
    }
    return result;
}

} // namespace Symbols
