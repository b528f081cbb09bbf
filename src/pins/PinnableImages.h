#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <optional>

class QMimeData;

// Pictures the user pins that were not captured: from the clipboard, from
// files named on the command line or dropped on a pin.
namespace PinnableImages {

// Side of the largest share of a screen a new pin may take.
inline constexpr double largestScreenShare = 0.9;
// How far each further picture of one request sits from the one before.
inline constexpr int cascadeOffset = 24;

// The local files a drag carries, in order; nothing when it carries none.
QStringList localFiles(const QMimeData *data);

// Why a file cannot be pinned ("not found", "not a picture Tacklet can read:
// …"); nothing when it can. Reads only the file's header.
std::optional<QString> whyNotPinnable(const QString &path);

struct Read
{
    QImage image;
    QString error; // empty when the image was read
};
// Reads the whole picture, turned as its camera data says. Any thread.
Read read(const QString &path);

// The image on the clipboard data: the PNG bytes as they are when it offers
// PNG (exact pixels), any other picture it offers otherwise; null when none.
QImage fromMimeData(const QMimeData *data);
bool hasImage(const QMimeData *data);

// The frame (Qt coordinates) of the index-th picture of a request, at its
// natural size in points capped to 90 % of the screen's each way, aspect
// kept, centred on the screen and moved down and right by the cascade
// offset for each picture before it (staying within the screen).
QRect placement(const QSizeF &naturalSize, const QRect &screen, int index);

// The natural size in points of an image: its pixels over its pixel ratio.
QSizeF naturalSize(const QImage &image);

} // namespace PinnableImages
