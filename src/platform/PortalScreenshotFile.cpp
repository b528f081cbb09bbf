/*
 * Handles the file a portal returns as a screenshot, in the order the grabber uses: localPath
 * checks the URI, read decodes the picture within size caps, isThrowaway decides whether the file
 * may be removed, and toRootPixels fits the picture to the root window in RGB32.
 */
#include "PortalScreenshotFile.h"

#include "platform/SafeFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QStandardPaths>
#include <QUrl>

namespace PortalScreenshotFile {

std::optional<QString> localPath(const QString &uri)
{
    // StrictMode marks a URI with invalid characters or encodings as invalid, so it is rejected.
    const QUrl url(uri, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("file") || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    // An empty host or localhost is accepted.
    if (!url.host().isEmpty() && url.host() != QLatin1String("localhost"))
        return std::nullopt;
    const QString path = url.path(QUrl::FullyDecoded);
    // A decoded NUL is rejected. cleanPath then collapses dots, for example /tmp/a/../shot.png
    // becomes /tmp/shot.png.
    if (!path.startsWith(u'/') || path.contains(QChar(0)))
        return std::nullopt;
    return QDir::cleanPath(path);
}

QStringList throwawayFolders()
{
    // Portals that write a fixed file name use the system's /tmp whatever
    // TMPDIR says.
    QStringList folders{QDir::tempPath(), QStringLiteral("/tmp")};
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        folders << runtime;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty())
        folders << cache;
    return folders;
}

bool isThrowaway(const QString &path, const QStringList &folders)
{
    const QFileInfo file(path);
    if (file.isSymLink() || !file.isFile())
        return false;
    // Canonical paths are compared, so only direct children match: /tmp/x/shot.png has parent
    // /tmp/x and is not counted under /tmp.
    const QString parent = QFileInfo(file.absolutePath()).canonicalFilePath();
    for (const QString &folder : folders) {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (!canonical.isEmpty() && canonical == parent)
            return true;
    }
    return false;
}

QImage read(const QString &path)
{
    if (QFileInfo(path).isSymLink())
        return {};
    QFile file;
    // The byte size is checked before any decoding starts.
    if (!SafeFiles::openForReading(file, path) || file.size() > largestFileBytes)
        return {};
    QImageReader reader(&file);
    reader.setAllocationLimit(largestDecodeMegabytes);
    // The size comes from the header, so an empty or unreadable picture is refused before its
    // pixels are decoded.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return {};
    return reader.read();
}

QImage toRootPixels(const QImage &picture, const QSize &rootPixels)
{
    if (picture.isNull() || rootPixels.isEmpty())
        return {};
    // A picture that already matches the root size is kept unscaled.
    QImage image = picture.size() == rootPixels
                       ? picture
                       : picture.scaled(rootPixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
}

} // namespace PortalScreenshotFile
