/*
 * Checks that AtomicFile replaces a file only after all its new bytes are written, leaving the old
 * content and no temporary behind when a write fails. Failures come from a fault hook that fails
 * writes by byte offset, or from a nearly full tmpfs. JsonFileUserDefaults is checked to keep
 * saved preferences through such failures. writeUserFile is checked to apply the umask to its mode
 * and to refuse targets that are not regular files.
 */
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
    // A file that cannot be opened reads as "<missing>", so it fails content comparisons instead
    // of matching an empty expectation.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Fails writes to temporary files from the given byte offset on.
class WriteFaultFrom
{
public:
    // The hook is called with the file name and the byte offset of each write, and a nonzero errno
    // fails that write; with offset 1 << 20 the first mebibyte is written and the rest fails.
    explicit WriteFaultFrom(qint64 offset, int error = ENOSPC)
    {
        AtomicFile::setWriteFaultForTesting(
            [offset, error](const QString &, qint64 at) { return at >= offset ? error : 0; });
    }
    // Clears the hook when the object leaves scope, so a failing expectation cannot leave faults
    // active for later tests.
    ~WriteFaultFrom() { AtomicFile::setWriteFaultForTesting({}); }
};

TEST(AtomicFileTest, WritesTheWholeContentPrivately)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/file.json");
    // With the umask at 0, a 0600 result proves the private mode is set on purpose and not
    // narrowed by the mask.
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
    // Only the target is left; no hidden temporary remains after a successful write.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("file.json")});
}

// A failed write at the first byte or in the middle of a large file, or one
// into a folder that is gone: the old file stays whole and no temporary stays.
TEST(AtomicFileTest, AFailedWriteLeavesTheOldFileAndNoTemporary)
{
    // Three mebibytes, so a fault from 1 << 20 fails the write partway through.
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
    // The parent folder does not exist, so the write returns an error.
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
        // Every write in this scope fails, so the preference saved by setValue never reaches the
        // file.
        WriteFaultFrom fault(0);
        defaults.setValue(QStringLiteral("shutterSoundEnabled"), false);
    }
    EXPECT_EQ(contentOf(path), before);
    JsonFileUserDefaults reopened(path);
    // A fresh reader still finds the values saved before the failure.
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
    // Fills the file system, so the next save fails from a real lack of space rather than the
    // hook.
    ASSERT_TRUE(disk.fill());
    {
        JsonFileUserDefaults defaults(path);
        defaults.setValue(QStringLiteral("shutterSoundEnabled"), false);
    }
    EXPECT_EQ(contentOf(path), before);
    EXPECT_FALSE(AtomicFile::write(disk.path() + QStringLiteral("/other"), "bytes").isEmpty());
    // Only the filler and the untouched preferences file remain; no temporaries were left.
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral(".filler"), QStringLiteral("defaults.json")}));
}

// A file saved for the user is readable as the umask allows, like any file
// the user makes; what is at the chosen name and is not a regular file is
// left alone, and a FIFO there does not stall the write.
TEST(AtomicFileTest, AUserFileGetsTheUmaskModeAndReplacesOnlyARegularFile)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/saved.png");
    ASSERT_TRUE(AtomicFile::write(path, "old").isEmpty());
    // The mode is 0666 with the umask bits removed: 022 gives 0644, 027 gives 0640 and 077 gives
    // 0600.
    for (const auto &[mask, mode] : {std::pair<mode_t, mode_t>{022, 0644}, {027, 0640}, {077, 0600}}) {
        SCOPED_TRACE(mask);
        const mode_t oldMask = ::umask(mask);
        const QString error = AtomicFile::writeUserFile(path, "new");
        ::umask(oldMask);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        struct stat info
        {
        };
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode);
        EXPECT_EQ(contentOf(path), "new");
    }

    const QString pipe = dir.path() + QStringLiteral("/pipe.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString folder = dir.path() + QStringLiteral("/folder.png");
    ASSERT_TRUE(QDir().mkdir(folder));
    for (const QString &target : {pipe, folder}) {
        EXPECT_FALSE(AtomicFile::writeUserFile(target, "new").isEmpty());
        struct stat info
        {
        };
        // lstat examines the FIFO or folder itself, confirming it is still there and was not
        // replaced by a regular file.
        ASSERT_EQ(::lstat(QFile::encodeName(target).constData(), &info), 0);
        EXPECT_FALSE(S_ISREG(info.st_mode));
    }

    {
        WriteFaultFrom fault(0);
        // The fault fails the first byte, so the earlier "new" content must survive.
        EXPECT_TRUE(AtomicFile::writeUserFile(path, "unwritten").contains("No space left on device"));
    }
    EXPECT_EQ(contentOf(path), "new");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("saved.png")});
}

} // namespace
