/*
 * Draws the tray icon: the compiled-in pin glyph placed in a 20 x 18 area centred on a 24-point
 * square canvas and, when asked, an orange dot cut free from the glyph by a transparent ring.
 * render makes one canvas at a given ratio, and icon bundles the 1x and 2x canvases.
 */
#include "MenuBarIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace MenuBarIcon {

namespace {

// System orange.
const QColor dotColor(255, 149, 0);
constexpr qreal dotGap = 1.0;

// std::lround rounds halves away from zero: 17.5 gives 18 and -2.5 gives -3.
int roundAwayFromZero(double value)
{
    return int(std::lround(value));
}

} // namespace

QImage glyph(qreal devicePixelRatio)
{
    const bool dense = devicePixelRatio > 1.0;
    QImage image(dense ? QStringLiteral(":/menubar/menubar-Image@2x.png")
                       : QStringLiteral(":/menubar/menubar-Image.png"));
    if (image.isNull())
        return image;
    // At ratio 1.5 the @2x file is scaled to 30 x 24 pixels.
    const QSize wanted(int(std::ceil(glyphWidth * devicePixelRatio)), int(std::ceil(glyphHeight * devicePixelRatio)));
    if (image.size() != wanted)
        image = image.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

QRect imageRect()
{
    // (24 - 20) / 2 = 2 and (24 - 18) / 2 = 3, so the image is QRect(2, 3, 20, 18).
    return QRect((canvasSide - imageWidth) / 2, (canvasSide - imageHeight) / 2, imageWidth, imageHeight);
}

QRect dotFrame(const QRect &image)
{
    const double centreX = image.x() + 18.8;
    const double centreY = image.y() + 2.8;
    const double radius = dotDiameter / 2;
    // With the image at (2, 3) the centre is (20.8, 5.8), so the 7 x 7 frame starts at (17, 2) and
    // reaches the canvas's right edge at 24.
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
    const QImage pin = glyph(devicePixelRatio);
    if (!pin.isNull())
        painter.drawImage(QRectF(image.x(), image.y(), glyphWidth, glyphHeight), pin);
    if (dot == Dot::Shown) {
        painter.setPen(Qt::NoPen);
        // A clear ring between the dot and the red head keeps the orange
        // apart from the red at tray sizes.
        const QRectF ring = QRectF(dotFrame(image)).adjusted(-dotGap, -dotGap, dotGap, dotGap);
        // Clear erases whatever lies under the ring, a 9 x 9 circle, whatever the brush colour.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.setBrush(Qt::black);
        painter.drawEllipse(ring);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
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
