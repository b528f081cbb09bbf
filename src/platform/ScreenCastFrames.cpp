/*
 * Turns raw stream frames into opaque RGB32 images, lays one frame per monitor out into a single
 * desktop image, and checks whether that desktop has the root window's shape. toImage checks that
 * the stride and byte count hold every row before copying row by row. compose first works out each
 * monitor's place and the largest ratio of frame pixels to logical pixels, then paints every frame
 * at that ratio onto a black canvas. coversRoot compares the two shapes in integer arithmetic. The
 * functions share no state.
 */
#include "ScreenCastFrames.h"

#include <QPainter>
#include <QRect>
#include <QtEndian>
#include <cmath>
#include <cstring>

namespace ScreenCastFrames {

QImage toImage(const uchar *data, qsizetype available, const QSize &size, qsizetype stride, PixelLayout layout)
{
    if (!data || size.isEmpty() || stride < qsizetype(size.width()) * bytesPerPixel)
        return {};
    // The last row needs only its pixels, not a full stride; example: 100 by 2 pixels at stride
    // 512 needs 512 + 400 = 912 bytes.
    const qsizetype needed = stride * (size.height() - 1) + qsizetype(size.width()) * bytesPerPixel;
    if (available < needed)
        return {};
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    // Rows are read as 32-bit words: BGRx in memory is 0xxxRRGGBB, the
    // layout of RGB32; RGBx only swaps red and blue.
    const bool redFirst = layout == PixelLayout::RGBx || layout == PixelLayout::RGBA;
    const int width = size.width();
    for (int y = 0; y < size.height(); ++y) {
        auto *to = reinterpret_cast<quint32 *>(image.scanLine(y));
        std::memcpy(to, data + stride * y, size_t(width) * bytesPerPixel);
        if (redFirst) {
            for (int x = 0; x < width; ++x) {
                const quint32 word = qFromLittleEndian(to[x]);
                // Example: memory bytes R, G, B, x read little-endian give 0xxxBBGGRR; swapping
                // the low and third bytes and setting the top gives 0xffRRGGBB.
                to[x] = 0xff000000u | ((word & 0xffu) << 16) | (word & 0xff00u) | ((word >> 16) & 0xffu);
            }
        } else {
            for (int x = 0; x < width; ++x)
                to[x] = 0xff000000u | qFromLittleEndian(to[x]);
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
        // An invalid size means the portal gave no place, so the frame's own pixel size stands in.
        const QRect place =
            frame.size.isValid() ? QRect(frame.position, frame.size) : QRect(frame.position, frame.image.size());
        if (place.isEmpty())
            return std::nullopt;
        places.append(place);
        // Example: a 3840 by 2160 frame on a 1920 by 1080 place gives 2.0, and every other place
        // is then drawn at twice its logical size.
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
    // Places are shifted so the bounding box starts at 0,0; origin and size are rounded
    // separately, so neighbouring monitors may meet or leave a one-pixel gap.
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
        // Frames already at their target size are drawn unscaled; others are stretched with smooth
        // filtering.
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
    // Example: desktop 1920 by 1080 against root 3840 by 1080 gives 1920 × 1080 − 1080 × 3840 =
    // 2073600 in magnitude, not under 1920, so false; equal shapes give 0.
    return difference < qint64(std::max(desktop.width(), desktop.height()));
}

} // namespace ScreenCastFrames
