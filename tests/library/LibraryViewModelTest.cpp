/*
 * Drives LibraryViewModel against the temporary folders from LibraryTestFolders. It covers the
 * asynchronous first load in newest-first order, adding and deleting captures with their signal
 * counts, the error message kept across a failed reload, a development build's isolation from the
 * synced folder, and changes made by a separate writer process reaching the model without an
 * explicit reload. The helpers share one timeout, so a hung reload or writer fails the test
 * instead of stalling it.
 */
#include "library/LibraryViewModel.h"
#include "LibraryTestFolders.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Folders = LibraryTestFolders;

// This one bound covers reload waits, writer runs and qWaitFor polling alike.
constexpr int waitMs = 5000;

// Tests compare lists by id alone, so both the order and the membership are checked without
// comparing every field.
QList<QUuid> idsOf(const QList<CaptureItem> &captures)
{
    QList<QUuid> ids;
    for (const CaptureItem &item : captures)
        ids.append(item.id);
    return ids;
}

// The spy connects only when this is called, so it relies on the constructor's first reload
// finishing later, on another thread, rather than during construction.
bool waitForReload(LibraryViewModel &model)
{
    QSignalSpy finished(&model, &LibraryViewModel::reloadFinished);
    return finished.wait(waitMs);
}

// reload() may emit reloadFinished before returning. Checking count() first avoids waiting for a
// second emission that never comes.
bool reloadAndWait(LibraryViewModel &model)
{
    QSignalSpy finished(&model, &LibraryViewModel::reloadFinished);
    model.reload();
    return finished.count() > 0 || finished.wait(waitMs);
}

// Runs the writer tool against the test's folders and waits for it.
bool runWriter(const QStringList &arguments)
{
    // TACKLET_LIBRARY_WRITER is a build-time path to the writer tool. The tool inherits this
    // process's environment, so it writes into the same temporary folders.
    QProcess writer;
    writer.start(QStringLiteral(TACKLET_LIBRARY_WRITER), arguments);
    // On timeout the process is killed and briefly reaped, and the run counts as failed.
    if (!writer.waitForFinished(waitMs)) {
        writer.kill();
        writer.waitForFinished(1000);
        return false;
    }
    // A crash or a usage error (exit code 2) both fail, so only a completed command returns true.
    return writer.exitStatus() == QProcess::NormalExit && writer.exitCode() == 0;
}

TEST(LibraryViewModel, LoadsTheLibraryAtStartUpNewestFirst)
{
    Folders folders;
    const QString folder = CaptureStore::capturesFolder(Folders::releaseBuild());
    const CaptureItem older = Folders::item(QStringLiteral("2025-01-01T10:00:00Z"));
    // The two records are one day apart, so newer must come first in the list regardless of the
    // order they were written.
    const CaptureItem newer = Folders::item(QStringLiteral("2025-01-02T10:00:00Z"));
    Folders::writeRecord(folder, older);
    Folders::writeRecord(folder, newer);

    LibraryViewModel model(Folders::releaseBuild());
    // Nothing read yet: the folder is read off the main thread.
    EXPECT_TRUE(model.captures().isEmpty());
    // The default Folders leaves the sync variable unset, so a release build has no synced folder
    // to report or watch.
    EXPECT_FALSE(model.isICloudAvailable());
    EXPECT_FALSE(model.isWatching());
    // The spy is attached before the first load finishes, so the single expected emission is that
    // load.
    QSignalSpy changed(&model, &LibraryViewModel::capturesChanged);
    ASSERT_TRUE(waitForReload(model));
    EXPECT_EQ(idsOf(model.captures()), QList<QUuid>({newer.id, older.id}));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(model.errorMessage().isEmpty());

    // A reload that finds the same library changes nothing.
    ASSERT_TRUE(reloadAndWait(model));
    // Still 1: a reload whose result equals the current list emits no capturesChanged.
    EXPECT_EQ(changed.count(), 1);
}

TEST(LibraryViewModel, AddPutsCapturesInFrontAndDeleteRemovesEveryEntryThenTheFiles)
{
    Folders folders;
    LibraryViewModel model(Folders::releaseBuild());
    ASSERT_TRUE(waitForReload(model));
    const QString folder = CaptureStore::capturesFolder(Folders::releaseBuild());

    const CaptureItem first = Folders::item(QStringLiteral("2025-01-01T10:00:00Z"));
    const CaptureItem second = Folders::item(QStringLiteral("2025-01-01T10:00:05Z"));
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    // Only first gets files on disk; second exists only in the list. Once first is deleted, the
    // folder should therefore end up empty.
    CaptureStore::saveCapture(image, first, Folders::releaseBuild()).waitForFinished();
    QSignalSpy changed(&model, &LibraryViewModel::capturesChanged);
    model.addCapture(first);
    model.addCapture(second);
    EXPECT_EQ(idsOf(model.captures()), QList<QUuid>({second.id, first.id}));
    // A capture already listed (a reload saw its files first) moves to the
    // front instead of appearing twice.
    model.addCapture(first);
    EXPECT_EQ(idsOf(model.captures()), QList<QUuid>({first.id, second.id}));
    model.addCapture(second);
    EXPECT_EQ(idsOf(model.captures()), QList<QUuid>({second.id, first.id}));
    // Four adds give four emissions, including the two that only reorder.
    EXPECT_EQ(changed.count(), 4);

    model.deleteCapture(first);
    EXPECT_EQ(idsOf(model.captures()), QList<QUuid>({second.id}));
    EXPECT_EQ(changed.count(), 5);
    // The entry leaves the list at once, while the files go later, so the folder is polled until
    // empty.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QDir(folder).isEmpty(); }, waitMs));
}

TEST(LibraryViewModel, FailedReloadKeepsTheListAndSaysSoUntilOneSucceeds)
{
    Folders folders;
    const QString folder = CaptureStore::capturesFolder(Folders::releaseBuild());
    const CaptureItem kept = Folders::item(QStringLiteral("2025-01-01T10:00:00Z"));
    Folders::writeRecord(folder, kept);
    LibraryViewModel model(Folders::releaseBuild());
    ASSERT_TRUE(waitForReload(model));
    ASSERT_EQ(model.captures().size(), 1);

    // The library folder cannot be made: its parent is a plain file.
    const QString base = CaptureStore::localBaseFolder(Folders::releaseBuild());
    QDir(base).removeRecursively();
    // A plain file at base makes creating the captures folder beneath it fail, which forces the
    // reload to fail.
    Folders::writeFile(base, "not a folder");
    QSignalSpy message(&model, &LibraryViewModel::errorMessageChanged);
    ASSERT_TRUE(reloadAndWait(model));
    EXPECT_EQ(model.errorMessage(), QStringLiteral("Failed to load captures."));
    EXPECT_EQ(idsOf(model.captures()), QList<QUuid>({kept.id}));
    // One errorMessageChanged for the failure; the list still holds kept.
    EXPECT_EQ(message.count(), 1);

    QFile::remove(base);
    ASSERT_TRUE(reloadAndWait(model));
    EXPECT_TRUE(model.errorMessage().isEmpty());
    // The successful reload clears the message, giving a second emission. The list is now empty
    // because kept's record was removed along with base.
    EXPECT_TRUE(model.captures().isEmpty());
    EXPECT_EQ(message.count(), 2);
}

TEST(LibraryViewModel, DevelopmentBuildNeitherSyncsNorWatches)
{
    Folders folders(Folders::SyncContainer::Present);
    const CaptureItem local = Folders::item(QStringLiteral("2025-01-01T10:00:00Z"));
    Folders::writeRecord(CaptureStore::capturesFolder(Folders::developmentBuild()), local);
    // A release-build record with the same date sits beside the development one; only the
    // development folder's record may appear.
    Folders::writeRecord(CaptureStore::capturesFolder(Folders::releaseBuild()),
                         Folders::item(QStringLiteral("2025-01-01T10:00:00Z")));

    // Even with a sync container present, the development build reports neither sync availability
    // nor watching.
    LibraryViewModel model(Folders::developmentBuild());
    EXPECT_FALSE(model.isICloudAvailable());
    EXPECT_FALSE(model.isWatching());
    ASSERT_TRUE(waitForReload(model));
    EXPECT_EQ(idsOf(model.captures()), QList<QUuid>({local.id}));
}

TEST(LibraryViewModel, ChangesAnotherProcessMakesToTheSyncedFolderReachTheModel)
{
    Folders folders(Folders::SyncContainer::Present);
    LibraryViewModel model(Folders::releaseBuild());
    // With the sync folder set, the release build both reports it and watches it, before the first
    // load completes.
    EXPECT_TRUE(model.isICloudAvailable());
    EXPECT_TRUE(model.isWatching());
    ASSERT_TRUE(waitForReload(model));

    const QString older = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString newer = QUuid::createUuid().toString(QUuid::WithoutBraces);
    ASSERT_TRUE(runWriter({QStringLiteral("save"), older, QStringLiteral("2025-05-01T09:00:00Z")}));
    ASSERT_TRUE(runWriter({QStringLiteral("save"), newer, QStringLiteral("2025-05-02T09:00:00Z")}));
    // No reload() is called here; only the model's own watching can bring the writer's captures
    // in.
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.captures().size() == 2; }, waitMs));
    EXPECT_EQ(idsOf(model.captures()), QList<QUuid>({QUuid::fromString(newer), QUuid::fromString(older)}));

    ASSERT_TRUE(runWriter({QStringLiteral("delete"), newer}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.captures().size() == 1; }, waitMs));
    EXPECT_EQ(idsOf(model.captures()), QList<QUuid>({QUuid::fromString(older)}));

    // A record written in place in two halves is read once it is whole.
    const QString trickled = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The writer writes half the record, pauses 400 ms, then writes the rest. The model must not
    // keep a failed read of the half file and must pick up the completed record.
    ASSERT_TRUE(runWriter(
        {QStringLiteral("trickle"), trickled, QStringLiteral("2025-05-03T09:00:00Z"), QStringLiteral("400")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.captures().size() == 2; }, waitMs));
    // Its date is the latest of the three, so it must be first.
    EXPECT_EQ(model.captures().value(0).id, QUuid::fromString(trickled));

    // The synced library folder removed and made again is followed again.
    const QString library = folders.syncFolder() + QStringLiteral("/Documents/Captures");
    // Removing the folder under the watcher empties the model. Saving again recreates the folder,
    // which must be watched anew for the count to reach 1.
    QDir(library).removeRecursively();
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.captures().isEmpty(); }, waitMs));
    ASSERT_TRUE(runWriter({QStringLiteral("save"), older, QStringLiteral("2025-05-01T09:00:00Z")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.captures().size() == 1; }, waitMs));
}

} // namespace
