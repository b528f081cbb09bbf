#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Replacing the running AppImage with a downloaded release. The download goes
// into a hidden file next to the AppImage, so the final rename stays on one
// file system and either happens whole or not at all.
namespace AppImageInstall {

// The AppImage this process runs from ($APPIMAGE): its canonical path when it
// is a regular file in a folder this user may write to.
std::optional<QString> replaceableAppImage(const QString &appImageVariable);

// A new, empty file for the download in the AppImage's folder; empty on failure.
QString createDownloadFile(const QString &appImagePath);

enum class Check {
    Valid,
    WrongLength,
    Unsigned,
    BadSignature,
    NoTrustedKey,
    Unreadable,
};

// Length first (expectedLength < 0: not given by the feed), then the Ed25519
// signature of the whole file against the trusted key.
Check checkDownload(const QString &path, qint64 expectedLength, const QByteArray &signatureBase64,
                    const QByteArray &publicKeyBase64);

// Gives the download the AppImage's permission bits, flushes it to disk and
// renames it over the AppImage. Empty on success, else what went wrong; the
// AppImage is untouched then.
QString replace(const QString &downloadPath, const QString &appImagePath);

// Starts the AppImage once the process with this id has ended; true when the
// waiting helper started.
bool relaunchAfterExit(const QString &appImagePath, qint64 processId);

} // namespace AppImageInstall
