#include "FolderWatcher.h"

#include <QDir>
#include <QFileInfo>

FolderWatcher::FolderWatcher(const QString &folder, QObject *parent)
    : QObject(parent), m_folder(QDir::cleanPath(folder))
{
    m_coalesce.setSingleShot(true);
    m_coalesce.setInterval(coalesceIntervalMs);
    connect(&m_coalesce, &QTimer::timeout, this, [this] {
        watchAgainIfMissing();
        Q_EMIT changed();
    });
    m_reappearPoll.setInterval(reappearPollIntervalMs);
    connect(&m_reappearPoll, &QTimer::timeout, this, [this] {
        if (QFileInfo(m_folder).isDir()) {
            watchAgainIfMissing();
            noteChange();
        }
    });
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &FolderWatcher::noteChange);
    watchAgainIfMissing();
    // The first report: what is there now.
    m_coalesce.start(0);
}

bool FolderWatcher::isWatching() const
{
    return m_watcher.directories().contains(m_folder);
}

void FolderWatcher::noteChange()
{
    // Not restarted by further changes, so a steady stream of them still gets
    // reported every interval.
    if (!m_coalesce.isActive())
        m_coalesce.start(coalesceIntervalMs);
}

void FolderWatcher::watchAgainIfMissing()
{
    if (!isWatching())
        m_watcher.addPath(m_folder);
    if (isWatching())
        m_reappearPoll.stop();
    else if (!m_reappearPoll.isActive())
        m_reappearPoll.start();
}
