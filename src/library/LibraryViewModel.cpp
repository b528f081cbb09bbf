#include "LibraryViewModel.h"

#include "app/ActivityLog.h"
#include "platform/FolderWatcher.h"
#include "platform/MainThread.h"
#include "platform/SafeFiles.h"

#include <QDir>
#include <QFutureWatcher>
#include <QTimer>

LibraryViewModel::LibraryViewModel(QObject *parent) : LibraryViewModel(CaptureStore::Build::current(), parent)
{}

LibraryViewModel::LibraryViewModel(const CaptureStore::Build &build, QObject *parent) : QObject(parent), m_build(build)
{
    TACKLET_ASSERT_MAIN_THREAD();
    m_isICloudAvailable = !m_build.isDevelopment && CaptureStore::syncContainerFolder().has_value();
    QTimer::singleShot(0, this, &LibraryViewModel::reload);
    startWatching();
    // Captures saved on this computer while the synced folder was away go
    // into it once it is back.
    if (!m_build.isDevelopment && CaptureStore::syncFolderConfigured()) {
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, &LibraryViewModel::moveAwaitingCaptures);
        timer->start(syncFolderCheckIntervalMs);
        QTimer::singleShot(0, this, &LibraryViewModel::moveAwaitingCaptures);
    }
}

void LibraryViewModel::moveAwaitingCaptures()
{
    if (m_moving || !CaptureStore::syncContainerFolder())
        return;
    m_moving = true;
    CaptureStore::moveAwaitingCaptures(m_build).then(this, [this](int moved) {
        m_moving = false;
        if (moved == 0)
            return;
        logActivity(QStringLiteral("moved %1 captures to the synced folder").arg(moved));
        startWatching();
        reload();
    });
}

LibraryViewModel::~LibraryViewModel() = default;

void LibraryViewModel::reload()
{
    TACKLET_ASSERT_MAIN_THREAD();
    startReload(Retry::Never);
}

void LibraryViewModel::startReload(Retry retry)
{
    // A watcher owned by the model: its result reaches the main thread through
    // the event loop, and never once the model is gone.
    auto *watcher = new QFutureWatcher<CaptureStore::LoadResult>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, retry] {
        watcher->deleteLater();
        const CaptureStore::LoadResult result = watcher->result();
        if (result.succeeded()) {
            setCaptures(result.captures);
            setErrorMessage(QString());
            // A record file that does not read yet may still be on its way in
            // (a sync tool or another program writing it in place).
            if (retry == Retry::IfIncomplete && result.skippedRecords > 0)
                QTimer::singleShot(incompleteRecordRetryMs, this, [this] { startReload(Retry::Never); });
        } else {
            setErrorMessage(loadFailedMessage);
        }
        Q_EMIT reloadFinished();
    });
    watcher->setFuture(CaptureStore::loadCaptures(m_build));
}

void LibraryViewModel::startWatching()
{
    TACKLET_ASSERT_MAIN_THREAD();
    if (m_watcher)
        return;
    const std::optional<QString> documents = CaptureStore::ubiquityDocumentsFolder(m_build);
    if (!documents)
        return;
    const QString folder = *documents + QStringLiteral("/Captures");
    SafeFiles::makePrivateFolder(folder);
    m_watcher = new FolderWatcher(folder, this);
    connect(m_watcher, &FolderWatcher::changed, this, [this] { startReload(Retry::IfIncomplete); });
}

void LibraryViewModel::addCapture(const CaptureItem &item)
{
    TACKLET_ASSERT_MAIN_THREAD();
    // A reload that finished between the save and this call may already list
    // the capture; it must not show up twice.
    m_captures.removeIf([&](const CaptureItem &entry) { return entry.id == item.id; });
    m_captures.prepend(item);
    Q_EMIT capturesChanged();
}

void LibraryViewModel::deleteCapture(const CaptureItem &item)
{
    TACKLET_ASSERT_MAIN_THREAD();
    const qsizetype removed = m_captures.removeIf([&](const CaptureItem &entry) { return entry.id == item.id; });
    if (removed > 0)
        Q_EMIT capturesChanged();
    CaptureStore::deleteCaptureFiles(item, m_build);
}

void LibraryViewModel::setCaptures(QList<CaptureItem> captures)
{
    if (captures == m_captures)
        return;
    m_captures = std::move(captures);
    Q_EMIT capturesChanged();
}

void LibraryViewModel::setErrorMessage(const QString &message)
{
    if (message == m_errorMessage)
        return;
    m_errorMessage = message;
    Q_EMIT errorMessageChanged();
}
