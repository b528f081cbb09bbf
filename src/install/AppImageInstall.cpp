/*
 * Finds the AppImage file this process runs from, creates a hidden download file beside it, checks
 * a finished download by length and signature, swaps it in by rename and restarts it after this
 * process exits. The calls build on each other in that order: replaceableAppImage gives the
 * canonical path the others take, the name from createDownloadFile goes to checkDownload and then
 * to replace, and relaunchAfterExit comes last with this process's id.
 */
#include "AppImageInstall.h"

#include "install/UpdateSignature.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AppImageInstall {

namespace {

// Builds "what: reason" from errno, so it must be called right after the failing call, before
// anything else can change errno.
QString systemError(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// Flushes the folder's entries so a rename done in it survives a crash; false when the folder
// cannot be opened or synced.
bool syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

} // namespace

// Only an absolute path counts. canonicalFilePath resolves symlinks and is empty when nothing
// exists there, so a link to the AppImage yields the real file.
std::optional<QString> replaceableAppImage(const QString &appImageVariable)
{
    if (appImageVariable.isEmpty() || !QDir::isAbsolutePath(appImageVariable))
        return std::nullopt;
    const QFileInfo info(appImageVariable);
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty())
        return std::nullopt;
    const QFileInfo target(canonical);
    if (!target.isFile())
        return std::nullopt;
    // The folder, not the file, must be writable, because a rename changes the folder's entries.
    const QFileInfo folder(target.absolutePath());
    if (!folder.isDir() || !folder.isWritable())
        return std::nullopt;
    return canonical;
}

QString createDownloadFile(const QString &appImagePath)
{
    const QFileInfo target(appImagePath);
    // For example /opt/x/App.AppImage gives /opt/x/.App.AppImage.update- followed by a unique
    // suffix in place of the XXXXXX.
    QTemporaryFile file(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                        QStringLiteral(".update-XXXXXX"));
    // The file is closed but kept when this object goes out of scope; the caller owns the path
    // from then on.
    file.setAutoRemove(false);
    if (!file.open())
        return {};
    return file.fileName();
}

Check checkDownload(const QString &path, qint64 expectedLength, const QByteArray &signatureBase64,
                    const QByteArray &publicKeyBase64)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return Check::Unreadable;
    // A negative expectedLength skips this test; a size mismatch returns before any signature work
    // is done.
    if (expectedLength >= 0 && info.size() != expectedLength)
        return Check::WrongLength;
    switch (UpdateSignature::verifyFile(path, signatureBase64, publicKeyBase64)) {
    case UpdateSignature::Verdict::Valid:
        return Check::Valid;
    case UpdateSignature::Verdict::Missing:
        return Check::Unsigned;
    case UpdateSignature::Verdict::Mismatch:
        return Check::BadSignature;
    case UpdateSignature::Verdict::MalformedKey:
        return Check::NoTrustedKey;
    case UpdateSignature::Verdict::Unreadable:
        return Check::Unreadable;
    }
    // Reached only when the verdict holds a value outside the listed cases.
    return Check::Unreadable;
}

QString replace(const QString &downloadPath, const QString &appImagePath)
{
    const QByteArray download = QFile::encodeName(downloadPath);
    const QByteArray target = QFile::encodeName(appImagePath);
    struct stat current
    {
    };
    if (::stat(target.constData(), &current) != 0)
        return systemError("reading the AppImage");
    const int fd = ::open(download.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return systemError("opening the download");
    // The same permissions as the copy it replaces, and runnable by its owner
    // whatever they were.
    const mode_t mode = (current.st_mode & 07777) | S_IRUSR | S_IXUSR;
    // The bits and the contents reach the disk before the rename shows them under the AppImage's
    // name; when fchmod fails, fsync is skipped.
    const bool prepared = ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    // The error text is taken before close, which may change errno.
    const QString prepareError = prepared ? QString() : systemError("preparing the download");
    ::close(fd);
    if (!prepared)
        return prepareError;
    // rename swaps the target in one step; when it fails, the download stays at its hidden path
    // and the AppImage is unchanged.
    if (::rename(download.constData(), target.constData()) != 0)
        return systemError("replacing the AppImage");
    // The result is ignored: the rename has already happened, so a failed folder sync does not
    // turn success into an error.
    syncFolder(QFileInfo(appImagePath).absolutePath());
    return {};
}

bool relaunchAfterExit(const QString &appImagePath, qint64 processId)
{
    // The new copy must not find this process still running: it would hand
    // itself over to it and exit. The path and id are arguments, never part of
    // the script text.
    static const QString script = QStringLiteral("while kill -0 \"$1\" 2>/dev/null; do sleep 0.1; done; exec \"$2\"");
    // With -c, the word after the script becomes $0, so the id is $1 and the path $2. kill -0 only
    // tests whether the process exists, the loop polls every 0.1 s, and exec replaces the shell
    // with the AppImage.
    return QProcess::startDetached(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, QStringLiteral("sh"),
                                                               QString::number(processId), appImagePath});
}

} // namespace AppImageInstall
