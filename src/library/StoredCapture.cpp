/*
 * Reads stored capture pictures with a size limit on decoding, optionally shrinking them while
 * decoding, and fits a record's rectangle to its picture and to the desktop. loadForPinning
 * combines these on a worker thread: it reads the whole image, pinnedRect chooses the rectangle,
 * and that rectangle is copied into the returned record.
 */
#include "StoredCapture.h"

#include "platform/DesktopCoordinates.h"
#include "platform/MainThread.h"
#include "platform/SafeFiles.h"

#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QScreen>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>

namespace StoredCapture {

namespace {

bool plausible(double pixels, double points)
{
    // Written as !(points > 0) so that NaN is rejected as well, along with zero, negative and
    // infinite sizes.
    if (!(points > 0) || !std::isfinite(points))
        return false;
    const double perPoint = pixels / points;
    // For example, 2880 pixels over 1440 points is 2 per point and passes, while 2880 over 100 is
    // 28.8 and fails.
    return perPoint >= fewestPixelsPerPoint && perPoint <= mostPixelsPerPoint;
}

QImage read(const QString &path, const std::optional<QSize> &largest)
{
    QFile file;
    if (!SafeFiles::openForReading(file, path))
        return {};
    QImageReader reader(&file);
    reader.setAllocationLimit(largestDecodeMegabytes);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return {};
    // Only shrinks: boundedTo keeps the target within the picture and expandedTo keeps it at least
    // 1x1; 4000x1000 read into 400x400 becomes 400x100.
    if (largest && (size.width() > largest->width() || size.height() > largest->height()))
        reader.setScaledSize(size.scaled(largest->boundedTo(size), Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    return reader.read();
}

} // namespace

QRectF pinnedRect(const CaptureItem &item, const QSize &imagePixels, const QRectF &desktop)
{
    QSizeF size(item.width, item.height);
    if (!plausible(imagePixels.width(), size.width()) || !plausible(imagePixels.height(), size.height()))
        size = QSizeF(imagePixels);
    if (desktop.isValid() && (size.width() > desktop.width() || size.height() > desktop.height()))
        size = size.scaled(desktop.size(), Qt::KeepAspectRatio);
    // A non-finite origin becomes 0 on that axis.
    QPointF origin(std::isfinite(item.originX) ? item.originX : 0, std::isfinite(item.originY) ? item.originY : 0);
    if (desktop.isValid()) {
        // The size is already no larger than the desktop here, so the clamp's upper bound is never
        // below its lower one.
        origin.setX(std::clamp(origin.x(), desktop.left(), desktop.right() - size.width()));
        origin.setY(std::clamp(origin.y(), desktop.top(), desktop.bottom() - size.height()));
    }
    return {origin, size};
}

QRectF desktopBounds()
{
    TACKLET_ASSERT_MAIN_THREAD();
    // Starting from a null rectangle, the union is the first screen's; with no screens it stays
    // null and invalid, which pinnedRect treats as having no desktop.
    QRectF united;
    for (const QScreen *screen : QGuiApplication::screens())
        united = united.united(DesktopCoordinates::fromQt(QRectF(screen->geometry())));
    return united;
}

QImage readImage(const QString &path)
{
    return read(path, std::nullopt);
}

QImage readScaled(const QString &path, const QSize &largest)
{
    return read(path, largest);
}

QFuture<std::optional<Pinnable>> loadForPinning(const CaptureItem &item, const QRectF &desktop,
                                                const CaptureStore::Build &build)
{
    return QtConcurrent::run([item, desktop, build]() -> std::optional<Pinnable> {
        QImage image = readImage(CaptureStore::imageFile(item.id, build));
        if (image.isNull())
            return std::nullopt;
        CaptureItem pinned = item;
        const QRectF rect = pinnedRect(item, image.size(), desktop);
        pinned.originX = rect.x();
        pinned.originY = rect.y();
        pinned.width = rect.width();
        pinned.height = rect.height();
        return Pinnable{std::move(image), pinned};
    });
}

} // namespace StoredCapture
