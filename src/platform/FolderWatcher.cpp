#include "FolderWatcher.h"

#include <QDir>
#include <QFileInfo>

FolderWatcher::FolderWatcher(const QString &folder, QObject *parent)
    : QObject(parent), m_folder(QDir::cleanPath(folder))
{
    m_coalesce.setSingleShot(true);
    connect(&m_coalesce, &QTimer::timeout, this, &FolderWatcher::report);
    m_poll.setInterval(pollIntervalMs);
    connect(&m_poll, &QTimer::timeout, this, &FolderWatcher::poll);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &FolderWatcher::noteChange);
    watchAgainIfMissing();
    m_poll.start();
    // The first report: what is there now.
    m_coalesce.start(0);
}

bool FolderWatcher::isWatching() const
{
    return m_watcher.directories().contains(m_folder);
}

void FolderWatcher::noteChange()
{
    // Not restarted by further changes, so a steady stream of them is still
    // reported every interval.
    if (!m_coalesce.isActive())
        m_coalesce.start(coalesceIntervalMs);
}

void FolderWatcher::report()
{
    watchAgainIfMissing();
    m_reportedStamp = folderStamp();
    Q_EMIT changed();
}

void FolderWatcher::poll()
{
    watchAgainIfMissing();
    if (folderStamp() != m_reportedStamp)
        noteChange();
}

void FolderWatcher::watchAgainIfMissing()
{
    if (!isWatching() && QFileInfo(m_folder).isDir())
        m_watcher.addPath(m_folder);
}

QDateTime FolderWatcher::folderStamp() const
{
    // Invalid while the folder is missing, so its return counts as a change.
    const QFileInfo info(m_folder);
    return info.isDir() ? info.lastModified() : QDateTime();
}
