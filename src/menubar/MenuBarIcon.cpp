#include "MenuBarIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace MenuBarIcon {

namespace {

// System orange.
const QColor dotColor(255, 149, 0);

int roundAwayFromZero(double value)
{
    return int(std::lround(value));
}

QPainterPath pinPath()
{
    // A push pin leaning to the left: round head, collar and needle, in the
    // 20 x 16 glyph box (y down).
    QPainterPath path;
    path.addEllipse(QPointF(11.5, 5.5), 4.6, 4.6);
    QPainterPath needle;
    needle.moveTo(9.2, 8.6);
    needle.lineTo(10.9, 10.3);
    needle.lineTo(4.2, 15.4);
    needle.closeSubpath();
    return path.united(needle);
}

} // namespace

QImage glyph(qreal devicePixelRatio)
{
    QImage image(QSize(int(std::ceil(glyphWidth * devicePixelRatio)), int(std::ceil(glyphHeight * devicePixelRatio))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 0, 0, 150), 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(QColor(245, 245, 245));
    painter.drawPath(pinPath());
    // The head's highlight keeps the pin recognisable at 16 pixels.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 70));
    painter.drawEllipse(QPointF(12.6, 4.4), 1.4, 1.4);
    return image;
}

QRect imageRect()
{
    return QRect((canvasSide - imageWidth) / 2, (canvasSide - imageHeight) / 2, imageWidth, imageHeight);
}

QRect dotFrame(const QRect &image)
{
    const double centreX = image.x() + 18.8;
    const double centreY = image.y() + 2.8;
    const double radius = dotDiameter / 2;
    return QRect(roundAwayFromZero(centreX - radius), roundAwayFromZero(centreY - radius), int(dotDiameter),
                 int(dotDiameter));
}

QImage render(Dot dot, qreal devicePixelRatio)
{
    const int side = int(std::ceil(canvasSide * devicePixelRatio));
    QImage canvas(QSize(side, side), QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(devicePixelRatio);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect image = imageRect();
    // The glyph is lifted by 2 points: it fills the top 16 of the 18 rows.
    painter.drawImage(QRectF(image.x(), image.y(), glyphWidth, glyphHeight), glyph(devicePixelRatio));
    if (dot == Dot::Shown) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(dotColor);
        painter.drawRoundedRect(dotFrame(image), dotDiameter / 2, dotDiameter / 2);
    }
    return canvas;
}

QIcon icon(Dot dot)
{
    QIcon result;
    for (qreal ratio : {1.0, 2.0})
        result.addPixmap(QPixmap::fromImage(render(dot, ratio)));
    return result;
}

} // namespace MenuBarIcon
