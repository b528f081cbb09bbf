#pragma once

#include "install/Appcast.h"

#include <QByteArray>
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QFile;
class QNetworkReply;
class UpdatesWindow;
class UserDefaults;

// Checks the update feed for newer releases, once a day while automatic checks
// are on and whenever the user asks. A user's check shows its result in the
// updates window; an automatic one shows the window only when it finds an
// update. An AppImage installation is updated in place from a download whose
// Ed25519 signature matches the built-in key; any other installation is sent
// to the release's download page.
class Updater : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool automaticallyChecksForUpdates READ automaticallyChecksForUpdates WRITE
                   setAutomaticallyChecksForUpdates NOTIFY automaticallyChecksForUpdatesChanged)
    // Invalid until the first successful check.
    Q_PROPERTY(QDateTime lastUpdateCheckDate READ lastUpdateCheckDate NOTIFY lastUpdateCheckDateChanged)
    Q_PROPERTY(State state READ state NOTIFY stateChanged)

public:
    enum class State {
        Idle,
        Checking,
        UpToDate,
        CheckFailed,
        UpdateAvailable,
        Downloading,
        Installing,
        InstallFailed,
        Relaunching,
    };
    Q_ENUM(State)

    // Everything the updater takes from the installation and the process, so
    // tests can run it against their own feed, key and AppImage.
    struct Configuration
    {
        QUrl feedUrl;
        QByteArray publicKey;
        QString runningShortVersion;
        QString runningBuild;
        // The AppImage to replace; empty when the program does not run from one.
        QString appImagePath;
        // Opened for an update when the release names no page of its own.
        QUrl downloadPage;
        std::chrono::milliseconds requestTimeout{30000};
        std::chrono::milliseconds startupDelay{std::chrono::minutes(2)};
        // Off inside test processes that only build the model.
        bool scheduleAutomaticChecks = true;
        // Opens a web page; the desktop's browser unless a test replaces it.
        std::function<bool(const QUrl &)> openUrl;
        // Starts the new AppImage once this process has ended, and ends it;
        // tests record the call instead.
        std::function<void(const QString &appImagePath)> relaunch;
    };

    static constexpr std::chrono::hours checkInterval{24};
    static constexpr std::chrono::hours retryAfterFailure{1};
    static constexpr qint64 maximumFeedBytes = 2 * 1024 * 1024;
    static constexpr qint64 maximumNotesBytes = 512 * 1024;
    static constexpr qint64 maximumDownloadBytes = qint64(2) * 1024 * 1024 * 1024;

    // The running installation's values.
    static Configuration standardConfiguration();

    explicit Updater(UserDefaults &defaults, QObject *parent = nullptr);
    Updater(UserDefaults &defaults, Configuration configuration, QObject *parent = nullptr);
    ~Updater() override;

    // Read from the store each time, so it is current whoever wrote it.
    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool enabled);
    QDateTime lastUpdateCheckDate() const { return m_lastCheck; }
    State state() const { return m_state; }

    // A check the user asked for: opens the updates window, which shows the
    // progress and the result. Returns at once.
    void checkForUpdates();
    // A check without a window unless an update turns up.
    void checkInBackground();

    // The release on offer while the state is UpdateAvailable and after.
    const std::optional<Appcast::Item> &availableUpdate() const { return m_update; }
    // Release notes for the window (HTML or plain text); empty while loading.
    QString releaseNotes() const { return m_releaseNotes; }
    // What went wrong, for CheckFailed and InstallFailed.
    QString errorText() const { return m_errorText; }
    qint64 bytesReceived() const { return m_bytesReceived; }
    // -1 while the size is unknown.
    qint64 bytesExpected() const { return m_bytesExpected; }
    QString runningShortVersion() const { return m_configuration.runningShortVersion; }
    // True when an update is installed in place rather than fetched by hand.
    bool installsInPlace() const;

    // The window's actions.
    void installUpdate();
    void openDownloadPage();
    // Stops a check or a download; the window then closes.
    void cancel();
    // The window was closed: an update on offer stays for the next check.
    void dismiss();

    // The updates window while it is open.
    UpdatesWindow *window() const;

    // How long until the next automatic check is due, given the last
    // successful one (invalid: never, so due now). A last check in the future
    // (the clock was set back) counts as made now.
    static std::chrono::milliseconds timeUntilAutomaticCheck(const QDateTime &now, const QDateTime &lastCheck);

Q_SIGNALS:
    void automaticallyChecksForUpdatesChanged(bool enabled);
    void lastUpdateCheckDateChanged(const QDateTime &date);
    void stateChanged(Updater::State state);
    void releaseNotesChanged();
    void downloadProgress(qint64 received, qint64 expected);

private:
    enum class Origin { User, Automatic };

    void startCheck(Origin origin);
    void finishCheck(QNetworkReply *reply, Origin origin);
    void loadReleaseNotes();
    void finishDownload(QNetworkReply *reply);
    void failInstall(const QString &reason);
    void setState(State state);
    void showWindow();
    void automaticCheckTimerFired();
    void scheduleAutomaticCheck(std::chrono::milliseconds delay);
    void scheduleNextAutomaticCheck(bool lastAttemptFailed);
    bool isBusy() const;
    void setLastCheck(const QDateTime &date);
    void report(const QString &line) const;
    QNetworkReply *get(const QUrl &url);
    void removeDownloadFile();

    UserDefaults &m_defaults;
    Configuration m_configuration;
    QNetworkAccessManager m_network;
    QDateTime m_lastCheck;
    State m_state = State::Idle;
    std::optional<Appcast::Item> m_update;
    QString m_releaseNotes;
    QString m_errorText;
    qint64 m_bytesReceived = 0;
    qint64 m_bytesExpected = -1;
    QPointer<QNetworkReply> m_reply;
    QPointer<QNetworkReply> m_notesReply;
    QString m_downloadPath;
    std::unique_ptr<QFile> m_downloadFile;
    bool m_downloadTooLong = false;
    QTimer m_automaticCheck;
    QPointer<UpdatesWindow> m_window;
};
