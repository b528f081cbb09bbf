#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <memory>

namespace {
// Removed with everything in it when the test program ends.
std::unique_ptr<QTemporaryDir> homeDir;
} // namespace

void TestEnvironment::isolateHome()
{
    if (homeDir)
        return;
    homeDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tacklet-test-XXXXXX"));
    const QString root = homeDir->path();
    for (const char *sub : {"config", "data", "cache", "runtime", "tmp"})
        QDir(root).mkpath(QString::fromLatin1(sub));
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", root.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (root + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (root + QStringLiteral("/cache")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (root + QStringLiteral("/runtime")).toLocal8Bit());
    // Whatever the tests and the programs they start leave in the temporary
    // folder goes with the home folder.
    qputenv("TMPDIR", (root + QStringLiteral("/tmp")).toLocal8Bit());
    qunsetenv("TACKLET_SYNC_FOLDER");
}

QString TestEnvironment::home()
{
    return homeDir ? homeDir->path() : QString();
}
