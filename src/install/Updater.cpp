/*
 * Runs the update cycle as a state machine. A check fetches the appcast feed, picks the newest
 * update and may load its release notes. An install downloads the AppImage next to the running
 * one, verifies its length and signature on a worker thread, replaces the AppImage and relaunches.
 * setState is the single place the state changes and stateChanged is emitted. Finished handlers
 * drop any reply that no longer equals m_reply or arrives after the state has moved on, which is
 * how cancel and dismiss take effect; a single-shot timer schedules automatic checks from the
 * stored last-check date.
 */
#include "Updater.h"

#include "app/AppEnvironment.h"
#include "app/PreferenceKeys.h"
#include "install/AppImageInstall.h"
#include "install/UpdateSignature.h"
#include "install/UpdatesWindow.h"
#include "platform/MainThread.h"
#include "platform/NetworkPolicy.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QtConcurrent>
#include <cstdio>

using namespace std::chrono;

namespace {

// The timer never sleeps longer than this, so a check that fell due while the
// computer was suspended runs soon after it wakes.
constexpr milliseconds longestTimerSleep = hours(1);

QString keyName(const char *key)
{
    return QLatin1String(key);
}

// Unreadable and Valid share the generic text. The install path calls this only for checks that
// failed, so Valid does not arrive here from it.
QString installFailureText(AppImageInstall::Check check)
{
    switch (check) {
    case AppImageInstall::Check::WrongLength:
        return Updater::tr("The download doesn't have the size the release announces. It was deleted and nothing was "
                           "installed.");
    case AppImageInstall::Check::Unsigned:
    case AppImageInstall::Check::BadSignature:
        return Updater::tr("The download doesn't carry a valid signature from the makers of Tacklet. It was deleted "
                           "and nothing was installed.");
    case AppImageInstall::Check::NoTrustedKey:
        return Updater::tr("This copy of Tacklet can't check the signature of updates. Download the new version from "
                           "the web site instead.");
    case AppImageInstall::Check::Unreadable:
    case AppImageInstall::Check::Valid:
        break;
    }
    return Updater::tr("The download couldn't be read. It was deleted and nothing was installed.");
}

QString checkName(AppImageInstall::Check check)
{
    switch (check) {
    case AppImageInstall::Check::Valid:
        return QStringLiteral("valid");
    case AppImageInstall::Check::WrongLength:
        return QStringLiteral("wrong length");
    case AppImageInstall::Check::Unsigned:
        return QStringLiteral("no signature");
    case AppImageInstall::Check::BadSignature:
        return QStringLiteral("signature mismatch");
    case AppImageInstall::Check::NoTrustedKey:
        return QStringLiteral("no trusted key");
    case AppImageInstall::Check::Unreadable:
        return QStringLiteral("unreadable");
    }
    return {};
}

// Carries the worker thread's outcome back to the main thread. It reads Unreadable until
// checkDownload has run.
struct InstallResult
{
    AppImageInstall::Check check = AppImageInstall::Check::Unreadable;
    QString replaceError;
};

} // namespace

Updater::Configuration Updater::standardConfiguration()
{
    Configuration configuration;
    configuration.feedUrl = AppEnvironment::updateFeedUrl();
    configuration.publicKey = AppEnvironment::updatePublicKey();
    configuration.runningShortVersion = AppEnvironment::shortVersion();
    configuration.runningBuild = AppEnvironment::buildNumber();
    // The path stays empty unless replaceableAppImage accepts $APPIMAGE, and an empty path turns
    // installing in place off.
    configuration.appImagePath =
        AppImageInstall::replaceableAppImage(qEnvironmentVariable("APPIMAGE")).value_or(QString());
    configuration.downloadPage = AppEnvironment::siteUrl();
    // Under tests no timer is armed, so no check starts by itself.
    configuration.scheduleAutomaticChecks = !AppEnvironment::isRunningTests();
    return configuration;
}

Updater::Updater(UserDefaults &defaults, QObject *parent) : Updater(defaults, standardConfiguration(), parent)
{}

Updater::Updater(UserDefaults &defaults, Configuration configuration, QObject *parent)
    : QObject(parent), m_defaults(defaults), m_configuration(std::move(configuration))
{
    TACKLET_ASSERT_MAIN_THREAD();
    // Hooks left unset get the desktop defaults, so a caller can pass its own openUrl and
    // relaunch.
    if (!m_configuration.openUrl)
        m_configuration.openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    if (!m_configuration.relaunch) {
        m_configuration.relaunch = [this](const QString &appImagePath) {
            if (!AppImageInstall::relaunchAfterExit(appImagePath, QCoreApplication::applicationPid()))
                report(QStringLiteral("could not start the new version; start it again by hand"));
            // The quit happens even when the relaunch could not start. The zero-delay timer runs
            // it after the current handler has returned.
            QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        };
    }
    // The date is stored as seconds since the epoch in a double. Anything else, or zero, leaves
    // m_lastCheck invalid, which makes the first check due at once.
    const QJsonValue stored = defaults.value(keyName(PreferenceKeys::lastUpdateCheckDate));
    if (stored.isDouble() && stored.toDouble() > 0)
        m_lastCheck = QDateTime::fromMSecsSinceEpoch(qint64(stored.toDouble() * 1000), Qt::UTC);

    m_automaticCheck.setSingleShot(true);
    connect(&m_automaticCheck, &QTimer::timeout, this, &Updater::automaticCheckTimerFired);
    // The first check waits at least startupDelay, even when it is overdue. With a 24-hour
    // interval and a last check 20 hours ago, it waits 4 hours, or startupDelay if that is longer.
    if (automaticallyChecksForUpdates() && m_configuration.scheduleAutomaticChecks)
        scheduleAutomaticCheck(std::max(timeUntilAutomaticCheck(QDateTime::currentDateTimeUtc(), m_lastCheck),
                                        duration_cast<milliseconds>(m_configuration.startupDelay)));
}

Updater::~Updater()
{
    // Each reply is disconnected before abort(), because abort emits finished and would otherwise
    // call back into an Updater being destroyed.
    for (QNetworkReply *reply : {m_reply.data(), m_notesReply.data()}) {
        if (reply) {
            reply->disconnect(this);
            reply->abort();
        }
    }
    // The file is closed before it is removed. While Installing, removeDownloadFile leaves the
    // path alone because the worker may still be using it.
    m_downloadFile.reset();
    removeDownloadFile();
    delete m_window;
}

bool Updater::automaticallyChecksForUpdates() const
{
    // The preference defaults to true when nothing valid is stored.
    return m_defaults.strictBool(keyName(PreferenceKeys::automaticallyChecksForUpdates), true);
}

void Updater::setAutomaticallyChecksForUpdates(bool enabled)
{
    TACKLET_ASSERT_MAIN_THREAD();
    // The value is written even when it is unchanged, but the timer and the signal only react to a
    // real change.
    const bool changed = enabled != automaticallyChecksForUpdates();
    m_defaults.setValue(keyName(PreferenceKeys::automaticallyChecksForUpdates), enabled);
    if (!changed)
        return;
    if (!enabled)
        m_automaticCheck.stop();
    else if (m_configuration.scheduleAutomaticChecks)
        scheduleAutomaticCheck(std::max(timeUntilAutomaticCheck(QDateTime::currentDateTimeUtc(), m_lastCheck),
                                        duration_cast<milliseconds>(m_configuration.startupDelay)));
    Q_EMIT automaticallyChecksForUpdatesChanged(enabled);
}

milliseconds Updater::timeUntilAutomaticCheck(const QDateTime &now, const QDateTime &lastCheck)
{
    if (!lastCheck.isValid())
        return milliseconds(0);
    // A last check in the future counts as no time elapsed, so the wait never exceeds the
    // interval. With a 24-hour interval and a last check 30 hours ago, the result is 0.
    const qint64 elapsed = std::max<qint64>(0, lastCheck.msecsTo(now));
    const qint64 interval = duration_cast<milliseconds>(checkInterval).count();
    return milliseconds(std::max<qint64>(0, interval - elapsed));
}

void Updater::checkForUpdates()
{
    TACKLET_ASSERT_MAIN_THREAD();
    startCheck(Origin::User);
}

void Updater::checkInBackground()
{
    TACKLET_ASSERT_MAIN_THREAD();
    startCheck(Origin::Automatic);
}

bool Updater::isBusy() const
{
    return m_state == State::Checking || m_state == State::Downloading || m_state == State::Installing ||
           m_state == State::Relaunching;
}

bool Updater::installsInPlace() const
{
    // Installing in place needs both a replaceable AppImage and a built-in key that decodes to 32
    // bytes. Otherwise installUpdate opens the download page.
    return !m_configuration.appImagePath.isEmpty() && UpdateSignature::isPublicKey(m_configuration.publicKey);
}

void Updater::startCheck(Origin origin)
{
    if (isBusy() || (origin == Origin::Automatic && m_window && m_window->isVisible())) {
        // A check or an install is already under way, or the user is looking
        // at an earlier result: show that instead of starting over.
        if (origin == Origin::User)
            showWindow();
        return;
    }
    // Earlier results are cleared before the new request, so the window does not show an old
    // update while Checking.
    m_update.reset();
    m_releaseNotes.clear();
    m_errorText.clear();
    if (origin == Origin::User)
        showWindow();
    if (!NetworkPolicy::isAllowed(m_configuration.feedUrl)) {
        report(QStringLiteral("the feed address is not https: ") + m_configuration.feedUrl.toDisplayString());
        m_errorText = tr("The update feed's address isn't secure, so Tacklet doesn't read it.");
        setState(State::CheckFailed);
        // An address that is not allowed is still treated as a failed check, so automatic checks
        // keep retrying at the failure delay.
        scheduleNextAutomaticCheck(true);
        return;
    }
    setState(State::Checking);
    QNetworkReply *reply = get(m_configuration.feedUrl);
    m_reply = reply;
    // The size guard uses the reply as its context, so it lives only as long as the reply.
    // Aborting makes finished report an error, which is handled like an unreachable server.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > maximumFeedBytes)
            reply->abort();
    });
    // origin is captured so that an automatic check opens the window only when an update is found.
    connect(reply, &QNetworkReply::finished, this, [this, reply, origin] { finishCheck(reply, origin); });
}

void Updater::finishCheck(QNetworkReply *reply, Origin origin)
{
    // The reply is scheduled for deletion first, so every return path below frees it.
    reply->deleteLater();
    if (m_state != State::Checking || reply != m_reply)
        return; // cancelled
    m_reply.clear();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    std::optional<Appcast::Feed> feed;
    if (reply->error() == QNetworkReply::NoError && status == 200)
        feed = Appcast::parse(reply->readAll());
    if (!feed) {
        // This separates an unreachable server or a bad status from a 200 response that
        // Appcast::parse rejected.
        if (reply->error() != QNetworkReply::NoError || status != 200) {
            report(QStringLiteral("check failed: ") + (reply->error() != QNetworkReply::NoError
                                                           ? reply->errorString()
                                                           : QStringLiteral("HTTP %1").arg(status)));
            m_errorText = tr("Tacklet couldn't reach the update server. Check the internet connection and try again.");
        } else {
            report(QStringLiteral("check failed: the feed is not an appcast"));
            m_errorText = tr("The update information couldn't be read. Try again later.");
        }
        setState(State::CheckFailed);
        scheduleNextAutomaticCheck(true);
        return;
    }

    // Only a feed that parsed moves the last-check date, so failures retry without pushing back
    // the next regular check.
    setLastCheck(QDateTime::currentDateTimeUtc());
    scheduleNextAutomaticCheck(false);
    m_update = Appcast::newestUpdate(*feed, m_configuration.runningShortVersion, m_configuration.runningBuild);
    if (!m_update) {
        report(QStringLiteral("up to date (%1)").arg(m_configuration.runningShortVersion));
        setState(State::UpToDate);
        return;
    }
    report(QStringLiteral("%1 (%2) is available").arg(m_update->shortVersion, m_update->version));
    m_releaseNotes = m_update->description;
    // The item's own description is used when it has one. Otherwise the notes link is fetched in
    // the background while the state already shows UpdateAvailable.
    if (m_releaseNotes.isEmpty() && !m_update->releaseNotesLink.isEmpty())
        loadReleaseNotes();
    setState(State::UpdateAvailable);
    if (origin == Origin::Automatic)
        showWindow();
}

void Updater::loadReleaseNotes()
{
    const QUrl link = m_update->releaseNotesLink;
    if (!NetworkPolicy::isAllowed(link))
        return;
    QNetworkReply *reply = get(link);
    m_notesReply = reply;
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > maximumNotesBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        // A reply that is no longer the current notes request, or that arrives after a new check
        // cleared m_update, is dropped.
        if (reply != m_notesReply || !m_update)
            return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status != 200) {
            m_releaseNotes = tr("The release notes couldn't be loaded.");
        } else {
            const QString text = QString::fromUtf8(reply->readAll());
            const bool html = reply->header(QNetworkRequest::ContentTypeHeader)
                                  .toString()
                                  .contains(QLatin1String("html"), Qt::CaseInsensitive);
            // A Content-Type containing "html" is shown as it is. Anything else is escaped and
            // wrapped in <pre> so that plain text keeps its line breaks.
            m_releaseNotes = html ? text : QStringLiteral("<pre>%1</pre>").arg(text.toHtmlEscaped());
        }
        Q_EMIT releaseNotesChanged();
    });
}

void Updater::installUpdate()
{
    TACKLET_ASSERT_MAIN_THREAD();
    if (m_state != State::UpdateAvailable || !m_update)
        return;
    if (!installsInPlace()) {
        openDownloadPage();
        return;
    }
    // An unsigned update fails before a single byte is downloaded.
    if (m_update->edSignature.isEmpty()) {
        report(QStringLiteral("%1 is not signed; nothing was downloaded").arg(m_update->shortVersion));
        failInstall(installFailureText(AppImageInstall::Check::Unsigned));
        return;
    }
    if (!NetworkPolicy::isAllowed(m_update->downloadUrl)) {
        report(QStringLiteral("the download address is not https: ") + m_update->downloadUrl.toDisplayString());
        failInstall(tr("The update's download address isn't secure, so Tacklet doesn't fetch it."));
        return;
    }
    m_downloadPath = AppImageInstall::createDownloadFile(m_configuration.appImagePath);
    m_downloadFile = std::make_unique<QFile>(m_downloadPath);
    // An empty path from createDownloadFile and a failed open both end here, and
    // removeDownloadFile clears whatever was created.
    if (m_downloadPath.isEmpty() || !m_downloadFile->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        report(QStringLiteral("cannot write next to ") + m_configuration.appImagePath);
        removeDownloadFile();
        failInstall(tr("Tacklet can't write to the folder it runs from. Download the new version from the web site "
                       "instead."));
        return;
    }
    m_bytesReceived = 0;
    m_bytesExpected = m_update->length;
    m_downloadTooLong = false;
    setState(State::Downloading);

    QNetworkReply *reply = get(m_update->downloadUrl);
    m_reply = reply;
    // The announced length caps the download; a negative length means none was announced, and
    // maximumDownloadBytes applies instead. With 1000 bytes announced, a chunk that would take the
    // file to 1001 bytes aborts the transfer.
    const qint64 limit = m_update->length >= 0 ? m_update->length : maximumDownloadBytes;
    connect(reply, &QNetworkReply::readyRead, this, [this, reply, limit] {
        if (reply != m_reply || !m_downloadFile)
            return;
        const QByteArray chunk = reply->readAll();
        if (m_downloadFile->pos() + chunk.size() > limit) {
            m_downloadTooLong = true;
            reply->abort();
            return;
        }
        // A short write also aborts. finishDownload checks the file before the network error, so
        // it reports the write failure rather than the aborted transfer.
        if (m_downloadFile->write(chunk) != chunk.size())
            reply->abort();
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64 total) {
        if (reply != m_reply)
            return;
        m_bytesReceived = received;
        // When the feed gave no length, the server's total is used only for progress; the cap
        // stays maximumDownloadBytes.
        if (m_bytesExpected < 0 && total > 0)
            m_bytesExpected = total;
        Q_EMIT downloadProgress(m_bytesReceived, m_bytesExpected);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finishDownload(reply); });
}

void Updater::finishDownload(QNetworkReply *reply)
{
    reply->deleteLater();
    if (m_state != State::Downloading || reply != m_reply)
        return; // cancelled
    m_reply.clear();
    // The flush result decides whether all bytes reached the disk, so it is taken before the file
    // is closed.
    const bool written = m_downloadFile && m_downloadFile->error() == QFileDevice::NoError && m_downloadFile->flush();
    if (m_downloadFile)
        m_downloadFile->close();
    m_downloadFile.reset();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Both an over-long download and a failed write abort the reply, so they are checked before
    // the network error that the abort causes.
    if (m_downloadTooLong) {
        report(QStringLiteral("the download is longer than announced; it was deleted"));
        removeDownloadFile();
        failInstall(installFailureText(AppImageInstall::Check::WrongLength));
        return;
    }
    if (!written) {
        report(QStringLiteral("writing the download failed"));
        removeDownloadFile();
        failInstall(tr("The update couldn't be saved next to Tacklet. Is the disk full?"));
        return;
    }
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        report(QStringLiteral("download failed: ") + (reply->error() != QNetworkReply::NoError
                                                          ? reply->errorString()
                                                          : QStringLiteral("HTTP %1").arg(status)));
        removeDownloadFile();
        failInstall(tr("The update couldn't be downloaded. Check the internet connection and try again."));
        return;
    }

    // From here cancel and dismiss refuse to act, and removeDownloadFile leaves the file alone
    // while the worker uses it.
    setState(State::Installing);
    // The worker gets copies of everything it needs, so it reads no member of Updater from the
    // pool thread.
    const QString path = m_downloadPath;
    const QString target = m_configuration.appImagePath;
    const qint64 length = m_update->length;
    const QByteArray signature = m_update->edSignature;
    const QByteArray key = m_configuration.publicKey;
    // With this as context, the continuation runs on the Updater's thread and is dropped if the
    // Updater is destroyed first.
    QtConcurrent::run([path, target, length, signature, key] {
        InstallResult result;
        result.check = AppImageInstall::checkDownload(path, length, signature, key);
        if (result.check == AppImageInstall::Check::Valid)
            result.replaceError = AppImageInstall::replace(path, target);
        // Whatever did not become the new AppImage is never kept, let alone run.
        if (result.check != AppImageInstall::Check::Valid || !result.replaceError.isEmpty())
            QFile::remove(path);
        return result;
    }).then(this, [this](InstallResult result) {
        // By now the worker has either replaced the AppImage with the file or deleted it, so only
        // the path is forgotten.
        m_downloadPath.clear();
        if (result.check != AppImageInstall::Check::Valid) {
            report(
                QStringLiteral("the download failed verification (%1); it was deleted").arg(checkName(result.check)));
            failInstall(installFailureText(result.check));
            return;
        }
        if (!result.replaceError.isEmpty()) {
            report(QStringLiteral("replacing the AppImage failed: ") + result.replaceError);
            failInstall(tr("The update couldn't replace the AppImage. Nothing was changed."));
            return;
        }
        report(QStringLiteral("installed %1, relaunching").arg(m_update->shortVersion));
        setState(State::Relaunching);
        // The default hook starts the new AppImage once this process ends, then quits.
        m_configuration.relaunch(m_configuration.appImagePath);
    });
}

void Updater::failInstall(const QString &reason)
{
    m_errorText = reason;
    // The window opens even for an install that started from an automatic check, so the user sees
    // the reason.
    setState(State::InstallFailed);
    showWindow();
}

void Updater::openDownloadPage()
{
    TACKLET_ASSERT_MAIN_THREAD();
    // The update's own link is preferred, with the configured page as fallback. Neither is opened
    // unless NetworkPolicy allows it, and the window is dismissed either way.
    QUrl page = m_update ? m_update->link : QUrl();
    if (!NetworkPolicy::isAllowed(page))
        page = m_configuration.downloadPage;
    if (NetworkPolicy::isAllowed(page))
        m_configuration.openUrl(page);
    dismiss();
}

void Updater::cancel()
{
    TACKLET_ASSERT_MAIN_THREAD();
    // Once verification or the relaunch has started, there is nothing left to undo.
    if (m_state == State::Installing || m_state == State::Relaunching)
        return;
    if (m_reply) {
        // m_reply is cleared before abort, so the finished handler, which abort may trigger, sees
        // a different reply and does nothing.
        QNetworkReply *reply = m_reply;
        m_reply.clear();
        reply->abort();
    }
    if (m_downloadFile) {
        m_downloadFile->close();
        m_downloadFile.reset();
    }
    removeDownloadFile();
    setState(State::Idle);
    if (m_window)
        m_window->close();
}

void Updater::dismiss()
{
    TACKLET_ASSERT_MAIN_THREAD();
    if (m_state == State::Installing || m_state == State::Relaunching)
        return;
    // A request still in flight is cancelled, which also removes any partial download.
    if (m_state == State::Checking || m_state == State::Downloading) {
        cancel();
        return;
    }
    setState(State::Idle);
    if (m_window)
        m_window->close();
}

UpdatesWindow *Updater::window() const
{
    return m_window.data();
}

void Updater::setState(State state)
{
    // Setting the same state again emits nothing.
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

void Updater::showWindow()
{
    // The window is created on first use and reused after that.
    if (!m_window)
        m_window = new UpdatesWindow(*this);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void Updater::automaticCheckTimerFired()
{
    // A timer still pending after automatic checks were switched off does nothing.
    if (!automaticallyChecksForUpdates())
        return;
    const milliseconds remaining = timeUntilAutomaticCheck(QDateTime::currentDateTimeUtc(), m_lastCheck);
    // Sleeps are capped at an hour, so the timer can fire before the check is due. It then sleeps
    // again for the remainder.
    if (remaining.count() > 0) {
        scheduleAutomaticCheck(remaining);
        return;
    }
    checkInBackground();
    // When no request was started, for example because the window is open, the timer is re-armed
    // as after a failure. A running check re-arms it from its own finished handler.
    if (!isBusy())
        scheduleNextAutomaticCheck(true);
}

void Updater::scheduleAutomaticCheck(milliseconds delay)
{
    m_automaticCheck.start(std::min(delay, longestTimerSleep));
}

void Updater::scheduleNextAutomaticCheck(bool lastAttemptFailed)
{
    if (!automaticallyChecksForUpdates() || !m_configuration.scheduleAutomaticChecks)
        return;
    const milliseconds remaining = timeUntilAutomaticCheck(QDateTime::currentDateTimeUtc(), m_lastCheck);
    // After a failure the wait is at least retryAfterFailure. After a success it is the rest of
    // the interval, counted from the last-check date just stored.
    scheduleAutomaticCheck(lastAttemptFailed ? std::max(remaining, duration_cast<milliseconds>(retryAfterFailure))
                                             : remaining);
}

void Updater::setLastCheck(const QDateTime &date)
{
    m_lastCheck = date;
    // The date is stored as seconds in a double, the same form the constructor reads back.
    m_defaults.setValue(keyName(PreferenceKeys::lastUpdateCheckDate), date.toMSecsSinceEpoch() / 1000.0);
    Q_EMIT lastUpdateCheckDateChanged(date);
}

void Updater::report(const QString &line) const
{
    // A developer's line on standard output, like the other services' lines.
    std::printf("Updates: %s\n", qPrintable(line));
    std::fflush(stdout);
}

QNetworkReply *Updater::get(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(int(m_configuration.requestTimeout.count()));
    // Each redirect is held until it is approved. guardRedirects is attached as soon as the
    // request starts.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("Tacklet/%1").arg(m_configuration.runningShortVersion));
    QNetworkReply *reply = m_network.get(request);
    NetworkPolicy::guardRedirects(reply);
    return reply;
}

void Updater::removeDownloadFile()
{
    // While Installing, the worker owns the file, so it is neither deleted nor forgotten here.
    if (!m_downloadPath.isEmpty() && m_state != State::Installing)
        QFile::remove(m_downloadPath);
    if (m_state != State::Installing)
        m_downloadPath.clear();
}
