#pragma once

#include <QByteArrayView>
#include <QString>
#include <functional>

// Replaces a file's whole content or nothing. The bytes go to a temporary file
// beside the target (readable by the user only), every write is checked, the
// data is synced to the disk, and only then is the temporary renamed over the
// target. On any failure the temporary is removed and the old file is left as
// it was. Safe from any thread.
namespace AtomicFile {

// Empty on success; otherwise what failed, naming the file and the system's
// reason ("… No space left on device").
QString write(const QString &path, QByteArrayView bytes);

// A test hook called before each write of a chunk to a temporary file: the
// target path and how many bytes already went in. Returning an errno value
// fails that write with it; 0 lets it through. Pass nothing to remove.
using WriteFault = std::function<int(const QString &path, qint64 offset)>;
void setWriteFaultForTesting(WriteFault fault);

} // namespace AtomicFile
