#include "CaptureStore.h"
#include "platform/LatencyTrace.h"

#include "app/AppEnvironment.h"
#include "library/PngEncoder.h"
#include "library/PngMimeData.h"
#include "platform/AtomicFile.h"
#include "platform/MainThread.h"
#include "platform/SafeFiles.h"
#include "platform/StandardPaths.h"
#include "platform/X11ClipboardOwner.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMutex>
#include <QPromise>
#include <QRegularExpression>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace CaptureStore {

namespace {

// The file work has its own small pool so that it never waits behind, or holds
// up, other background work of the program.
// On Linux a thread's nice value is its own: the file workers yield to the
// main thread (the pin, the clipboard) whenever both want a core. Qt's thread
// priorities do nothing under the default scheduler.
void runAtLowPriority()
{
#ifdef Q_OS_LINUX
    thread_local bool lowered = false;
    if (!lowered) {
        lowered = true;
        setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 10);
    }
#endif
}

QThreadPool *lowPriorityPool(int threads, int expiryMilliseconds)
{
    auto *pool = new QThreadPool(qApp);
    pool->setMaxThreadCount(threads);
    pool->setThreadPriority(QThread::LowPriority);
    pool->setExpiryTimeout(expiryMilliseconds);
    return pool;
}

// Encoding and writing can wait; the main thread putting up a pin must not
// wait for them on a machine with few cores.
QThreadPool *filePool()
{
    static QThreadPool *pool = lowPriorityPool(2, 30000);
    return pool;
}

// The clipboard's PNG is encoded from the mouse-up on, on a thread that gives
// way to the main thread, the X server and the window manager while the pin
// comes up, and takes the cores once they are idle. Its compression tables go
// with the thread, before the idle program gives its free memory back.
QThreadPool *encodingPool()
{
    static QThreadPool *pool = lowPriorityPool(1, 5000);
    return pool;
}

void createFolder(const QString &path)
{
    // Captures are pictures of private screens: folders we make are the
    // user's alone.
    SafeFiles::makePrivateFolder(path);
}

// Writes the bytes under a temporary name beside the target and renames the
// complete file into place; a failed write leaves nothing behind.
QString writeWhole(const QString &path, const QByteArray &bytes)
{
    return AtomicFile::write(path, bytes);
}

// Exactly ".json" at the end, case-sensitive, after a non-empty name.
bool isRecordFileName(std::string_view name)
{
    constexpr std::string_view suffix = ".json";
    return name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

// Reads the whole file into content (reusing its storage). False when it
// cannot be opened or read, or is far larger than any record. Non-blocking, so
// that a pipe or device under a record's name cannot stall the load.
bool readWhole(int folderDescriptor, const char *name, QByteArray &content)
{
    constexpr qsizetype chunk = 4096;
    constexpr qsizetype largestRecord = 64 * 1024;
    const int file = ::openat(folderDescriptor, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (file < 0)
        return false;
    struct stat info
    {
    };
    if (::fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(file);
        return false;
    }
    content.resize(0);
    bool ok = false;
    while (content.size() <= largestRecord) {
        const qsizetype used = content.size();
        content.resize(used + chunk);
        const ssize_t got = ::read(file, content.data() + used, chunk);
        content.resize(used + std::max<ssize_t>(got, 0));
        if (got == 0) {
            ok = true;
            break;
        }
        if (got < 0 && errno != EINTR)
            break;
    }
    ::close(file);
    return ok;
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
    return PngEncoder::encode(image, PngEncoder::Compression::Stored);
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
    return PngEncoder::encode(thumbnail, PngEncoder::Compression::Stored);
}

struct PendingPng::State
{
    std::mutex mutex;
    QImage image;
    bool provided = false;
    bool wanted = false;
    bool started = false;
    QPromise<QByteArray> promise;

    // Applies the change under the lock and starts the encoding once the
    // image is there and wanted, the first time only.
    template <typename Change> static void update(const std::shared_ptr<State> &state, Change change)
    {
        {
            const std::lock_guard lock(state->mutex);
            if (state->started)
                return;
            change(*state);
            if (!state->provided || !state->wanted)
                return;
            state->started = true;
        }
        QtConcurrent::run(encodingPool(), [state] {
            runAtLowPriority();
            LatencyTrace::mark("png encoding");
            state->promise.addResult(PngEncoder::encode(state->image, PngEncoder::Compression::Fast));
            LatencyTrace::mark("png encoded");
            state->image = QImage();
            state->promise.finish();
        });
    }
};

PendingPng::PendingPng(const QImage &image) : m_state(std::make_shared<State>())
{
    m_state->image = image;
    m_state->provided = !image.isNull();
    // Running from now: a wait on the bytes waits for the encoding, also
    // before it has been started.
    m_state->promise.start();
    // Made here, on the main thread, for an encoding another thread starts.
    encodingPool();
}

PendingPng PendingPng::forImageToCome()
{
    return PendingPng(QImage());
}

QFuture<QByteArray> PendingPng::bytes() const
{
    return m_state ? m_state->promise.future() : QFuture<QByteArray>();
}

void PendingPng::provide(const QImage &image) const
{
    if (!m_state)
        return;
    State::update(m_state, [&image](State &state) {
        state.image = image;
        state.provided = true;
    });
}

void PendingPng::start() const
{
    if (!m_state)
        return;
    State::update(m_state, [](State &state) { state.wanted = true; });
}

std::function<void()> PendingPng::starter() const
{
    return [state = std::weak_ptr<State>(m_state)] {
        if (const std::shared_ptr<State> kept = state.lock())
            PendingPng(kept).start();
    };
}

PendingPng copyImageToClipboard(const QImage &image, PngEncoding encoding)
{
    TACKLET_ASSERT_MAIN_THREAD();
    if (image.isNull())
        return {};
    // On X11 the clipboard is served from a thread of its own, so that a
    // paste is answered while the main thread brings up the pin.
    if (X11ClipboardOwner *owner = X11ClipboardOwner::instance()) {
        PendingPng png(image);
        // Should the server refuse, Qt's own clipboard holds the image.
        owner->offerPng(
            png.bytes(),
            [image] { QGuiApplication::clipboard()->setMimeData(new PngMimeData(image), QClipboard::Clipboard); },
            png.starter());
        if (encoding == PngEncoding::Now)
            png.start();
        return png;
    }
    QGuiApplication::clipboard()->setMimeData(new PngMimeData(image), QClipboard::Clipboard);
    return {};
}

bool offerPngAhead(const PendingPng &png)
{
    TACKLET_ASSERT_MAIN_THREAD();
    X11ClipboardOwner *owner = X11ClipboardOwner::instance();
    if (!owner || !png.bytes().isValid())
        return false;
    // Should the server refuse, the offer simply does not happen: the
    // bytes are then not asked for.
    owner->offerPng(png.bytes(), {}, png.starter());
    return true;
}

void withdrawPngOffer()
{
    TACKLET_ASSERT_MAIN_THREAD();
    if (X11ClipboardOwner *owner = X11ClipboardOwner::existingInstance())
        owner->clear();
}

SaveResult saveCaptureIn(const QString &folder, const QImage &image, const CaptureItem &item,
                         const QByteArray &encodedPng)
{
    const std::optional<QByteArray> record = item.toJson();
    if (!record)
        return {QStringLiteral("cannot encode the record of %1").arg(item.idString())};

    // The pictures go first and the record last, each file whole or not at
    // all: whoever lists the folder (a reload, another machine, the next start
    // after a crash) never finds a record whose pictures are not there. A
    // failure takes back what this save already wrote.
    QStringList written;
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        const QString path = folder + u'/' + name;
        QString error = writeWhole(path, bytes);
        if (error.isEmpty())
            written << path;
        else
            for (const QString &done : std::as_const(written))
                QFile::remove(done);
        return error;
    };
    // The thumbnail is made on another thread meanwhile: a large capture's
    // files are then written in about the time its full PNG takes.
    QFuture<QByteArray> thumbnailMade = QtConcurrent::run(filePool(), [image] {
        runAtLowPriority();
        return thumbnailData(image);
    });
    const QByteArray png = encodedPng.isEmpty() ? pngData(image) : encodedPng;
    const QByteArray thumbnail = thumbnailMade.result();
    if (!png.isEmpty()) {
        if (QString error = write(imageFileName(item.id), png); !error.isEmpty())
            return {error};
    }
    if (!thumbnail.isEmpty()) {
        if (QString error = write(thumbnailFileName(item.id), thumbnail); !error.isEmpty())
            return {error};
    }
    return {write(recordFileName(item.id), *record)};
}

LoadResult loadCapturesFrom(const QString &folder)
{
    // Plain POSIX calls relative to the open folder: with thousands of small
    // records the time goes into opening files, so each costs one open, one or
    // two reads and a close.
    LoadResult result;
    const auto fail = [&](int error) {
        result.error = QStringLiteral("cannot list %1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(error)));
        return result;
    };
    DIR *listing = ::opendir(QFile::encodeName(folder).constData());
    if (!listing)
        return fail(errno);
    const int folderDescriptor = ::dirfd(listing);
    std::vector<std::string> recordNames;
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(listing);
        if (!entry)
            break;
        if (isRecordFileName(entry->d_name))
            recordNames.emplace_back(entry->d_name);
    }
    if (errno != 0) {
        const int error = errno;
        ::closedir(listing);
        return fail(error);
    }

    result.captures.reserve(qsizetype(recordNames.size()));
    QByteArray content;
    for (const std::string &name : recordNames) {
        std::optional<CaptureItem> item;
        if (readWhole(folderDescriptor, name.c_str(), content))
            item = CaptureItem::fromJson(content);
        if (item)
            result.captures.append(*item);
        else
            ++result.skippedRecords;
    }
    ::closedir(listing);
    std::stable_sort(result.captures.begin(), result.captures.end(),
                     [](const CaptureItem &a, const CaptureItem &b) { return a.date > b.date; });
    return result;
}

int removeLeftoverTemporariesIn(const QString &folder, const QDateTime &olderThan)
{
    // The writer's temporaries: a capture file's name, ".tmp-" and six
    // random characters.
    static const QRegularExpression temporary(
        QStringLiteral("^[0-9A-F-]{36}(\\.json|\\.png|\\.thumb\\.png)\\.tmp-[A-Za-z0-9]{6}$"));
    int removed = 0;
    const QFileInfoList entries = QDir(folder).entryInfoList({QStringLiteral("*.tmp-*")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo &entry : entries) {
        if (temporary.match(entry.fileName()).hasMatch() && entry.lastModified() < olderThan &&
            QFile::remove(entry.filePath()))
            ++removed;
    }
    return removed;
}

void deleteCaptureFilesIn(const QString &folder, const CaptureItem &item)
{
    QFile::remove(folder + u'/' + recordFileName(item.id));
    QFile::remove(folder + u'/' + imageFileName(item.id));
    QFile::remove(folder + u'/' + thumbnailFileName(item.id));
}

QFuture<SaveResult> saveCapture(const QImage &image, const CaptureItem &item, const Build &build,
                                QFuture<QByteArray> encodedPng)
{
    return QtConcurrent::run(filePool(), [image, item, build, encodedPng]() mutable {
        runAtLowPriority();
        // The clipboard's encoding of the same image, when there is one.
        QByteArray png;
        if (encodedPng.isValid()) {
            encodedPng.waitForFinished();
            if (encodedPng.resultCount() > 0)
                png = encodedPng.result();
        }
        // Whether the container is missing is decided with the folder: a
        // capture that lands in the local folder for that reason is noted.
        const bool awaitsContainer = !build.isDevelopment && syncFolderConfigured() && !syncContainerFolder();
        SaveResult result = saveCaptureIn(capturesFolder(build), image, item, png);
        if (result.succeeded() && awaitsContainer)
            noteAwaitingSync(item.id, build);
        return result;
    });
}

bool syncFolderConfigured()
{
    return !qEnvironmentVariableIsEmpty(syncFolderVariable);
}

QString awaitingSyncListFile(const Build &build)
{
    return localBaseFolder(build) + QStringLiteral("/captures-awaiting-sync.txt");
}

namespace {

// The list is read and rewritten whole; one lock keeps a note and a move from
// crossing.
QMutex awaitingListMutex;

QList<QUuid> readAwaiting(const QString &listFile)
{
    QList<QUuid> ids;
    const QByteArray content = SafeFiles::readAll(listFile, 16 * 1024 * 1024).value_or(QByteArray());
    for (const QByteArray &line : content.split('\n')) {
        const QUuid id = QUuid::fromString(QLatin1String(line.trimmed()));
        if (!id.isNull() && !ids.contains(id))
            ids.append(id);
    }
    return ids;
}

bool writeAwaiting(const QString &listFile, const QList<QUuid> &ids)
{
    if (ids.isEmpty())
        return QFile::remove(listFile) || !QFile::exists(listFile);
    QByteArray content;
    for (const QUuid &id : ids)
        content += CaptureItem::canonicalIdString(id).toLatin1() + '\n';
    return AtomicFile::write(listFile, content).isEmpty();
}

// Renames when both folders share a file system; otherwise copies whole and
// removes the original.
bool moveFile(const QString &from, const QString &to)
{
    if (!QFile::exists(from))
        return true;
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    const std::optional<QByteArray> bytes = SafeFiles::readAll(from, qint64(1) << 31);
    if (!bytes || !AtomicFile::write(to, *bytes).isEmpty())
        return false;
    return QFile::remove(from);
}

} // namespace

void noteAwaitingSync(const QUuid &id, const Build &build)
{
    const QString listFile = awaitingSyncListFile(build);
    QMutexLocker lock(&awaitingListMutex);
    QList<QUuid> ids = readAwaiting(listFile);
    if (!ids.contains(id)) {
        ids.append(id);
        writeAwaiting(listFile, ids);
    }
}

int moveAwaitingCapturesIn(const QString &localFolder, const QString &syncedFolder, const QString &listFile)
{
    QMutexLocker lock(&awaitingListMutex);
    const QList<QUuid> awaiting = readAwaiting(listFile);
    if (awaiting.isEmpty())
        return 0;
    SafeFiles::makePrivateFolder(syncedFolder);
    QList<QUuid> left;
    int moved = 0;
    for (const QUuid &id : awaiting) {
        // A record deleted meanwhile has nothing to move.
        if (!QFile::exists(localFolder + u'/' + recordFileName(id)))
            continue;
        bool ok = true;
        for (const QString &name : {imageFileName(id), thumbnailFileName(id), recordFileName(id)})
            ok = ok && moveFile(localFolder + u'/' + name, syncedFolder + u'/' + name);
        if (ok)
            ++moved;
        else
            left.append(id);
    }
    writeAwaiting(listFile, left);
    return moved;
}

QFuture<int> moveAwaitingCaptures(const Build &build)
{
    return QtConcurrent::run(filePool(), [build] {
        const std::optional<QString> documents = ubiquityDocumentsFolder(build);
        const QString listFile = awaitingSyncListFile(build);
        if (!documents || !QFile::exists(listFile))
            return 0;
        return moveAwaitingCapturesIn(localBaseFolder(build) + QStringLiteral("/Captures"),
                                      *documents + QStringLiteral("/Captures"), listFile);
    });
}

QFuture<LoadResult> loadCaptures(const Build &build)
{
    return QtConcurrent::run(filePool(), [build] {
        const QString folder = capturesFolder(build);
        constexpr int temporaryGraceSeconds = 600;
        removeLeftoverTemporariesIn(folder, QDateTime::currentDateTimeUtc().addSecs(-temporaryGraceSeconds));
        return loadCapturesFrom(folder);
    });
}

QFuture<void> deleteCaptureFiles(const CaptureItem &item, const Build &build)
{
    return QtConcurrent::run(filePool(), [item, build] { deleteCaptureFilesIn(capturesFolder(build), item); });
}

} // namespace CaptureStore
