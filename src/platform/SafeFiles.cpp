#include "SafeFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SafeFiles {

namespace {

// Opens non-blocking and keeps the descriptor only for a regular file; then
// switches back to blocking reads and writes, which a regular file never
// holds up anyway.
int openRegular(const QString &path, int flags)
{
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (descriptor < 0)
        return -1;
    struct stat info
    {
    };
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(descriptor);
        errno = EINVAL;
        return -1;
    }
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    return descriptor;
}

bool adopt(QFile &file, int descriptor, QIODevice::OpenMode mode)
{
    if (descriptor < 0)
        return false;
    if (!file.open(descriptor, mode, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return false;
    }
    return true;
}

} // namespace

bool isRegularFile(const QString &path)
{
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

bool openForReading(QFile &file, const QString &path)
{
    return adopt(file, openRegular(path, O_RDONLY), QIODevice::ReadOnly);
}

std::optional<QByteArray> readAll(const QString &path, qint64 maxBytes)
{
    QFile file;
    if (!openForReading(file, path))
        return std::nullopt;
    if (file.size() > maxBytes)
        return std::nullopt;
    // Read one byte past the limit to notice a file that grew meanwhile.
    QByteArray content = file.read(maxBytes + 1);
    if (content.size() > maxBytes || file.error() != QFileDevice::NoError)
        return std::nullopt;
    return content;
}

bool openForAppending(QFile &file, const QString &path)
{
    return adopt(file, openRegular(path, O_WRONLY | O_APPEND | O_CREAT), QIODevice::WriteOnly | QIODevice::Append);
}

bool openForWriting(QFile &file, const QString &path)
{
    const int descriptor = openRegular(path, O_WRONLY | O_CREAT);
    if (descriptor >= 0 && ::ftruncate(descriptor, 0) != 0) {
        ::close(descriptor);
        return false;
    }
    return adopt(file, descriptor, QIODevice::WriteOnly);
}

bool makePrivateFolder(const QString &path)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    if (QFileInfo(clean).isDir())
        return true;
    const QString parent = QFileInfo(clean).path();
    if (parent != clean && !makePrivateFolder(parent))
        return false;
    // mkdir applies the umask, which can only take permissions away: 0700
    // stays private. chmod afterwards undoes a umask that took the owner's.
    if (::mkdir(QFile::encodeName(clean).constData(), S_IRWXU) == 0)
        ::chmod(QFile::encodeName(clean).constData(), S_IRWXU);
    else if (errno != EEXIST)
        return false;
    return QFileInfo(clean).isDir();
}

} // namespace SafeFiles
