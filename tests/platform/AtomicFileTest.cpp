#include "platform/AtomicFile.h"
#include "platform/JsonFileUserDefaults.h"
#include "support/SmallFileSystem.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

namespace {

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Fails writes to temporary files from the given byte offset on.
class WriteFaultFrom
{
public:
    explicit WriteFaultFrom(qint64 offset, int error = ENOSPC)
    {
        AtomicFile::setWriteFaultForTesting(
            [offset, error](const QString &, qint64 at) { return at >= offset ? error : 0; });
    }
    ~WriteFaultFrom() { AtomicFile::setWriteFaultForTesting({}); }
};

TEST(AtomicFileTest, WritesTheWholeContentPrivately)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/file.json");
    const mode_t oldMask = ::umask(0);
    const QString error = AtomicFile::write(path, "{\"a\":1}");
    ::umask(oldMask);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(contentOf(path), "{\"a\":1}");
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("file.json")});
}

// A failed write at the first byte or in the middle of a large file, or one
// into a folder that is gone: the old file stays whole and no temporary stays.
TEST(AtomicFileTest, AFailedWriteLeavesTheOldFileAndNoTemporary)
{
    const QByteArray large(3 << 20, 'z');
    struct Case
    {
        const char *name;
        qint64 faultFrom;
        QByteArray bytes;
    };
    for (const Case &c : {Case{"first byte", 0, QByteArray("new")}, Case{"middle", 1 << 20, large}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/file.json");
        ASSERT_TRUE(AtomicFile::write(path, "old").isEmpty());
        {
            WriteFaultFrom fault(c.faultFrom);
            const QString error = AtomicFile::write(path, c.bytes);
            EXPECT_TRUE(error.contains(QStringLiteral("No space left on device"))) << error.toStdString();
        }
        EXPECT_EQ(contentOf(path), "old");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("file.json")});
    }
    QTemporaryDir dir;
    EXPECT_FALSE(AtomicFile::write(dir.path() + QStringLiteral("/gone/file.json"), "x").isEmpty());
}

TEST(AtomicFileTest, PreferencesSurviveAWriteThatFails)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/defaults.json");
    {
        JsonFileUserDefaults defaults(path);
        defaults.setValue(QStringLiteral("hasSeenOnboarding"), true);
        defaults.setValue(QStringLiteral("clientId"), QStringLiteral("abc"));
    }
    const QByteArray before = contentOf(path);
    {
        JsonFileUserDefaults defaults(path);
        WriteFaultFrom fault(0);
        defaults.setValue(QStringLiteral("shutterSoundEnabled"), false);
    }
    EXPECT_EQ(contentOf(path), before);
    JsonFileUserDefaults reopened(path);
    EXPECT_EQ(reopened.value(QStringLiteral("clientId")), QJsonValue(QStringLiteral("abc")));
}

// The same on a file system that has really run out of space.
TEST(AtomicFileTest, PreferencesSurviveAFullDisk)
{
    SmallFileSystem disk;
    if (!disk.isMounted())
        GTEST_SKIP() << "cannot mount a tmpfs here";
    const QString path = disk.path() + QStringLiteral("/defaults.json");
    {
        JsonFileUserDefaults defaults(path);
        defaults.setValue(QStringLiteral("hasSeenOnboarding"), true);
        defaults.setValue(QStringLiteral("KeyboardShortcuts_captureScreen"), QStringLiteral("{\"carbonKeyCode\":19}"));
    }
    const QByteArray before = contentOf(path);
    ASSERT_GT(before.size(), 10);
    ASSERT_TRUE(disk.fill());
    {
        JsonFileUserDefaults defaults(path);
        defaults.setValue(QStringLiteral("shutterSoundEnabled"), false);
    }
    EXPECT_EQ(contentOf(path), before);
    EXPECT_FALSE(AtomicFile::write(disk.path() + QStringLiteral("/other"), "bytes").isEmpty());
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral(".filler"), QStringLiteral("defaults.json")}));
}

} // namespace
