/*
 * Tests a folder watcher that signals once when it starts and merges a burst of changes into few
 * reports. When the folder is removed, the watcher stops, polls until the folder exists again, and
 * then resumes watching it.
 */
#include "platform/FolderWatcher.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Opening for writing creates the file if missing, which is the change the watcher should report.
void touch(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

TEST(FolderWatcher, ReportsOnceAtStartThenEachBurstOfChangesOnce)
{
    QTemporaryDir dir;
    FolderWatcher watcher(dir.path());
    QSignalSpy changed(&watcher, &FolderWatcher::changed);
    ASSERT_TRUE(changed.wait(2000));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(watcher.isWatching());

    for (int i = 0; i < 30; ++i)
        touch(dir.filePath(QStringLiteral("burst-%1").arg(i)));
    ASSERT_TRUE(changed.wait(2000));
    // Waiting three merge intervals lets any trailing report arrive; the counts below include the
    // report from the start.
    QTest::qWait(3 * FolderWatcher::coalesceIntervalMs);
    // Thirty changes, one report (two if the machine was slow enough for the
    // burst to outlast an interval).
    EXPECT_GE(changed.count(), 2);
    EXPECT_LE(changed.count(), 3);

    const int before = changed.count();
    QFile::remove(dir.filePath(QStringLiteral("burst-0")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return changed.count() > before; }, 2000));
}

TEST(FolderWatcher, FollowsTheFolderAgainOnceItIsMadeAgain)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("watched"));
    QDir().mkpath(folder);
    FolderWatcher watcher(folder);
    QSignalSpy changed(&watcher, &FolderWatcher::changed);
    ASSERT_TRUE(changed.wait(2000));

    // Removing the folder itself is reported and ends the watch. Finding it again relies on
    // polling, so the wait allows one poll interval plus slack.
    QDir(folder).removeRecursively();
    ASSERT_TRUE(changed.wait(2000));
    EXPECT_FALSE(watcher.isWatching());

    // Seen again within a poll interval, then followed as before.
    QDir().mkpath(folder);
    ASSERT_TRUE(changed.wait(FolderWatcher::pollIntervalMs + 2000));
    EXPECT_TRUE(watcher.isWatching());
    const int before = changed.count();
    touch(folder + QStringLiteral("/new"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return changed.count() > before; }, 2000));
}

} // namespace
