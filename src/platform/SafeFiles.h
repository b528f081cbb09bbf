#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <optional>

class QFile;

// Opening files that something else may have put in our place. Every open is
// non-blocking and is kept only when it reached a regular file, so a pipe,
// socket or device named like one of our files can never stall the program
// (opening a FIFO for reading waits for a writer; reading a device may never
// end). Safe from any thread.
namespace SafeFiles {

// True when path names a regular file (a symbolic link to one counts).
bool isRegularFile(const QString &path);

// Opens an existing regular file for reading into file. False, with file
// closed, when it is missing, not a regular file or cannot be opened.
bool openForReading(QFile &file, const QString &path);

// The whole content of a regular file of at most maxBytes; nothing when it is
// missing, not a regular file, larger, or unreadable.
std::optional<QByteArray> readAll(const QString &path, qint64 maxBytes);

// Opens a regular file for appending, creating it readable and writable by the
// user only when missing. False when it is something else or cannot be opened.
bool openForAppending(QFile &file, const QString &path);

// Opens a file for writing from the start (truncating it), creating it
// readable and writable by the user only when missing. False when what is
// there is not a regular file or cannot be opened.
bool openForWriting(QFile &file, const QString &path);

// Makes the folder and any missing parents; the folders it creates are
// private to the user (0700) whatever the umask. Existing folders are left as
// they are. True when the folder exists afterwards.
bool makePrivateFolder(const QString &path);

} // namespace SafeFiles
