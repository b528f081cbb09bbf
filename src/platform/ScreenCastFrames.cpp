#include "ScreenCastFrames.h"

#include <QPainter>
#include <QRect>
#include <cmath>

namespace ScreenCastFrames {

QImage toImage(const uchar *data, qsizetype available, const QSize &size, qsizetype stride, PixelLayout layout)
{
    if (!data || size.isEmpty() || stride < qsizetype(size.width()) * bytesPerPixel)
        return {};
    const qsizetype needed = stride * (size.height() - 1) + qsizetype(size.width()) * bytesPerPixel;
    if (available < needed)
        return {};
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    const bool redFirst = layout == PixelLayout::RGBx || layout == PixelLayout::RGBA;
    for (int y = 0; y < size.height(); ++y) {
        const uchar *from = data + stride * y;
        auto *to = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x, from += bytesPerPixel) {
            const uchar red = redFirst ? from[0] : from[2];
            const uchar blue = redFirst ? from[2] : from[0];
            to[x] = qRgb(red, from[1], blue);
        }
    }
    return image;
}

std::optional<QImage> compose(const QList<MonitorFrame> &frames)
{
    if (frames.isEmpty())
        return std::nullopt;
    QList<QRect> places;
    double scale = 1.0;
    for (const MonitorFrame &frame : frames) {
        if (frame.image.isNull())
            return std::nullopt;
        const QRect place =
            frame.size.isValid() ? QRect(frame.position, frame.size) : QRect(frame.position, frame.image.size());
        if (place.isEmpty())
            return std::nullopt;
        places.append(place);
        scale = std::max(
            {scale, double(frame.image.width()) / place.width(), double(frame.image.height()) / place.height()});
    }
    // A single monitor is the desktop as it stands: no copy, no scaling.
    if (frames.size() == 1 && frames.constFirst().image.size() == places.constFirst().size() * scale &&
        frames.constFirst().image.format() == QImage::Format_RGB32)
        return frames.constFirst().image;

    QRect bounds;
    for (const QRect &place : places)
        bounds |= place;
    const auto scaled = [&](const QRect &rect) {
        const QPoint from = rect.topLeft() - bounds.topLeft();
        return QRect(QPoint(int(std::lround(from.x() * scale)), int(std::lround(from.y() * scale))),
                     QSize(int(std::lround(rect.width() * scale)), int(std::lround(rect.height() * scale))));
    };
    QImage desktop(scaled(bounds).size(), QImage::Format_RGB32);
    if (desktop.isNull())
        return std::nullopt;
    // Between monitors of different sizes the desktop shows nothing.
    desktop.fill(Qt::black);
    QPainter painter(&desktop);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (qsizetype i = 0; i < frames.size(); ++i) {
        const QRect target = scaled(places.at(i));
        const QImage &image = frames.at(i).image;
        if (image.size() == target.size())
            painter.drawImage(target.topLeft(), image);
        else
            painter.drawImage(target, image);
    }
    painter.end();
    return desktop;
}

bool coversRoot(const QSize &desktop, const QSize &rootPixels)
{
    if (desktop.isEmpty() || rootPixels.isEmpty())
        return false;
    // Cross-multiplied: the shapes differ by less than one root pixel along
    // the longer side.
    const qint64 difference =
        std::llabs(qint64(desktop.width()) * rootPixels.height() - qint64(desktop.height()) * rootPixels.width());
    return difference < qint64(std::max(desktop.width(), desktop.height()));
}

} // namespace ScreenCastFrames
