#pragma once

#include "library/CaptureItem.h"
#include "library/CaptureStore.h"

#include <QFuture>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <optional>

// Reading a stored capture's pictures back within bounds. The files may come
// from another machine or another program, so what they claim is checked
// against what they hold before anything is sized after it.
namespace StoredCapture {

// The most memory one decoded picture may take.
inline constexpr int largestDecodeMegabytes = 256;
// The fewest and most pixels per point a record's size may claim for its
// picture (a capture is stored at its display's backing scale).
inline constexpr double fewestPixelsPerPoint = 0.5;
inline constexpr double mostPixelsPerPoint = 4.0;

// Where a stored capture is pinned, in desktop points. The record's rectangle,
// unless its size does not match its picture of imagePixels pixels (then the
// picture's own size at one pixel a point); then made no larger than the
// desktop (aspect ratio kept) and moved onto it.
QRectF pinnedRect(const CaptureItem &item, const QSize &imagePixels, const QRectF &desktop);

// The union of the screens in desktop points. Main thread only.
QRectF desktopBounds();

// The picture of a regular file, decoded whole; null when the file is not a
// regular file, not a picture, or would need more than the decode limit.
QImage readImage(const QString &path);
// The picture scaled down while it is read so that it fits largest (never
// enlarged); null as for readImage.
QImage readScaled(const QString &path, const QSize &largest);

struct Pinnable
{
    QImage image;
    CaptureItem item; // the record with the rectangle it is pinned at
};

// Reads the capture's image off the calling thread and fits its rectangle to
// the picture and the desktop. Nothing when the image cannot be read.
QFuture<std::optional<Pinnable>> loadForPinning(const CaptureItem &item, const QRectF &desktop,
                                                const CaptureStore::Build &build = CaptureStore::Build::current());

} // namespace StoredCapture
