#pragma once

#include <QByteArrayView>
#include <QString>
#include <functional>

// Replaces a file's whole content or nothing. The bytes go to a temporary file
// beside the target, every write is checked, the
// data is synced to the disk, and only then is the temporary renamed over the
// target. On any failure the temporary is removed and the old file is left as
// it was. Safe from any thread.
namespace AtomicFile {

// Who may read the written file. The program's own files are the user's
// alone (0600); a file the user saves somewhere gets the usual mode the
// umask leaves (0644 under the common 022).
enum class Access { Private, Shared };

// Empty on success; otherwise what failed, naming the file and the system's
// reason ("… No space left on device").
QString write(const QString &path, QByteArrayView bytes, Access access = Access::Private);

// Like write, for a file at a place the user chose: refused, without waiting
// or touching it, when something other than a regular file (a pipe, a device,
// a folder) is there already.
QString writeUserFile(const QString &path, QByteArrayView bytes);

// A test hook called before each write of a chunk to a temporary file: the
// target path and how many bytes already went in. Returning an errno value
// fails that write with it; 0 lets it through. Pass nothing to remove.
using WriteFault = std::function<int(const QString &path, qint64 offset)>;
void setWriteFaultForTesting(WriteFault fault);

} // namespace AtomicFile
