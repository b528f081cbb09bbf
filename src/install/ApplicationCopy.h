#pragma once

#include <QString>

// Copies the running AppImage into a folder. The destination only ever holds
// a complete copy: the file is written under a temporary name beside it and
// renamed into place; whatever was there before goes to the trash first.
namespace ApplicationCopy {

struct Result
{
    // The copy's path, when it worked.
    QString destination;
    // What went wrong, in words for the user; empty when it worked.
    QString error;

    bool succeeded() const { return error.isEmpty(); }
};

// Creates the folder when missing, trashes an earlier copy of the same name
// and copies source in with its permissions and the executable bit.
Result copyIntoFolder(const QString &source, const QString &folder);

// Moves a file to the user's freedesktop trash (or the trash of the disk it is
// on), creating the data folder the trash lives in when a fresh account has
// none yet.
bool moveToTrash(const QString &path);

} // namespace ApplicationCopy
