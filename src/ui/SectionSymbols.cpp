/*
 * Supplies one icon per sidebar section: the named icon from the current icon theme when it has
 * one, otherwise a line drawing made here. drawnIcon paints that drawing on a 16-unit grid at five
 * pixel sizes, once in the normal colour and once in the selected colour. icon passes that set to
 * QIcon::fromTheme as the fallback.
 */
#include "SectionSymbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace SectionSymbols {

namespace {

// Each drawing fills a 16 x 16 grid.
void draw(QPainter &painter, AppModel::Section section, const QColor &color)
{
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen width of 1.4 grid units scales with the painter, so it is 4.2 pixels at size 48.
    QPen pen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (section) {
    case AppModel::Section::Captures: {
        // A photo in front of a second frame.
        painter.drawRoundedRect(QRectF(4.5, 1.5, 10, 8), 1.5, 1.5);
        painter.drawRoundedRect(QRectF(1.5, 5, 10, 9), 1.5, 1.5);
        QPainterPath hills;
        // The hills polyline stays inside the front frame, which spans x 1.5 to 11.5 and y 5 to
        // 14.
        hills.moveTo(2.5, 12.5);
        hills.lineTo(5.5, 9.5);
        hills.lineTo(7.5, 11.5);
        hills.lineTo(8.8, 10.2);
        hills.lineTo(10.5, 12.5);
        painter.drawPath(hills);
        // A filled sun: the brush is set and the pen cleared, so the dot has no outline.
        painter.setBrush(color);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(8.6, 7.6), 1.0, 1.0);
        break;
    }
    case AppModel::Section::Settings: {
        // A gear: eight teeth around a ring.
        painter.save();
        // Moving the origin to the centre lets each tooth be the same short line, turned 45
        // degrees more than the last.
        painter.translate(8, 8);
        for (int i = 0; i < 8; ++i) {
            // Each tooth runs from radius 5, on the ring, out to radius 7.
            painter.drawLine(QPointF(0, -5), QPointF(0, -7));
            painter.rotate(45);
        }
        // restore undoes the translate and the eight rotations before the ring and hub are drawn
        // in plain grid coordinates.
        painter.restore();
        painter.drawEllipse(QPointF(8, 8), 5, 5);
        painter.drawEllipse(QPointF(8, 8), 2, 2);
        break;
    }
    case AppModel::Section::Support: {
        // A life ring: two circles and four straps.
        painter.drawEllipse(QPointF(8, 8), 6.5, 6.5);
        painter.drawEllipse(QPointF(8, 8), 3, 3);
        // d and e put the strap ends on the inner and outer circles along the diagonals: 3/√2 ≈
        // 2.12 and 6.5/√2 ≈ 4.60 in both x and y.
        const double d = 3.0 / std::sqrt(2.0);
        const double e = 6.5 / std::sqrt(2.0);
        for (const QPointF &direction : {QPointF(1, 1), QPointF(-1, 1), QPointF(1, -1), QPointF(-1, -1)})
            painter.drawLine(QPointF(8 + direction.x() * d, 8 + direction.y() * d),
                             QPointF(8 + direction.x() * e, 8 + direction.y() * e));
        break;
    }
    case AppModel::Section::About: {
        painter.drawEllipse(QPointF(8, 8), 6.5, 6.5);
        // A stem below the centre and a filled dot above it, both inside the 6.5 circle.
        painter.drawLine(QPointF(8, 7.2), QPointF(8, 11.5));
        painter.setBrush(color);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(8, 4.8), 0.95, 0.95);
        break;
    }
    }
}

} // namespace

QString themeName(AppModel::Section section)
{
    switch (section) {
    case AppModel::Section::Captures:
        return QStringLiteral("image-x-generic");
    case AppModel::Section::Settings:
        return QStringLiteral("preferences-system");
    case AppModel::Section::Support:
        return QStringLiteral("help-browser");
    case AppModel::Section::About:
        return QStringLiteral("help-about");
    }
    // Reached only for a value outside the listed sections.
    return {};
}

QIcon drawnIcon(AppModel::Section section, const QColor &color, const QColor &selectedColor)
{
    QIcon icon;
    // Supplying pixmaps at several sizes lets QIcon pick the nearest one instead of scaling a
    // single bitmap.
    for (const int size : {16, 24, 32, 48, 64}) {
        for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Selected}) {
            QPixmap pixmap(size, size);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            // The scale maps the 16 grid onto the pixmap: a factor of 1.5 at size 24 and 4 at size
            // 64.
            painter.scale(size / 16.0, size / 16.0);
            draw(painter, section, mode == QIcon::Selected ? selectedColor : color);
            // The painter is ended before addPixmap, so the pixmap is finished when it goes into
            // the icon.
            painter.end();
            icon.addPixmap(pixmap, mode);
        }
    }
    return icon;
}

QIcon icon(AppModel::Section section, const QColor &color, const QColor &selectedColor)
{
    // The drawn set is built on every call, even when the theme has the named icon.
    return QIcon::fromTheme(themeName(section), drawnIcon(section, color, selectedColor));
}

} // namespace SectionSymbols
