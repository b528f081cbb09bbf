/*
 * Turns pictures from outside into images for pins. It collects local paths from drag data, checks
 * and reads files opened through SafeFiles, and takes clipboard images with PNG bytes preferred.
 * It also works out each new pin's size in points and its frame on the screen. whyNotPinnable only
 * asks whether a reader recognises the file, so read can still fail later, and then it reports its
 * own error.
 */
#include "PinnableImages.h"

#include "platform/SafeFiles.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace PinnableImages {

QStringList localFiles(const QMimeData *data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl &url : data->urls()) {
        // Links that are not local files are skipped, so a drag carrying only web links yields an
        // empty list.
        if (url.isLocalFile())
            files << url.toLocalFile();
    }
    return files;
}

std::optional<QString> whyNotPinnable(const QString &path)
{
    // Existence is tested first, so a missing file gets its own reason instead of the failure to
    // open.
    if (!QFileInfo::exists(path))
        return QStringLiteral("not found");
    QFile file;
    if (!SafeFiles::openForReading(file, path))
        return QStringLiteral("not a file Tacklet can open");
    QImageReader reader(&file);
    // canRead only judges the format; no pixels are decoded here.
    if (!reader.canRead())
        return QStringLiteral("not a picture Tacklet can read");
    return std::nullopt;
}

Read read(const QString &path)
{
    QFile file;
    if (!SafeFiles::openForReading(file, path))
        return {{}, QStringLiteral("not a file Tacklet can open")};
    QImageReader reader(&file);
    // The width and height that come back are those of the picture as it is meant to be viewed,
    // not as its pixels are stored.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return {{}, QStringLiteral("not a picture Tacklet can read: ") + reader.errorString()};
    return {image, {}};
}

QImage fromMimeData(const QMimeData *data)
{
    if (!data)
        return {};
    const QByteArray png = data->data(QStringLiteral("image/png"));
    if (!png.isEmpty()) {
        QImage image;
        // If the PNG bytes fail to decode, this falls through to any other image the data offers.
        if (image.loadFromData(png, "PNG"))
            return image;
    }
    if (data->hasImage())
        return qvariant_cast<QImage>(data->imageData());
    return {};
}

bool hasImage(const QMimeData *data)
{
    return data && (data->hasFormat(QStringLiteral("image/png")) || data->hasImage());
}

QSizeF naturalSize(const QImage &image)
{
    // A ratio of zero or less counts as 1, so nothing is divided by zero; a 200×100 image at ratio
    // 2 is 100×50 points.
    const double ratio = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1.0;
    return QSizeF(image.size()) / ratio;
}

QRect placement(const QSizeF &naturalSize, const QRect &screen, int index)
{
    // An empty size or screen gives a null rect.
    if (naturalSize.isEmpty() || screen.isEmpty())
        return {};
    const QSizeF largest = QSizeF(screen.size()) * largestScreenShare;
    QSizeF size = naturalSize;
    if (size.width() > largest.width() || size.height() > largest.height())
        size = size.scaled(largest, Qt::KeepAspectRatio);
    const int width = std::max(1, int(std::lround(size.width())));
    const int height = std::max(1, int(std::lround(size.height())));
    int x = screen.x() + int(std::lround((screen.width() - width) / 2.0)) + index * cascadeOffset;
    // Each earlier picture adds 24 each way: the picture at index 2 lands 48 right of and 48 below
    // the centred spot.
    int y = screen.y() + int(std::lround((screen.height() - height) / 2.0)) + index * cascadeOffset;
    // The max keeps the clamp's upper bound at or above its lower one; when the frame is wider or
    // taller than the screen, it is pinned to the left or top edge.
    x = std::clamp(x, screen.left(), std::max(screen.left(), screen.x() + screen.width() - width));
    y = std::clamp(y, screen.top(), std::max(screen.top(), screen.y() + screen.height() - height));
    return {x, y, width, height};
}

} // namespace PinnableImages
