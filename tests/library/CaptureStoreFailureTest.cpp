// Saving when the disk says no: nothing half-written may remain, and above all
// no record without its pictures.
#include "LibraryTestFolders.h"
#include "library/CaptureStore.h"
#include "platform/AtomicFile.h"
#include "support/SmallFileSystem.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <gtest/gtest.h>

#include <cerrno>

namespace {

using Folders = LibraryTestFolders;

// Lists every entry, hidden and system ones included, sorted by name, so comparing with an empty
// list shows that no temporary or partial file outlived a failed save.
QStringList entriesOf(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// Fills the picture from a fixed-seed linear congruential generator, so every call gives the same
// pixels, and noise compresses poorly, which keeps the PNG files large enough to use up a small
// disk.
QImage noisyImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    quint32 state = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            // Only the upper 24 bits of the state become the RGB value, because the low bits of
            // such a generator repeat with short periods.
            image.setPixel(x, y, state >> 8);
        }
    return image;
}

// Fails the write of every file whose name ends with suffix.
class WriteFaultFor
{
public:
    // The lambda holds its own copy of suffix, so the hook keeps working after the constructor
    // returns; it ignores the qint64 argument, and for paths that do not match it returns 0, which
    // lets their writes through.
    explicit WriteFaultFor(QString suffix)
    {
        AtomicFile::setWriteFaultForTesting(
            [suffix](const QString &path, qint64) { return path.endsWith(suffix) ? ENOSPC : 0; });
    }
    // Clearing the hook with an empty function when the object dies keeps the fault from reaching
    // later loop iterations or other tests.
    ~WriteFaultFor() { AtomicFile::setWriteFaultForTesting({}); }
};

// Whichever of the three files fails, the save says so and leaves the folder
// as it was.
TEST(CaptureStoreFailure, AFailedWriteLeavesNoPartOfTheCapture)
{
    // ".png" also matches "<id>.thumb.png", so the last case fails both the image and the
    // thumbnail, while ".thumb.png" fails the thumbnail alone.
    for (const char *failing : {".json", ".thumb.png", ".png"}) {
        SCOPED_TRACE(failing);
        // A fresh Folders for each case gives each case its own empty captures folder, so files
        // left by one case cannot hide another case's leftovers.
        Folders folders;
        const QString folder = CaptureStore::capturesFolder(Folders::releaseBuild());
        const CaptureItem item = Folders::item(QStringLiteral("2025-03-09T13:05:33Z"));
        WriteFaultFor fault{QString::fromLatin1(failing)};
        const CaptureStore::SaveResult result = CaptureStore::saveCaptureIn(folder, noisyImage(64, 48), item);
        EXPECT_FALSE(result.succeeded());
        // The ENOSPC from the hook must reach the caller as its system message text, not as a
        // generic failure.
        EXPECT_TRUE(result.error.contains(QStringLiteral("No space left on device"))) << result.error.toStdString();
        EXPECT_EQ(entriesOf(folder), QStringList());
    }
}

TEST(CaptureStoreFailure, AFullDiskLeavesNoEmptyRecord)
{
    // Needs a real small file system; where tmpfs cannot be mounted the test is skipped rather
    // than failed.
    SmallFileSystem disk(512);
    if (!disk.isMounted())
        GTEST_SKIP() << "cannot mount a tmpfs here";
    const QString folder = disk.path() + QStringLiteral("/Captures");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Room for some captures, then none: every save after that fails whole.
    int failed = 0;
    // Twelve saves, with the disk filled right after the third (i == 2), so at most three can
    // succeed and at least nine must fail, which the check on failed below requires.
    for (int i = 0; i < 12; ++i) {
        const CaptureItem item = Folders::item(QStringLiteral("2025-03-09T13:05:33Z"));
        if (!CaptureStore::saveCaptureIn(folder, noisyImage(120, 90), item).succeeded())
            ++failed;
        if (i == 2)
            ASSERT_TRUE(disk.fill());
    }
    EXPECT_GE(failed, 9);
    const QStringList entries = entriesOf(folder);
    for (const QString &name : entries) {
        // A zero-length file or a name containing ".tmp-" would be what a write that ran out of
        // room left behind.
        EXPECT_GT(QFileInfo(folder + u'/' + name).size(), 0) << name.toStdString();
        EXPECT_FALSE(name.contains(QStringLiteral(".tmp-"))) << name.toStdString();
    }
    const CaptureStore::LoadResult loaded = CaptureStore::loadCapturesFrom(folder);
    EXPECT_EQ(loaded.skippedRecords, 0);
    // Each record that loads must have both of its pictures beside it, so no save that lost a
    // picture may leave its record.
    for (const CaptureItem &item : loaded.captures) {
        EXPECT_TRUE(QFile::exists(folder + u'/' + CaptureStore::imageFileName(item.id)));
        EXPECT_TRUE(QFile::exists(folder + u'/' + CaptureStore::thumbnailFileName(item.id)));
    }
}

// A process killed at any moment of a burst of saves leaves records only with
// both their pictures, and only pictures that read back whole.
TEST(CaptureStoreFailure, KilledDuringABurstOfSavesLeavesNoRecordWithoutItsPictures)
{
    Folders folders;
    const QString folder = CaptureStore::capturesFolder(Folders::releaseBuild());
    // A fixed seed makes the pauses, and so the kill moments, the same on every run.
    QRandomGenerator random(20251213);
    constexpr int rounds = 30;
    for (int round = 0; round < rounds; ++round) {
        QProcess writer;
        writer.start(QStringLiteral(TACKLET_LIBRARY_WRITER),
                     {QStringLiteral("burst"), QUuid::createUuid().toString(QUuid::WithoutBraces),
                      QStringLiteral("2025-03-09T13:05:33Z")});
        ASSERT_TRUE(writer.waitForStarted(10000));
        // Waits until one to three saves have begun before the kill; one read can hold several
        // newline-ended lines, so seen counts every newline in it.
        const int savesBegun = 1 + int(random.bounded(3));
        int seen = 0;
        while (seen < savesBegun && writer.waitForReadyRead(20000))
            seen += int(writer.readAll().count('\n'));
        // A further random pause of up to 40 ms moves the kill to a different point inside a save
        // in each round.
        QThread::usleep(random.bounded(40000));
        writer.kill();
        // Waits for the killed process to finish before the next round starts another writer in
        // the same folder.
        writer.waitForFinished(10000);
    }
    const CaptureStore::LoadResult loaded = CaptureStore::loadCapturesFrom(folder);
    EXPECT_EQ(loaded.skippedRecords, 0);
    // With 30 rounds, at least 15 complete captures must survive.
    EXPECT_GE(loaded.captures.size(), rounds / 2);
    for (const CaptureItem &item : loaded.captures) {
        EXPECT_FALSE(QImage(folder + u'/' + CaptureStore::imageFileName(item.id)).isNull())
            << item.idString().toStdString();
        EXPECT_FALSE(QImage(folder + u'/' + CaptureStore::thumbnailFileName(item.id)).isNull())
            << item.idString().toStdString();
    }
    // Every PNG in the folder must decode, orphans included, so no picture shows up under its
    // final name half-written.
    for (const QString &name : QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files))
        EXPECT_FALSE(QImage(folder + u'/' + name).isNull()) << name.toStdString();

    // What the kills left half-written goes once it is old enough, and nothing
    // else does.
    const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    // Counts the temporaries that the kills left, before the decoy below is added.
    const qsizetype leftovers = before.filter(QStringLiteral(".tmp-")).size();
    Folders::writeFile(folder + QStringLiteral("/notes.tmp-abcdef"), "mine");
    // With a cutoff ten minutes back, none of the fresh leftovers is old enough, so nothing is
    // removed.
    EXPECT_EQ(CaptureStore::removeLeftoverTemporariesIn(folder, QDateTime::currentDateTimeUtc().addSecs(-600)), 0);
    // With a cutoff five seconds ahead, every leftover is old enough; the count returned must
    // equal exactly the leftovers counted before, so the decoy "notes.tmp-abcdef" must not be
    // among the removed files.
    EXPECT_EQ(CaptureStore::removeLeftoverTemporariesIn(folder, QDateTime::currentDateTimeUtc().addSecs(5)), leftovers);
    QStringList after = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    after.removeOne(QStringLiteral("notes.tmp-abcdef"));
    EXPECT_EQ(after.size(), before.size() - leftovers);
    EXPECT_TRUE(after.filter(QStringLiteral(".tmp-")).isEmpty());
}

} // namespace
