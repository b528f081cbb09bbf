/*
 * Checks and creates per-user private folders with POSIX calls. check inspects a path with lstat,
 * and ensurePrivateFolder creates a missing folder as 0700 and accepts it only when it then checks
 * private. base prefers XDG_RUNTIME_DIR and otherwise falls back to a folder in the temporary
 * directory; subfolder nests a private folder under base.
 */
#include "PrivateRuntimeFolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateRuntimeFolder {

FolderCheck check(const QString &path)
{
    struct stat info
    {
    };
    // Because lstat does not follow links, a symbolic link reports NotADirectory.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return FolderCheck::Missing;
    if (!S_ISDIR(info.st_mode))
        return FolderCheck::NotADirectory;
    if (info.st_uid != ::geteuid())
        return FolderCheck::WrongOwner;
    // Any group or other bit rejects the folder; for example mode 0750 gives OpenToOthers.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return FolderCheck::OpenToOthers;
    return FolderCheck::Private;
}

namespace {

// Makes path a private folder if nothing is there; never changes what exists.
bool ensurePrivateFolder(const QString &path)
{
    if (check(path) == FolderCheck::Missing) {
        // EEXIST is tolerated when another process created the folder first; the check after it
        // decides.
        if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    // An existing folder with the wrong owner or mode is rejected, never changed.
    return check(path) == FolderCheck::Private;
}

} // namespace

std::optional<QString> base(const QString &name)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && check(runtime) == FolderCheck::Private)
        return QDir::cleanPath(runtime);
    const QString fallback =
        QDir::tempPath() + QLatin1Char('/') + name + QLatin1Char('-') + QString::number(::geteuid());
    if (ensurePrivateFolder(fallback))
        return fallback;
    return std::nullopt;
}

std::optional<QString> subfolder(const QString &name)
{
    // The parent always comes from base with its default name.
    const std::optional<QString> parent = base();
    if (!parent)
        return std::nullopt;
    const QString path = *parent + QLatin1Char('/') + name;
    if (ensurePrivateFolder(path))
        return path;
    return std::nullopt;
}

} // namespace PrivateRuntimeFolder
