#include "CaptureDragOut.h"

#include "library/LibraryCaptureActions.h"
#include "library/LibraryGridRules.h"
#include "pins/PinGeometry.h"
#include "pins/PinHead.h"
#include "pins/SoftShadow.h"
#include "platform/PrivateRuntimeFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryFile>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace CaptureDragOut {

namespace {

// Writes a new file beside path and renames it over whatever stands under
// the name (a file of an earlier drag, or a link: the link itself is
// replaced, never written through). A folder there makes the rename fail.
bool writeReplacing(const QString &path, const QByteArray &bytes)
{
    QTemporaryFile file(QFileInfo(path).path() + QStringLiteral("/.drag-XXXXXX"));
    if (!file.open())
        return false;
    bool written = file.write(bytes) == bytes.size() && file.flush() && ::fsync(file.handle()) == 0;
    if (written)
        written = ::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) == 0;
    // Renamed away, the temporary name no longer exists; otherwise it goes.
    file.setAutoRemove(!written);
    return written;
}

} // namespace

std::optional<QString> folder()
{
    return PrivateRuntimeFolder::subfolder(QString::fromLatin1(folderName));
}

std::optional<DragFile> prepare(const CaptureItem &item, const QString &imagePath, const QString &folder)
{
    std::optional<QByteArray> png = LibraryCaptureActions::readFileBytes(imagePath);
    if (!png)
        return std::nullopt;
    const QString path = folder + QLatin1Char('/') + LibraryGridRules::dragFileName(item.date);
    if (!writeReplacing(path, *png))
        return std::nullopt;
    return DragFile{path, std::move(*png)};
}

void removeOldFiles(const QString &folder, const QDateTime &cutOff)
{
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    while (files.hasNext()) {
        files.next();
        const QFileInfo info = files.fileInfo();
        if (!info.isSymLink() && info.lastModified() < cutOff)
            QFile::remove(info.filePath());
    }
}

QMimeData *mimeData(const DragFile &file)
{
    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(file.path)});
    data->setData(QStringLiteral("image/png"), file.png);
    return data;
}

QPixmap picture(const QImage &thumbnail, double deviceScale)
{
    // The thumbnail is a double-resolution picture: its size in points is half
    // its pixel size.
    const QSizeF points = thumbnail.isNull() ? QSizeF(0, 0) : QSizeF(thumbnail.size()) / 2.0;
    const double scale = LibraryGridRules::dragPictureScale(points);
    const QSizeF shown = points * scale;
    constexpr double padding = 24;
    constexpr double pinDiameter = 14;
    constexpr double pinLift = 11;
    // Room for the pin above the picture and for the turn.
    const double side = std::max(shown.width(), shown.height());
    const QSizeF canvas(side + 2 * padding, side + 2 * padding + pinLift);
    QPixmap pixmap((canvas * deviceScale).toSize());
    pixmap.setDevicePixelRatio(deviceScale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF centre(canvas.width() / 2, canvas.height() / 2);
    painter.translate(centre);
    painter.rotate(-4);
    const QRectF rect(-shown.width() / 2, -shown.height() / 2, shown.width(), shown.height());
    if (!rect.isEmpty()) {
        QPainterPath shape;
        shape.addRect(rect);
        drawSoftShadow(painter, shape, QColor::fromRgbF(0, 0, 0, 0.30), 10, QPointF(0, 8));
        drawSoftShadow(painter, shape, QColor::fromRgbF(0, 0, 0, 0.30), 0.6, QPointF(0, 0));
        painter.drawImage(rect, thumbnail);
    }
    const QPointF pinCentre(0, rect.top() - pinLift);
    drawPinHead(painter,
                QRectF(pinCentre.x() - pinDiameter / 2, pinCentre.y() - pinDiameter / 2, pinDiameter, pinDiameter));
    painter.end();
    return pixmap;
}

} // namespace CaptureDragOut
