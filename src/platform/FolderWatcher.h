#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

// Reports changes to the entries of one folder (files added, removed, renamed
// or their attributes changed): once when watching starts, then after every
// change, changes that come close together reported once. When the folder
// itself is removed, watching resumes as soon as it exists again.
class FolderWatcher : public QObject
{
    Q_OBJECT

public:
    static constexpr int coalesceIntervalMs = 100;
    static constexpr int reappearPollIntervalMs = 2000;

    explicit FolderWatcher(const QString &folder, QObject *parent = nullptr);

    QString folder() const { return m_folder; }
    bool isWatching() const;

Q_SIGNALS:
    void changed();

private:
    void noteChange();
    void watchAgainIfMissing();

    QString m_folder;
    QFileSystemWatcher m_watcher;
    QTimer m_coalesce;
    QTimer m_reappearPoll;
};
