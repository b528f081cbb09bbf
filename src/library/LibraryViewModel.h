#pragma once

#include "library/CaptureItem.h"
#include "library/CaptureStore.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class FolderWatcher;

// The in-memory library of stored captures, newest first. Reads the library
// folder at start-up; with a synced container it also follows the changes
// other machines (or other processes) make to the folder. New captures come in
// through addCapture without a re-read. Main thread only.
class LibraryViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<CaptureItem> captures READ captures NOTIFY capturesChanged)
    Q_PROPERTY(bool isICloudAvailable READ isICloudAvailable CONSTANT)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)

public:
    static inline const QString loadFailedMessage = QStringLiteral("Failed to load captures.");
    // A reload that met records it could not read (perhaps still arriving)
    // looks once more after this long.
    static constexpr int incompleteRecordRetryMs = 1000;
    // How often a missing synced container is looked for again.
    static constexpr int syncFolderCheckIntervalMs = 2000;

    // For the running program's build.
    explicit LibraryViewModel(QObject *parent = nullptr);
    explicit LibraryViewModel(const CaptureStore::Build &build, QObject *parent = nullptr);
    ~LibraryViewModel() override;

    const QList<CaptureItem> &captures() const { return m_captures; }
    // The library is kept in the user's synced container. Decided once, at
    // construction: not in a development build, and only with a container.
    bool isICloudAvailable() const { return m_isICloudAvailable; }
    // "Failed to load captures." after a failed reload; empty otherwise.
    QString errorMessage() const { return m_errorMessage; }
    // True when the container's library folder is being followed.
    bool isWatching() const { return m_watcher != nullptr; }
    const CaptureStore::Build &build() const { return m_build; }

    // Re-reads the whole library in the background and replaces the list.
    void reload();
    // Follows the container's library folder when there is one.
    void startWatching();
    // Puts a capture at the front of the list (moving it there if a reload
    // already listed it).
    void addCapture(const CaptureItem &item);
    // Removes every entry with the capture's id at once, then its files in the
    // background.
    void deleteCapture(const CaptureItem &item);

Q_SIGNALS:
    void capturesChanged();
    void errorMessageChanged();
    // A reload's result has been applied (successful or not).
    void reloadFinished();

private:
    enum class Retry { IfIncomplete, Never };
    void startReload(Retry retry);
    void setCaptures(QList<CaptureItem> captures);
    void setErrorMessage(const QString &message);
    void moveAwaitingCaptures();

    CaptureStore::Build m_build;
    QList<CaptureItem> m_captures;
    bool m_isICloudAvailable = false;
    QString m_errorMessage;
    FolderWatcher *m_watcher = nullptr;
    bool m_moving = false;
};
