#pragma once

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

// Reports changes to the entries of one folder (files added, removed, renamed
// or their attributes changed): once when watching starts, then after every
// change, changes that come close together reported once.
//
// Change notification from the kernel is the main source. The folder's
// modification time is also looked at every few seconds, for folders whose
// changes the kernel does not announce (network shares written by other
// machines) and for when no more watches can be had. When the folder itself is
// removed, watching resumes as soon as it exists again.
class FolderWatcher : public QObject
{
    Q_OBJECT

public:
    static constexpr int coalesceIntervalMs = 100;
    static constexpr int pollIntervalMs = 3000;

    explicit FolderWatcher(const QString &folder, QObject *parent = nullptr);

    QString folder() const { return m_folder; }
    bool isWatching() const;

Q_SIGNALS:
    void changed();

private:
    void noteChange();
    void report();
    void poll();
    void watchAgainIfMissing();
    QDateTime folderStamp() const;

    QString m_folder;
    QFileSystemWatcher m_watcher;
    QTimer m_coalesce;
    QTimer m_poll;
    QDateTime m_reportedStamp;
};
