#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

// The picture a desktop portal hands over as a file: which answers to accept,
// how to read them, and which files to take away afterwards. Safe from any
// thread.
namespace PortalScreenshotFile {

// The largest picture file read, and the largest decoded picture.
inline constexpr qint64 largestFileBytes = 512LL * 1024 * 1024;
inline constexpr int largestDecodeMegabytes = 1024;

// The local path of a file:// URI naming an absolute path on this machine;
// nothing for any other scheme, a remote host, a query or a fragment.
std::optional<QString> localPath(const QString &uri);

// The folders where a portal leaves pictures made only to hand them over:
// the temporary folders ($TMPDIR and /tmp), the runtime folder and the cache
// folder.
QStringList throwawayFolders();

// Whether the file lies directly in one of the folders (and is not a link),
// so that removing it after reading takes away nothing the user keeps.
bool isThrowaway(const QString &path, const QStringList &folders);

// Reads the picture from a regular file (never through a link), within the
// size limits; a null image otherwise.
QImage read(const QString &path);

// The picture laid over the X screen's root window: as it is when the sizes
// match, else scaled to the root's size (a desktop whose outputs are scaled
// hands over more pixels than XWayland shows).
QImage toRootPixels(const QImage &picture, const QSize &rootPixels);

} // namespace PortalScreenshotFile
