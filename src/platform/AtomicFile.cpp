#include "AtomicFile.h"

#include "platform/SafeFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AtomicFile {

namespace {

QMutex faultMutex;
AtomicFile::WriteFault &currentFault()
{
    static AtomicFile::WriteFault fault;
    return fault;
}

int injectedFault(const QString &path, qint64 offset)
{
    QMutexLocker lock(&faultMutex);
    return currentFault() ? currentFault()(path, offset) : 0;
}

QString failure(const QString &path, int error)
{
    return QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
}

// Every byte or an errno value.
int writeAll(int descriptor, const QString &path, QByteArrayView bytes)
{
    // Chunks small enough that a fault can strike in the middle of a file.
    constexpr qsizetype chunk = 1 << 20;
    qsizetype done = 0;
    while (done < bytes.size()) {
        if (const int fault = injectedFault(path, done))
            return fault;
        const qsizetype size = std::min(chunk, bytes.size() - done);
        const ssize_t written = ::write(descriptor, bytes.data() + done, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (written == 0)
            return ENOSPC;
        done += written;
    }
    return 0;
}

// The process's umask, read without changing it (umask(2) can only set it,
// and setting it even briefly races with other threads creating files).
mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask & 0777);
            }
        }
    }
    return 022;
}

} // namespace

void setWriteFaultForTesting(WriteFault fault)
{
    QMutexLocker lock(&faultMutex);
    currentFault() = std::move(fault);
}

QString write(const QString &path, QByteArrayView bytes, Access access)
{
    // The temporary's name never ends like a real file of ours (".json",
    // ".png"), so a reader listing the folder never takes it for one.
    QByteArray temporary = QFile::encodeName(path) + ".tmp-XXXXXX";
    // mkostemp creates the file with mode 0600 whatever the umask.
    const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0)
        return failure(path, errno);

    int error = 0;
    if (access == Access::Shared && ::fchmod(descriptor, 0666 & ~currentUmask()) != 0)
        error = errno;
    if (error == 0)
        error = writeAll(descriptor, path, bytes);
    if (error == 0 && ::fdatasync(descriptor) != 0)
        error = errno;
    if (::close(descriptor) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.constData());
        return failure(path, error);
    }
    return {};
}

QString writeUserFile(const QString &path, QByteArrayView bytes)
{
    // A FIFO or device would be replaced by the rename rather than opened,
    // but it is not something the user meant to overwrite with a picture.
    const QFileInfo existing(path);
    if ((existing.exists() || existing.isSymLink()) && !SafeFiles::isRegularFile(path))
        return QStringLiteral("cannot write %1: it is not a regular file").arg(path);
    return write(path, bytes, Access::Shared);
}

} // namespace AtomicFile
