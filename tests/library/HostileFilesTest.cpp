// Pipes and devices where the program expects its own files. Opening a FIFO
// for reading waits for a writer forever, so each read runs on a thread of its
// own and must finish in time; a stuck one is set free afterwards so that the
// test can end.
#include "LibraryTestFolders.h"
#include "app/ActivityLog.h"
#include "library/CaptureStore.h"
#include "menubar/StatusMenuController.h"
#include "platform/JsonFileUserDefaults.h"
#include "platform/SafeFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using Folders = LibraryTestFolders;

void makeFifo(const QString &path)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << path.toStdString();
}

// Runs work on its own thread; false when it has not finished within the
// limit. A FIFO that held it is then opened from this side to let it go.
bool finishesInTime(const QString &fifo, std::function<void()> work)
{
    std::packaged_task<void()> task(std::move(work));
    std::future<void> done = task.get_future();
    std::thread(std::move(task)).detach();
    if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready)
        return true;
    const int release = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK);
    done.wait_for(std::chrono::seconds(5));
    if (release >= 0)
        ::close(release);
    return false;
}

TEST(HostileFiles, AFifoInPlaceOfAnyOfOurFilesNeverBlocks)
{
    Folders folders;
    const QString folder = CaptureStore::capturesFolder(Folders::releaseBuild());
    QTemporaryDir dir;

    const QString defaults = dir.path() + QStringLiteral("/defaults.json");
    makeFifo(defaults);
    EXPECT_TRUE(finishesInTime(defaults, [&] {
        JsonFileUserDefaults store(defaults);
        EXPECT_TRUE(store.keys().isEmpty());
        // A write replaces the pipe with a real file.
        store.setValue(QStringLiteral("hasSeenOnboarding"), true);
    })) << "defaults.json";
    EXPECT_TRUE(SafeFiles::isRegularFile(defaults));

    const QString log = dir.path() + QStringLiteral("/tacklet.log");
    makeFifo(log);
    EXPECT_TRUE(finishesInTime(log, [&] {
        ActivityLog activity(log);
        activity.log(QStringLiteral("capture 10x10 in 5 ms"));
        EXPECT_EQ(activity.recent(5), QString());
    })) << "tacklet.log";

    const CaptureItem item = Folders::item(QStringLiteral("2025-03-09T13:05:33Z"));
    const CaptureItem good = Folders::item(QStringLiteral("2025-03-09T13:05:34Z"));
    Folders::writeRecord(folder, good);
    const QString record = folder + u'/' + CaptureStore::recordFileName(item.id);
    makeFifo(record);
    EXPECT_TRUE(finishesInTime(record, [&] {
        const CaptureStore::LoadResult loaded = CaptureStore::loadCapturesFrom(folder);
        EXPECT_EQ(loaded.captures, QList<CaptureItem>{good});
    })) << "record";

    qputenv("XDG_DATA_HOME", folders.dataHome().toLocal8Bit());
    const QString thumbnail = CaptureStore::thumbnailFile(item.id);
    makeFifo(thumbnail);
    EXPECT_TRUE(finishesInTime(thumbnail, [&] { EXPECT_FALSE(StatusMenuController::recentThumbnail(item.id)); }))
        << "thumbnail";

    const QString image = CaptureStore::imageFile(item.id);
    makeFifo(image);
    EXPECT_TRUE(finishesInTime(image, [&] {
        QFile file;
        EXPECT_FALSE(SafeFiles::openForReading(file, image));
        EXPECT_FALSE(SafeFiles::readAll(image, 1 << 20));
        EXPECT_FALSE(SafeFiles::openForAppending(file, image));
        EXPECT_FALSE(SafeFiles::openForWriting(file, image));
    })) << "image";
}

// Tray thumbnails are decoded while the menu opens: only at the size they are
// shown at, and not at all when the file is far larger than a thumbnail.
TEST(HostileFiles, TrayThumbnailsAreReadSmall)
{
    Folders folders;
    qputenv("XDG_DATA_HOME", folders.dataHome().toLocal8Bit());
    const QUuid ours = QUuid::createUuid();
    const QUuid foreign = QUuid::createUuid();
    QImage thumbnail(400, 200, QImage::Format_RGB32);
    thumbnail.fill(Qt::green);
    ASSERT_TRUE(thumbnail.save(CaptureStore::thumbnailFile(ours)));
    QImage oversized(4000, 2000, QImage::Format_Mono);
    oversized.fill(0);
    ASSERT_TRUE(oversized.save(CaptureStore::thumbnailFile(foreign)));

    const auto shown = StatusMenuController::recentThumbnail(ours);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->second, QSize(120, 60));
    EXPECT_EQ(shown->first.size(), QSize(240, 120));
    EXPECT_FALSE(StatusMenuController::recentThumbnail(foreign));
}

TEST(HostileFiles, DevicesAndFoldersAreNotRegularFiles)
{
    QFile file;
    for (const char *path : {"/dev/zero", "/dev/null", "/tmp"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(SafeFiles::isRegularFile(QString::fromLatin1(path)));
        EXPECT_FALSE(SafeFiles::openForReading(file, QString::fromLatin1(path)));
        EXPECT_FALSE(SafeFiles::readAll(QString::fromLatin1(path), 1 << 20));
    }
    QTemporaryDir dir;
    const QString link = dir.path() + QStringLiteral("/X.json");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), link));
    EXPECT_TRUE(CaptureStore::loadCapturesFrom(dir.path()).captures.isEmpty());
    EXPECT_EQ(CaptureStore::loadCapturesFrom(dir.path()).skippedRecords, 1);
}

} // namespace
