/*
 * Simulates the synced folder disappearing and coming back while a LibraryViewModel runs. Captures
 * saved during the absence go to the local Captures folder. Once the synced folder returns, they
 * move there with all three files, while an earlier local capture stays put, the list of captures
 * awaiting sync is gone, and the activity log records the move.
 */
#include "LibraryTestFolders.h"
#include "app/ActivityLog.h"
#include "library/LibraryViewModel.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Folders = LibraryTestFolders;

// The synced folder goes away (an unmounted share) and comes back: captures
// saved meanwhile land in the local folder and then move into the synced one,
// while a capture that was local before stays where it is.
TEST(SyncFolderReturn, CapturesSavedWhileItWasAwayMoveIntoIt)
{
    Folders folders(Folders::SyncContainer::Present);
    const CaptureStore::Build build = Folders::releaseBuild();
    const QString synced = folders.syncFolder() + QStringLiteral("/Documents/Captures");
    const QString local = CaptureStore::localBaseFolder(build) + QStringLiteral("/Captures");
    QDir().mkpath(local);
    const CaptureItem before = Folders::item(QStringLiteral("2025-03-09T10:00:00Z"));
    // This record is local before the synced folder goes away, so it must not be moved later.
    Folders::writeRecord(local, before);

    const QString away = folders.root() + QStringLiteral("/sync-away");
    // Renaming the folder away, while the environment still names it, makes it vanish without the
    // program being told.
    ASSERT_TRUE(QDir().rename(folders.syncFolder(), away));
    LibraryViewModel model(build);
    QImage image(80, 60, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QList<CaptureItem> meanwhile;
    for (int i = 0; i < 2; ++i) {
        // The %1 gives seconds 00 and 01, so the two captures are distinct in time.
        meanwhile << Folders::item(QStringLiteral("2025-03-09T11:00:0%1Z").arg(i));
        QFuture<CaptureStore::SaveResult> saved = CaptureStore::saveCapture(image, meanwhile.last(), build);
        saved.waitForFinished();
        ASSERT_TRUE(saved.result().succeeded());
        EXPECT_TRUE(QFile::exists(local + u'/' + CaptureStore::recordFileName(meanwhile.last().id)));
    }
    // One check interval plus a margin passes while the folder is still absent; the captures must
    // stay local.
    QTest::qWait(LibraryViewModel::syncFolderCheckIntervalMs + 200);
    EXPECT_TRUE(QFile::exists(local + u'/' + CaptureStore::recordFileName(meanwhile.first().id)));

    ASSERT_TRUE(QDir().rename(away, folders.syncFolder()));
    // Allows four check intervals after the folder returns for the last capture's record to
    // arrive.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(synced + u'/' + CaptureStore::recordFileName(meanwhile.last().id)),
                             4 * LibraryViewModel::syncFolderCheckIntervalMs);
    for (const CaptureItem &item : meanwhile)
        for (const QString &name : {CaptureStore::recordFileName(item.id), CaptureStore::imageFileName(item.id),
                                    CaptureStore::thumbnailFileName(item.id)}) {
            EXPECT_TRUE(QFile::exists(synced + u'/' + name)) << name.toStdString();
            EXPECT_FALSE(QFile::exists(local + u'/' + name)) << name.toStdString();
        }
    EXPECT_TRUE(QFile::exists(local + u'/' + CaptureStore::recordFileName(before.id)));
    EXPECT_FALSE(QFile::exists(CaptureStore::awaitingSyncListFile(build)));
    // Two entries: the moved captures, as the synced folder now supplies the list.
    QTRY_COMPARE_WITH_TIMEOUT(model.captures().size(), qsizetype(2), 5000);
    EXPECT_TRUE(recentActivity(5).contains(QStringLiteral("moved 2 captures to the synced folder")));
}

} // namespace
