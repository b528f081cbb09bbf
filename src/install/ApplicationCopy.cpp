#include "ApplicationCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <filesystem>
#include <system_error>

namespace ApplicationCopy {

namespace {

constexpr qint64 chunkSize = 1 << 20;

Result failure(const QString &error)
{
    return Result{QString(), error};
}

QString createFolder(const QString &folder)
{
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(folder.toStdString()), error);
    if (error)
        return QStringLiteral("Couldn't create %1: %2").arg(folder, QString::fromLocal8Bit(error.message()));
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("Couldn't create %1: a file of that name is in the way").arg(folder);
    return {};
}

// Empty when every byte was read and written.
QString copyContents(QFile &input, QFile &output)
{
    while (!input.atEnd()) {
        const QByteArray buffer = input.read(chunkSize);
        if (buffer.isEmpty() && input.error() != QFileDevice::NoError)
            return input.errorString();
        if (output.write(buffer) != buffer.size())
            return output.errorString();
    }
    if (!output.flush())
        return output.errorString();
    return {};
}

} // namespace

Result copyIntoFolder(const QString &source, const QString &folder)
{
    if (const QString error = createFolder(folder); !error.isEmpty())
        return failure(error);

    const QFileInfo sourceInfo(source);
    const QString destination = folder + u'/' + sourceInfo.fileName();
    const auto copyFailure = [&](const QString &reason) {
        return failure(QStringLiteral("Couldn't copy %1 into %2: %3").arg(sourceInfo.fileName(), folder, reason));
    };

    QFile input(source);
    if (!input.open(QIODevice::ReadOnly))
        return copyFailure(input.errorString());
    // Written under a hidden temporary name in the same folder, so that the
    // final rename is atomic and a failed copy leaves no half-written file
    // where the user would find it.
    QTemporaryFile output(folder + QStringLiteral("/.tacklet-copy-XXXXXX"));
    if (!output.open())
        return copyFailure(output.errorString());
    if (const QString error = copyContents(input, output); !error.isEmpty())
        return copyFailure(error);
    output.close();

    const QFile::Permissions permissions =
        sourceInfo.permissions() | QFile::ReadOwner | QFile::ReadUser | QFile::ExeOwner | QFile::ExeUser;
    if (!output.setPermissions(permissions))
        return copyFailure(output.errorString());

    // An earlier copy is kept in the trash, not deleted, and only once the
    // new one is complete.
    const QFileInfo existing(destination);
    if ((existing.exists() || existing.isSymLink()) && !moveToTrash(destination))
        return failure(QStringLiteral("Couldn't move the earlier copy at %1 to the trash").arg(destination));

    if (!output.rename(destination))
        return copyFailure(output.errorString());
    output.setAutoRemove(false);
    return Result{destination, QString()};
}

bool moveToTrash(const QString &path)
{
    // Qt creates the Trash folder but not the folders above it.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    return QFile::moveToTrash(path);
}

} // namespace ApplicationCopy
