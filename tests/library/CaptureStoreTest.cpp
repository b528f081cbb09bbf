/*
 * Checks CaptureStore from its pure helpers up to its files: the thumbnail size and PNG encoding,
 * the choice between a local folder and a sync container by build kind and environment variable,
 * saving one capture as a JSON record plus image and thumbnail, loading records newest first while
 * counting damaged ones, and deleting whatever files a capture still has. Each test builds a
 * LibraryTestFolders first and gets its folder from capturesFolder, which creates the folder when
 * it is missing, before writing into it or reading from it. The files are named after the capture
 * id with the endings ".json", ".png" and ".thumb.png".
 */
#include "library/CaptureStore.h"
#include "LibraryTestFolders.h"

#include <QDirIterator>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

using Folders = LibraryTestFolders;

// Every channel varies with x and y, alpha included, so a round trip that dropped alpha or moved
// pixels would no longer compare equal.
QImage testImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba(x * 7 % 256, y * 13 % 256, (x ^ y) % 256, 255 - (x + y) % 64));
    return image;
}

QStringList entriesOf(const QString &folder)
{
    // Sorting makes the comparisons below independent of the order in which the file system lists
    // entries.
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

TEST(CaptureStore, ThumbnailNeverExceedsFourHundredPixelsNorEnlarges)
{
    // The long side becomes 400 and the short side is truncated, not rounded: 2880x1800 gives
    // 1800*400/2880 = 250, 401x3 gives 2.99 and so 2, and 5000x1 gives 0.08 and so 0. Sources no
    // larger than 400 keep their size, and a zero side gives 0x0.
    const struct
    {
        QSize source, expected;
    } cases[] = {
        {{1000, 500}, {400, 200}}, {{500, 1000}, {200, 400}},  {{300, 200}, {300, 200}}, {{400, 400}, {400, 400}},
        {{4000, 100}, {400, 10}},  {{2880, 1800}, {400, 250}}, {{401, 3}, {400, 2}},     {{1, 1}, {1, 1}},
        {{5000, 1}, {400, 0}},     {{0, 10}, {0, 0}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CaptureStore::thumbnailPixelSize(c.source), c.expected)
            << c.source.width() << "x" << c.source.height();
}

TEST(CaptureStore, EncodesFullImageLosslesslyAndThumbnailAsDoubleResolutionRgba)
{
    const QImage image = testImage(1000, 500);
    QImage full;
    // pngData must be lossless: decoded and converted back to ARGB32, it equals the source
    // exactly.
    ASSERT_TRUE(full.loadFromData(CaptureStore::pngData(image), "png"));
    EXPECT_EQ(full.convertToFormat(QImage::Format_ARGB32), image);

    QImage thumbnail;
    ASSERT_TRUE(thumbnail.loadFromData(CaptureStore::thumbnailData(image), "png"));
    EXPECT_EQ(thumbnail.size(), QSize(400, 200));
    EXPECT_TRUE(thumbnail.hasAlphaChannel());
    // 144 dots per inch: shown at half its pixel size.
    EXPECT_NEAR(thumbnail.dotsPerMeterX(), 5669, 1);
    EXPECT_NEAR(thumbnail.dotsPerMeterY(), 5669, 1);

    // A small capture keeps its pixels in the thumbnail.
    const QImage small = testImage(30, 20);
    QImage smallThumbnail;
    ASSERT_TRUE(smallThumbnail.loadFromData(CaptureStore::thumbnailData(small), "png"));
    // 30x20 is under the limit, so the thumbnail holds the source pixels unchanged.
    EXPECT_EQ(smallThumbnail.convertToFormat(QImage::Format_ARGB32), small);

    // A null image gives empty data from both encoders.
    EXPECT_TRUE(CaptureStore::pngData(QImage()).isEmpty());
    EXPECT_TRUE(CaptureStore::thumbnailData(QImage()).isEmpty());
    // 2000x1 scales to 400x0, and a thumbnail with no pixels also encodes to empty data.
    EXPECT_TRUE(CaptureStore::thumbnailData(testImage(2000, 1)).isEmpty());
}

TEST(CaptureStore, DevelopmentBuildAlwaysUsesTheLocalFolder)
{
    // Present makes a sync container available, so this test shows that the development build
    // ignores one that exists.
    Folders folders(Folders::SyncContainer::Present);
    const QString local = folders.dataHome() + QStringLiteral("/com.brindlex.Tacklet.dev/Captures");
    // ubiquityDocumentsFolder gives a value that tests false when no container applies.
    EXPECT_FALSE(CaptureStore::ubiquityDocumentsFolder(Folders::developmentBuild()));
    EXPECT_EQ(CaptureStore::capturesFolder(Folders::developmentBuild()), local);
    EXPECT_TRUE(QFileInfo(local).isDir());

    // A release build with a container uses the container, created on demand.
    const QString synced = folders.syncFolder() + QStringLiteral("/Documents/Captures");
    EXPECT_EQ(CaptureStore::ubiquityDocumentsFolder(Folders::releaseBuild()),
              folders.syncFolder() + QStringLiteral("/Documents"));
    EXPECT_EQ(CaptureStore::capturesFolder(Folders::releaseBuild()), synced);
    EXPECT_TRUE(QFileInfo(synced).isDir());
    // The id is written in upper case without braces, followed by ".png" for the image and
    // ".thumb.png" for the thumbnail.
    const QUuid id = QUuid::fromString(QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301"));
    EXPECT_EQ(CaptureStore::imageFile(id, Folders::releaseBuild()),
              synced + QStringLiteral("/3F2504E0-4F89-11D3-9A0C-0305E82C3301.png"));
    EXPECT_EQ(CaptureStore::thumbnailFile(id, Folders::releaseBuild()),
              synced + QStringLiteral("/3F2504E0-4F89-11D3-9A0C-0305E82C3301.thumb.png"));
}

TEST(CaptureStore, WithoutAUsableContainerTheLocalFolderIsUsed)
{
    Folders folders;
    const QString local = folders.dataHome() + QStringLiteral("/com.brindlex.Tacklet/Captures");
    EXPECT_EQ(CaptureStore::capturesFolder(Folders::releaseBuild()), local);
    // Named but missing, or relative: no container.
    qputenv(CaptureStore::syncFolderVariable, (folders.root() + QStringLiteral("/missing")).toLocal8Bit());
    EXPECT_EQ(CaptureStore::capturesFolder(Folders::releaseBuild()), local);
    qputenv(CaptureStore::syncFolderVariable, "relative/sync");
    EXPECT_EQ(CaptureStore::capturesFolder(Folders::releaseBuild()), local);
    // Deleted while running: made again by the next operation.
    QDir(local).removeRecursively();
    EXPECT_EQ(CaptureStore::capturesFolder(Folders::releaseBuild()), local);
    EXPECT_TRUE(QFileInfo(local).isDir());
}

TEST(CaptureStore, SaveWritesRecordImageAndThumbnailAndLeavesNothingElse)
{
    Folders folders;
    const QString folder = CaptureStore::capturesFolder(Folders::releaseBuild());
    // The date carries milliseconds; the record on disk must still equal item.toJson() byte for
    // byte.
    const CaptureItem item = Folders::item(QStringLiteral("2025-03-09T13:05:33.250Z"));
    const QImage image = testImage(900, 450);

    // saveCapture works asynchronously and hands back a QFuture; waitForFinished blocks until the
    // files are written.
    QFuture<CaptureStore::SaveResult> saved = CaptureStore::saveCapture(image, item, Folders::releaseBuild());
    saved.waitForFinished();
    EXPECT_TRUE(saved.result().succeeded()) << qPrintable(saved.result().error);

    const QString id = item.idString();
    // Exactly the three files and nothing else, so no temporary remains after a save that
    // succeeded.
    EXPECT_EQ(entriesOf(folder), QStringList({id + ".json", id + ".png", id + ".thumb.png"}));
    QFile record(folder + u'/' + id + ".json");
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    EXPECT_EQ(record.readAll(), item.toJson().value());
    EXPECT_EQ(QImage(folder + u'/' + id + ".png").convertToFormat(QImage::Format_ARGB32), image);
    EXPECT_EQ(QImage(folder + u'/' + id + ".thumb.png").size(), QSize(400, 200));

    // An image with no pixels still stores its record.
    const CaptureItem empty = Folders::item(QStringLiteral("2025-03-09T13:05:34Z"));
    // A null image still saves: the record is written, and no image file, since pngData gives
    // nothing for it.
    EXPECT_TRUE(CaptureStore::saveCaptureIn(folder, QImage(), empty).succeeded());
    EXPECT_TRUE(QFile::exists(folder + u'/' + empty.idString() + ".json"));
    EXPECT_FALSE(QFile::exists(folder + u'/' + empty.idString() + ".png"));
}

TEST(CaptureStore, SaveIntoAFolderThatCannotBeWrittenReportsAndWritesNothing)
{
    Folders folders;
    // A plain file where the folder should be.
    const QString notAFolder = folders.root() + QStringLiteral("/file");
    Folders::writeFile(notAFolder, "x");
    const CaptureStore::SaveResult result = CaptureStore::saveCaptureIn(
        notAFolder, testImage(10, 10), Folders::item(QStringLiteral("2025-01-01T00:00:00Z")));
    EXPECT_FALSE(result.succeeded());

    CaptureItem unwritable = Folders::item(QStringLiteral("2025-01-01T00:00:00Z"));
    // JSON has no infinity, so this record cannot be encoded; the save must fail and leave no
    // picture behind either.
    unwritable.width = std::numeric_limits<double>::infinity();
    const QString folder = CaptureStore::capturesFolder(Folders::releaseBuild());
    EXPECT_FALSE(CaptureStore::saveCaptureIn(folder, testImage(10, 10), unwritable).succeeded());
    EXPECT_TRUE(entriesOf(folder).isEmpty());
}

TEST(CaptureStore, LoadReadsOnlyWholeJsonRecordsNewestFirst)
{
    Folders folders;
    const QString folder = CaptureStore::capturesFolder(Folders::releaseBuild());
    {
        // An empty folder that exists loads with success and no captures.
        const CaptureStore::LoadResult empty = CaptureStore::loadCapturesFrom(folder);
        EXPECT_TRUE(empty.succeeded());
        EXPECT_TRUE(empty.captures.isEmpty());
    }
    const CaptureItem older = Folders::item(QStringLiteral("2025-01-01T10:00:00Z"));
    const CaptureItem newer = Folders::item(QStringLiteral("2025-06-01T10:00:00Z"));
    Folders::writeRecord(folder, older);
    Folders::writeRecord(folder, newer);
    const QByteArray otherRecord = Folders::item(QStringLiteral("2026-01-01T00:00:00Z")).toJson().value();
    // None of these is a record.
    Folders::writeFile(folder + QStringLiteral("/A.JSON"), otherRecord);
    Folders::writeFile(folder + QStringLiteral("/B.json.icloud"), otherRecord);
    Folders::writeFile(folder + QStringLiteral("/C.json.tmp"), otherRecord);
    Folders::writeFile(folder + QStringLiteral("/D.png"), "png");
    // broken.json lacks fields and half.json is cut after 30 bytes; neither can be read as a
    // record.
    Folders::writeFile(folder + QStringLiteral("/broken.json"), R"({"id":"x"})");
    Folders::writeFile(folder + QStringLiteral("/half.json"), otherRecord.left(30));
    QDir(folder).mkdir(QStringLiteral("folder.json"));

    const CaptureStore::LoadResult result = CaptureStore::loadCapturesFrom(folder);
    ASSERT_TRUE(result.succeeded());
    ASSERT_EQ(result.captures.size(), 2);
    EXPECT_EQ(result.captures[0].id, newer.id);
    EXPECT_EQ(result.captures[1].id, older.id);
    // Three files were taken for records but could not be read; they are counted, not returned.
    EXPECT_EQ(result.skippedRecords, 3);

    // A folder that does not exist is a failure, unlike an empty one.
    EXPECT_FALSE(CaptureStore::loadCapturesFrom(folders.root() + QStringLiteral("/missing")).succeeded());
}

TEST(CaptureStore, RecordsOfTheSameSecondKeepTheirListingOrder)
{
    Folders folders;
    const QString folder = CaptureStore::capturesFolder(Folders::releaseBuild());
    QHash<QUuid, QDateTime> dates;
    for (int i = 0; i < 12; ++i) {
        // Three dates, four records each; the fractions are not stored.
        const CaptureItem item =
            Folders::item(QStringLiteral("2025-02-0%1T08:00:00.%2Z").arg(i % 3 + 1).arg(i * 50 + 100));
        Folders::writeRecord(folder, item);
        dates.insert(item.id, item.date);
    }
    // The listing order, as the file system gives it, sorted by day alone.
    QList<QUuid> expected;
    QDirIterator it(folder, {QStringLiteral("*.json")}, QDir::Files);
    while (it.hasNext())
        expected.append(QUuid::fromString(it.nextFileInfo().completeBaseName()));
    ASSERT_EQ(expected.size(), 12);
    // stable_sort puts the newest day first and keeps the listing order among records of the same
    // day, which is the order the store must give.
    std::stable_sort(expected.begin(), expected.end(),
                     [&](const QUuid &a, const QUuid &b) { return dates[a].date() > dates[b].date(); });

    QList<QUuid> loaded;
    for (const CaptureItem &item : CaptureStore::loadCapturesFrom(folder).captures)
        loaded.append(item.id);
    EXPECT_EQ(loaded, expected);
}

TEST(CaptureStore, DeleteRemovesWhateverFilesExist)
{
    Folders folders;
    const QString folder = CaptureStore::capturesFolder(Folders::releaseBuild());
    const CaptureItem item = Folders::item(QStringLiteral("2025-01-01T00:00:00Z"));
    // Same date but a separate record, which a delete of item must leave untouched.
    const CaptureItem neighbour = Folders::item(QStringLiteral("2025-01-01T00:00:00Z"));
    Folders::writeRecord(folder, item);
    Folders::writeFile(folder + u'/' + CaptureStore::thumbnailFileName(item.id), "thumb");
    Folders::writeRecord(folder, neighbour);

    // The image never got written.
    CaptureStore::deleteCaptureFiles(item, Folders::releaseBuild()).waitForFinished();
    EXPECT_EQ(entriesOf(folder), QStringList({neighbour.idString() + ".json"}));
    // Deleting again, with nothing left, is quiet.
    CaptureStore::deleteCaptureFilesIn(folder, item);
    // The second delete finds nothing to remove and must leave the neighbour's record in place.
    EXPECT_EQ(entriesOf(folder).size(), 1);
}

} // namespace
