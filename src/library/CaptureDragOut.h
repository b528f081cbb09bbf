#pragma once

#include "library/CaptureItem.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <optional>

class QMimeData;

// A capture dragged out of the library as a PNG file. The file is written to a
// folder only this user can enter (never a fixed name in the shared temporary
// folder, where another local user could plant a file or link first), then
// offered as a file:// URI, with the PNG bytes themselves for applications
// that take an image rather than a file.
namespace CaptureDragOut {

inline constexpr char folderName[] = "tacklet-drag";
// Files older than this are removed when the next drag starts: the
// application that took a drop has long copied or read it by then.
inline constexpr qint64 keepSeconds = 24 * 60 * 60;

struct DragFile
{
    QString path;
    QByteArray png;
};

// The private drag folder, created when missing; nothing when none can be had.
std::optional<QString> folder();

// Copies the capture's image (imagePath) into the folder under its drag name,
// replacing any file of that name whole. Nothing when the image cannot be
// read or the file cannot be written.
std::optional<DragFile> prepare(const CaptureItem &item, const QString &imagePath, const QString &folder);

// Removes the folder's regular files last changed before the cut-off.
void removeOldFiles(const QString &folder, const QDateTime &cutOff);

// The drag's data: the file's URI and its PNG bytes.
QMimeData *mimeData(const DragFile &file);

// The picture under the pointer while dragging: the thumbnail fitted into
// 170 x 120 points with a soft shadow, a pin head on its top edge, turned a
// little to the left, with room around it.
QPixmap picture(const QImage &thumbnail, double deviceScale);

} // namespace CaptureDragOut
