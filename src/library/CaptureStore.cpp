#include "CaptureStore.h"

#include "app/AppEnvironment.h"
#include "library/PngEncoder.h"
#include "library/PngMimeData.h"
#include "platform/MainThread.h"
#include "platform/StandardPaths.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>
#include <filesystem>

namespace CaptureStore {

namespace {

// The file work has its own small pool so that it never waits behind, or holds
// up, other background work of the program.
QThreadPool *filePool()
{
    static QThreadPool *pool = [] {
        auto *created = new QThreadPool(qApp);
        created->setMaxThreadCount(2);
        created->setExpiryTimeout(30000);
        return created;
    }();
    return pool;
}

void createFolder(const QString &path)
{
    QDir().mkpath(path);
}

// Writes the bytes under a temporary name beside the target and renames the
// complete file into place.
QString writeWhole(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return {};
}

bool isRecordFileName(const std::string &name)
{
    static constexpr std::string_view suffix = ".json";
    return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

Build Build::current()
{
    return {AppEnvironment::isDevBuild(), AppEnvironment::bundleIdentifier()};
}

std::optional<QString> syncContainerFolder()
{
    const QString path = qEnvironmentVariable(syncFolderVariable);
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || !QFileInfo(path).isDir())
        return std::nullopt;
    return QDir::cleanPath(path);
}

std::optional<QString> ubiquityDocumentsFolder(const Build &build)
{
    if (build.isDevelopment)
        return std::nullopt;
    const std::optional<QString> container = syncContainerFolder();
    if (!container)
        return std::nullopt;
    return *container + QStringLiteral("/Documents");
}

QString localBaseFolder(const Build &build)
{
    const QString folder = StandardPaths::applicationSupportFolder(build.bundleIdentifier);
    createFolder(folder);
    return folder;
}

QString capturesFolder(const Build &build)
{
    const std::optional<QString> documents = ubiquityDocumentsFolder(build);
    const QString folder = (documents ? *documents : localBaseFolder(build)) + QStringLiteral("/Captures");
    createFolder(folder);
    return folder;
}

QString recordFileName(const QUuid &id)
{
    return CaptureItem::canonicalIdString(id) + QStringLiteral(".json");
}

QString imageFileName(const QUuid &id)
{
    return CaptureItem::canonicalIdString(id) + QStringLiteral(".png");
}

QString thumbnailFileName(const QUuid &id)
{
    return CaptureItem::canonicalIdString(id) + QStringLiteral(".thumb.png");
}

QString recordFile(const QUuid &id, const Build &build)
{
    return capturesFolder(build) + u'/' + recordFileName(id);
}

QString imageFile(const QUuid &id, const Build &build)
{
    return capturesFolder(build) + u'/' + imageFileName(id);
}

QString thumbnailFile(const QUuid &id, const Build &build)
{
    return capturesFolder(build) + u'/' + thumbnailFileName(id);
}

QSize thumbnailPixelSize(const QSize &source)
{
    if (source.width() <= 0 || source.height() <= 0)
        return {0, 0};
    const double width = source.width();
    const double height = source.height();
    const double scale = std::min({thumbnailMaxSide / width, thumbnailMaxSide / height, 1.0});
    return {static_cast<int>(std::trunc(scale * width)), static_cast<int>(std::trunc(scale * height))};
}

QByteArray pngData(const QImage &image)
{
    return PngEncoder::encode(image);
}

QByteArray thumbnailData(const QImage &image)
{
    if (image.isNull())
        return {};
    const QSize size = thumbnailPixelSize(image.size());
    if (size.isEmpty())
        return {};
    QImage thumbnail = image.size() == size ? image.convertToFormat(QImage::Format_ARGB32)
                                            : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                                  .convertToFormat(QImage::Format_ARGB32);
    if (thumbnail.isNull())
        return {};
    // A double-resolution picture: its nominal size is half its pixel size.
    constexpr int doubleResolutionDotsPerMeter = 5669; // 144 dots per inch
    thumbnail.setDotsPerMeterX(doubleResolutionDotsPerMeter);
    thumbnail.setDotsPerMeterY(doubleResolutionDotsPerMeter);
    thumbnail.setDevicePixelRatio(2.0);
    return PngEncoder::encode(thumbnail);
}

void copyImageToClipboard(const QImage &image)
{
    TACKLET_ASSERT_MAIN_THREAD();
    if (image.isNull())
        return;
    QGuiApplication::clipboard()->setMimeData(new PngMimeData(image), QClipboard::Clipboard);
}

SaveResult saveCaptureIn(const QString &folder, const QImage &image, const CaptureItem &item)
{
    const std::optional<QByteArray> record = item.toJson();
    if (!record)
        return {QStringLiteral("cannot encode the record of %1").arg(item.idString())};
    if (QString error = writeWhole(folder + u'/' + recordFileName(item.id), *record); !error.isEmpty())
        return {error};

    const QByteArray png = pngData(image);
    if (!png.isEmpty()) {
        if (QString error = writeWhole(folder + u'/' + imageFileName(item.id), png); !error.isEmpty())
            return {error};
    }
    const QByteArray thumbnail = thumbnailData(image);
    if (!thumbnail.isEmpty())
        return {writeWhole(folder + u'/' + thumbnailFileName(item.id), thumbnail)};
    return {};
}

LoadResult loadCapturesFrom(const QString &folder)
{
    namespace fs = std::filesystem;
    LoadResult result;
    std::error_code error;
    fs::directory_iterator entries(fs::path(QFile::encodeName(folder).toStdString()), error);
    if (error) {
        result.error = QStringLiteral("cannot list %1: %2").arg(folder, QString::fromStdString(error.message()));
        return result;
    }
    QList<QString> recordPaths;
    for (const fs::directory_iterator end; entries != end; entries.increment(error)) {
        if (error)
            break;
        const fs::path &path = entries->path();
        if (isRecordFileName(path.filename().native()))
            recordPaths.append(QFile::decodeName(QByteArray::fromStdString(path.native())));
    }
    if (error) {
        result.error = QStringLiteral("cannot list %1: %2").arg(folder, QString::fromStdString(error.message()));
        return result;
    }

    result.captures.reserve(recordPaths.size());
    for (const QString &path : std::as_const(recordPaths)) {
        QFile file(path);
        std::optional<CaptureItem> item;
        if (file.open(QIODevice::ReadOnly))
            item = CaptureItem::fromJson(file.readAll());
        if (item)
            result.captures.append(*item);
        else
            ++result.skippedRecords;
    }
    std::stable_sort(result.captures.begin(), result.captures.end(),
                     [](const CaptureItem &a, const CaptureItem &b) { return a.date > b.date; });
    return result;
}

void deleteCaptureFilesIn(const QString &folder, const CaptureItem &item)
{
    QFile::remove(folder + u'/' + recordFileName(item.id));
    QFile::remove(folder + u'/' + imageFileName(item.id));
    QFile::remove(folder + u'/' + thumbnailFileName(item.id));
}

QFuture<SaveResult> saveCapture(const QImage &image, const CaptureItem &item, const Build &build)
{
    return QtConcurrent::run(filePool(),
                             [image, item, build] { return saveCaptureIn(capturesFolder(build), image, item); });
}

QFuture<LoadResult> loadCaptures(const Build &build)
{
    return QtConcurrent::run(filePool(), [build] { return loadCapturesFrom(capturesFolder(build)); });
}

QFuture<void> deleteCaptureFiles(const CaptureItem &item, const Build &build)
{
    return QtConcurrent::run(filePool(), [item, build] { deleteCaptureFilesIn(capturesFolder(build), item); });
}

} // namespace CaptureStore
