// The grid's parts that need files but no display: the model following the
// library, the drag-out files and the thumbnail cache.
#include "LibraryTestFolders.h"
#include "library/CaptureDragOut.h"
#include "library/LibraryCaptureActions.h"
#include "library/LibraryGridModel.h"
#include "library/LibraryGridRules.h"
#include "library/LibraryViewModel.h"
#include "library/ThumbnailCache.h"
#include "platform/AtomicFile.h"

#include <QFileInfo>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Each pixel is worked out from its position as (x mod 256, y mod 256, (x+y) mod 256), so a
// decoded or cached copy can be checked pixel by pixel; pixel (10, 20) is rgb(10, 20, 30).
QImage gradient(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    return image;
}

TEST(LibraryGridModel, FollowsTheLibraryRowByRow)
{
    LibraryTestFolders folders;
    const CaptureStore::Build build = LibraryTestFolders::releaseBuild();
    const QString folder = CaptureStore::capturesFolder(build);
    const CaptureItem older = LibraryTestFolders::item(QStringLiteral("2025-01-01T10:00:00Z"));
    const CaptureItem newer = LibraryTestFolders::item(QStringLiteral("2025-01-02T10:00:00Z"));
    LibraryTestFolders::writeRecord(folder, older);
    LibraryTestFolders::writeRecord(folder, newer);
    LibraryViewModel library(build);
    QSignalSpy loaded(&library, &LibraryViewModel::reloadFinished);
    LibraryGridModel model(library);
    // The library's records arrive through reloadFinished some time after construction, so rows
    // are counted only once that signal has come.
    ASSERT_TRUE(loaded.wait(5000));
    ASSERT_EQ(model.rowCount(), 2);
    // Rows run newest first: the 2 January record is row 0 and the 1 January one is row 1.
    EXPECT_EQ(model.item(0)->id, newer.id);
    EXPECT_EQ(model.row(older.id), 1);

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    const CaptureItem taken = LibraryTestFolders::item(QStringLiteral("2025-01-03T10:00:00Z"));
    library.addCapture(taken);
    // Argument 1 of rowsInserted is the first inserted row; the 3 January capture is the newest,
    // so it lands at row 0 and pushes older down to row 2.
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_EQ(model.row(taken.id), 0);
    EXPECT_EQ(model.row(older.id), 2);

    // Before the delete the rows are taken, newer, older, so removing newer drops row 1 and older
    // moves up into it.
    library.deleteCapture(newer);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 1);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_FALSE(model.row(newer.id).has_value());
    EXPECT_EQ(model.row(older.id), 1);
    // No reset is sent: both changes went out as row insertions and removals alone.
    EXPECT_EQ(reset.count(), 0);
    EXPECT_TRUE(model.data(model.index(0), Qt::AccessibleTextRole).toString().startsWith(u"Capture from "));
}

TEST(CaptureDragOut, WritesTheImageUnderItsDragNameReplacingWhatWasThere)
{
    LibraryTestFolders folders;
    const QString dragFolder = folders.root() + QStringLiteral("/drag");
    ASSERT_TRUE(QDir().mkpath(dragFolder));
    const CaptureItem item = LibraryTestFolders::item(QStringLiteral("2025-03-07T14:05:09Z"));
    const QString image = folders.root() + QStringLiteral("/capture.png");
    ASSERT_TRUE(gradient(64, 48).save(image, "PNG"));
    QFile source(image);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    // These saved PNG bytes are what both the drag file and the image/png data must hold.
    const QByteArray png = source.readAll();

    // An earlier file (or a link someone left) under the same name is replaced
    // by a new file, never written through.
    const QString name = dragFolder + u'/' + LibraryGridRules::dragFileName(item.date);
    // A symbolic link at the drag name points to a file outside the drag folder; prepare must
    // leave a plain file at that name and the link's target unchanged.
    const QString elsewhere = folders.root() + QStringLiteral("/elsewhere");
    LibraryTestFolders::writeFile(elsewhere, "untouched");
    ASSERT_TRUE(QFile::link(elsewhere, name));

    const std::optional<CaptureDragOut::DragFile> file = CaptureDragOut::prepare(item, image, dragFolder);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->path, name);
    EXPECT_FALSE(QFileInfo(name).isSymLink());
    QFile written(name);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), png);
    QFile kept(elsewhere);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("untouched"));

    // The test takes the returned QMimeData into a unique_ptr so it is deleted when the test ends.
    std::unique_ptr<QMimeData> data(CaptureDragOut::mimeData(*file));
    ASSERT_EQ(data->urls().size(), 1);
    EXPECT_EQ(data->urls().first(), QUrl::fromLocalFile(name));
    EXPECT_EQ(data->urls().first().scheme(), QStringLiteral("file"));
    EXPECT_EQ(data->data(QStringLiteral("image/png")), png);

    // A capture whose image has not arrived gives no file at all.
    const CaptureItem missing = LibraryTestFolders::item(QStringLiteral("2025-03-08T14:05:09Z"));
    // The image path does not exist, so prepare gives no value and nothing appears under the
    // missing capture's drag name.
    EXPECT_FALSE(CaptureDragOut::prepare(missing, folders.root() + QStringLiteral("/none.png"), dragFolder));
    EXPECT_FALSE(QFileInfo::exists(dragFolder + u'/' + LibraryGridRules::dragFileName(missing.date)));
}

TEST(CaptureDragOut, PrivateFolderAndCleanUpOfOldFiles)
{
    LibraryTestFolders folders;
    const std::optional<QString> folder = CaptureDragOut::folder();
    ASSERT_TRUE(folder.has_value());
    struct stat info
    {
    };
    // lstat reads the folder entry itself, so a link in its place cannot pass on its target's
    // mode; 0700 lets only the owner read or enter the folder.
    ASSERT_EQ(::lstat(QFile::encodeName(*folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    const QString old = *folder + QStringLiteral("/old.png");
    const QString fresh = *folder + QStringLiteral("/fresh.png");
    LibraryTestFolders::writeFile(old, "old");
    LibraryTestFolders::writeFile(fresh, "fresh");
    QFile oldFile(old);
    ASSERT_TRUE(oldFile.open(QIODevice::ReadWrite));
    // The old file's modification time goes two days back while fresh keeps the current one; with
    // the cutoff keepSeconds before now, only old falls before it and is removed.
    ASSERT_TRUE(oldFile.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime));
    oldFile.close();
    CaptureDragOut::removeOldFiles(*folder, QDateTime::currentDateTime().addSecs(-CaptureDragOut::keepSeconds));
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_TRUE(QFileInfo::exists(fresh));
}

// Save… writes the stored PNG whole with the user's usual mode, or leaves what
// was at the chosen name; a capture file that is not a regular file is not read.
TEST(LibraryCaptureActions, SaveCopyWritesThePngWholeOrNothing)
{
    QTemporaryDir folder;
    const QString stored = folder.path() + QStringLiteral("/stored.png");
    ASSERT_TRUE(gradient(300, 200).save(stored, "PNG"));
    const QString chosen = folder.path() + QStringLiteral("/Chosen.png");
    const auto contentOf = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    };

    // With umask 022 the copy is expected at 0644, which is 0666 with the 022 bits cleared; the
    // old mask is restored at once so later tests keep their own.
    const mode_t oldMask = ::umask(022);
    const QString error = LibraryCaptureActions::saveCopy(stored, chosen);
    ::umask(oldMask);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(contentOf(chosen), contentOf(stored));
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(chosen).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);

    // Chosen first holds "old"; the hook then fails every AtomicFile write with ENOSPC, and
    // saveCopy must report an error while the earlier content stays whole.
    ASSERT_TRUE(AtomicFile::write(chosen, "old").isEmpty());
    AtomicFile::setWriteFaultForTesting([](const QString &, qint64) { return ENOSPC; });
    EXPECT_FALSE(LibraryCaptureActions::saveCopy(stored, chosen).isEmpty());
    // Clearing the hook lets later writes reach the disk again.
    AtomicFile::setWriteFaultForTesting({});
    EXPECT_EQ(contentOf(chosen), "old");

    // A FIFO as source or as destination is refused, and the listing shows no temporary file left
    // behind; QDir::System is what lets the pipe itself be listed.
    const QString fifo = folder.path() + QStringLiteral("/pipe.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(LibraryCaptureActions::saveCopy(fifo, chosen).isEmpty());
    EXPECT_FALSE(LibraryCaptureActions::saveCopy(stored, fifo).isEmpty());
    EXPECT_EQ(contentOf(chosen), "old");
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::System | QDir::Hidden),
              (QStringList{QStringLiteral("Chosen.png"), QStringLiteral("pipe.png"), QStringLiteral("stored.png")}));
}

TEST(ThumbnailCache, DecodesAtTheShownSizeAndRefusesWhatIsNotAnImageFile)
{
    LibraryTestFolders folders;
    const QString thumbnail = folders.root() + QStringLiteral("/t.thumb.png");
    ASSERT_TRUE(gradient(400, 200).save(thumbnail, "PNG"));
    // 400×200 into 188×141 scales by the smaller ratio, min(0.47, 0.705) = 0.47, giving 188×94.
    EXPECT_EQ(ThumbnailCache::decodeThumbnail(thumbnail, QSize(188, 141)).size(), QSize(188, 94));
    // A small capture's thumbnail is enlarged to fill its cell.
    const QString small = folders.root() + QStringLiteral("/s.thumb.png");
    ASSERT_TRUE(gradient(40, 20).save(small, "PNG"));
    // 40×20 scales by min(4.7, 7.05) = 4.7, again giving 188×94.
    EXPECT_EQ(ThumbnailCache::decodeThumbnail(small, QSize(188, 141)).size(), QSize(188, 94));

    const QString fifo = folders.root() + QStringLiteral("/pipe.thumb.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString text = folders.root() + QStringLiteral("/text.thumb.png");
    LibraryTestFolders::writeFile(text, "not a picture");
    // A pipe, a text file, a missing path and a folder each give a null image.
    for (const QString &path : {fifo, text, folders.root() + QStringLiteral("/missing.thumb.png"), folders.root()})
        EXPECT_TRUE(ThumbnailCache::decodeThumbnail(path, QSize(188, 141)).isNull()) << qPrintable(path);
}

TEST(ThumbnailCache, LoadsInTheBackgroundWithinItsBudgetAndRetriesFailuresLater)
{
    LibraryTestFolders folders;
    ThumbnailCache cache;
    // Twenty 200×150 pictures go in against a 400 KiB budget; pictureReady comes for every one,
    // yet fewer than 20 stay cached and the total stays within the budget.
    const qsizetype budget = 400 * 1024;
    cache.setCacheBytes(budget);
    QSignalSpy ready(&cache, &ThumbnailCache::pictureReady);
    QList<QUuid> ids;
    for (int i = 0; i < 20; ++i) {
        const QString path = folders.root() + QStringLiteral("/%1.thumb.png").arg(i);
        ASSERT_TRUE(gradient(200, 150).save(path, "PNG"));
        ids << QUuid::createUuid();
        cache.request(ids.last(), path, QSize(200, 150), 1.0);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready.count() == 20; }, 20000)) << ready.count();
    EXPECT_LE(cache.cachedBytes(), budget);
    const auto cached = std::find_if(ids.cbegin(), ids.cend(), [&](const QUuid &id) { return cache.picture(id); });
    ASSERT_NE(cached, ids.cend());
    EXPECT_LT(std::count_if(ids.cbegin(), ids.cend(), [&](const QUuid &id) { return cache.picture(id); }), 20);
    const QImage picture = cache.picture(*cached)->image;
    // shadowMargin is rounded up to whole pixels and added on every side, so gradient pixel (10,
    // 20) sits at (m+10, m+20); OR-ing in 0xff000000 gives full alpha, which the RGB32 gradient's
    // pixel() already has, so only colour is compared.
    const int margin = int(std::ceil(ThumbnailCache::shadowMargin));
    EXPECT_EQ(picture.size(), QSize(200 + 2 * margin, 150 + 2 * margin));
    EXPECT_EQ(picture.pixel(margin + 10, margin + 20) | 0xff000000u, gradient(200, 150).pixel(10, 20));

    // Not there yet: failed, not asked again at once, read once it arrives.
    const QUuid late = QUuid::createUuid();
    const QString latePath = folders.root() + QStringLiteral("/late.thumb.png");
    ready.clear();
    // latePath has no file yet, so the request still ends in pictureReady but marks the id as
    // failed.
    cache.request(late, latePath, QSize(200, 150), 1.0);
    ASSERT_TRUE(ready.wait(5000));
    EXPECT_TRUE(cache.hasFailed(late));
    ASSERT_TRUE(gradient(200, 150).save(latePath, "PNG"));
    // Asked again before retryAfterMs has passed, the failed id is not queued, so nothing is
    // pending.
    cache.request(late, latePath, QSize(200, 150), 1.0);
    EXPECT_EQ(cache.pendingCount(), 0);
    // Once the wait passes retryAfterMs, the same request reads the file that now exists and the
    // failed mark is cleared.
    QTest::qWait(ThumbnailCache::retryAfterMs + 100);
    cache.request(late, latePath, QSize(200, 150), 1.0);
    ASSERT_TRUE(ready.wait(5000));
    EXPECT_NE(cache.picture(late), nullptr);
    EXPECT_FALSE(cache.hasFailed(late));
}

} // namespace
