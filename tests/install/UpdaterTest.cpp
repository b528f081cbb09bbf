// The updater against a feed and downloads served on 127.0.0.1, with the
// updates window on Qt's offscreen platform.
#include "install/Updater.h"
#include "TestSigning.h"
#include "app/PreferenceKeys.h"
#include "install/UpdatesWindow.h"
#include "platform/InMemoryUserDefaults.h"
#include "stats/LocalHttpServer.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>

namespace {

// Polls every 10 ms through QTest::qWait, which keeps the event loop running so the updater's
// network replies, timers and window updates are processed. Returns false once more than timeoutMs
// (10 s by default) has elapsed.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(10);
    }
    return true;
}

// One feed item. The defaults describe version 1.2.0, newer than the 1.0.0 the fixture reports as
// running, with no length, signature, notes or description, so those parts are left out of the
// feed unless set.
struct Release
{
    QString version = QStringLiteral("1.2.0");
    QString build = QStringLiteral("202612010000");
    QString download = QStringLiteral("/Tacklet-1.2.0.AppImage");
    qint64 length = -1;
    QByteArray signature;
    QString notesLink;
    QString description;
};

// Builds a one-item RSS feed whose notes and download links are absolute URLs on the local server.
// The item's plain link element is a fixed page, distinct from the enclosure URL that is
// downloaded.
QByteArray feedWith(const LocalHttpServer &server, const Release &release)
{
    QString item = QStringLiteral("<item><title>Tacklet %1</title>"
                                  "<link>https://tacklet.app/download</link>"
                                  "<sparkle:version>%2</sparkle:version>"
                                  "<sparkle:shortVersionString>%1</sparkle:shortVersionString>")
                       .arg(release.version, release.build);
    if (!release.notesLink.isEmpty())
        item += QStringLiteral("<sparkle:releaseNotesLink>%1</sparkle:releaseNotesLink>")
                    .arg(server.url(release.notesLink).toString());
    if (!release.description.isEmpty())
        item += QStringLiteral("<description><![CDATA[%1]]></description>").arg(release.description);
    item += QStringLiteral("<enclosure url=\"%1\" type=\"application/octet-stream\"")
                .arg(server.url(release.download).toString());
    // A negative length leaves the attribute out, so the updater sees no announced length.
    if (release.length >= 0)
        item += QStringLiteral(" length=\"%1\"").arg(release.length);
    if (!release.signature.isEmpty())
        item += QStringLiteral(" sparkle:edSignature=\"%1\"").arg(QString::fromLatin1(release.signature));
    item += QStringLiteral("/></item>");
    return QStringLiteral("<?xml version=\"1.0\"?><rss version=\"2.0\" "
                          "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
                          "<channel><title>Tacklet</title>%1</channel></rss>")
        .arg(item)
        .toUtf8();
}

class UpdaterTest : public ::testing::Test
{
protected:
    // Writes a known "old release" into the AppImage path so tests can tell afterwards whether it
    // was replaced.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        appImage = folder.filePath(QStringLiteral("Tacklet.AppImage"));
        QFile file(appImage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old release");
        file.close();
        QFile::setPermissions(appImage, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // fromAppImage decides whether appImagePath is set. Without it, the offer only opens a page;
    // with it, the update is downloaded and installed. openUrl and relaunch only record their
    // arguments, so tests assert what would have been opened or relaunched.
    Updater::Configuration configuration(bool fromAppImage = false)
    {
        Updater::Configuration c;
        c.feedUrl = server.url(QStringLiteral("/appcast.xml"));
        c.publicKey = key.publicKeyBase64();
        c.runningShortVersion = QStringLiteral("1.0.0");
        c.runningBuild = QStringLiteral("202610010000");
        c.appImagePath = fromAppImage ? appImage : QString();
        c.downloadPage = QUrl(QStringLiteral("https://tacklet.app"));
        // Five seconds is below waitUntil's ten, so a hanging request ends within a wait.
        c.requestTimeout = std::chrono::milliseconds(5000);
        c.scheduleAutomaticChecks = false;
        c.openUrl = [this](const QUrl &url) {
            opened << url;
            return true;
        };
        c.relaunch = [this](const QString &path) { relaunched << path; };
        return c;
    }

    void serveFeed(const Release &release)
    {
        server.setResponse("/appcast.xml", {200, feedWith(server, release), "application/rss+xml"});
    }

    // Yields empty text when there is no window, no label with that object name, or a label hidden
    // within the window, so a hidden label reads the same as a missing one.
    static QString text(Updater &updater, const char *identifier)
    {
        if (!updater.window())
            return {};
        if (auto *label = updater.window()->findChild<QLabel *>(QLatin1String(identifier)))
            return label->isVisibleTo(updater.window()) ? label->text() : QString();
        return {};
    }

    static bool windowOpen(Updater &updater) { return updater.window() && updater.window()->isVisible(); }

    static QPushButton *button(Updater &updater, const char *identifier)
    {
        return updater.window() ? updater.window()->findChild<QPushButton *>(QLatin1String(identifier)) : nullptr;
    }

    QByteArray appImageContents() const
    {
        QFile file(appImage);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Files in the AppImage's folder besides the AppImage: leftovers of a download.
    QStringList strayFiles() const
    {
        // Hidden files are included so that dot-files left behind by a download are also caught.
        QStringList files = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
        files.removeAll(QStringLiteral("Tacklet.AppImage"));
        return files;
    }

    InMemoryUserDefaults defaults;
    LocalHttpServer server;
    TestSigningKey key;
    QTemporaryDir folder;
    QString appImage;
    QList<QUrl> opened;
    QStringList relaunched;
};

TEST_F(UpdaterTest, UserCheckSaysUpToDateAndRemembersWhen)
{
    Release same;
    same.version = QStringLiteral("1.0.0");
    same.build = QStringLiteral("202610010000");
    serveFeed(same);
    Updater updater(defaults, configuration());
    QSignalSpy dateChanged(&updater, &Updater::lastUpdateCheckDateChanged);
    EXPECT_FALSE(updater.lastUpdateCheckDate().isValid());

    updater.checkForUpdates();
    ASSERT_TRUE(windowOpen(updater));
    // The window shows the checking state as soon as checkForUpdates returns, before any reply
    // arrives.
    EXPECT_EQ(text(updater, "updates.heading"), "Checking for updates…");
    ASSERT_TRUE(waitUntil([&] { return updater.state() == Updater::State::UpToDate; }));

    EXPECT_EQ(text(updater, "updates.heading"), "You're up to date");
    EXPECT_EQ(text(updater, "updates.message"), "Tacklet 1.0.0 is currently the newest version available.");
    // A successful check emits the date signal exactly once.
    EXPECT_EQ(dateChanged.size(), 1);
    const QDateTime checked = updater.lastUpdateCheckDate();
    EXPECT_LE(std::abs(checked.secsTo(QDateTime::currentDateTimeUtc())), 5);
    const QJsonValue stored = defaults.value(QLatin1String(PreferenceKeys::lastUpdateCheckDate));
    ASSERT_TRUE(stored.isDouble());
    // The store holds seconds since the epoch as a double, so the date's milliseconds are divided
    // by 1000 and compared within one second.
    EXPECT_NEAR(stored.toDouble(), checked.toMSecsSinceEpoch() / 1000.0, 1.0);
    // A fresh updater over the same store reads the date back, compared at whole-second precision.
    EXPECT_EQ(Updater(defaults, configuration()).lastUpdateCheckDate().toSecsSinceEpoch(), checked.toSecsSinceEpoch());

    button(updater, "updates.ok")->click();
    EXPECT_FALSE(windowOpen(updater));
    // Dismissing the result returns the updater to Idle.
    EXPECT_EQ(updater.state(), Updater::State::Idle);
}

TEST_F(UpdaterTest, UserCheckOffersTheNewerVersionWithItsNotesAndItsDownloadPage)
{
    Release newer;
    newer.notesLink = QStringLiteral("/notes.html");
    serveFeed(newer);
    server.setResponse("/notes.html", {200, "<h2>What's new</h2><p>Faster pins</p>", "text/html; charset=utf-8"});
    Updater updater(defaults, configuration());

    updater.checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return updater.state() == Updater::State::UpdateAvailable; }));
    EXPECT_EQ(text(updater, "updates.heading"), "A new version of Tacklet is available!");
    EXPECT_EQ(text(updater, "updates.message"),
              "Tacklet 1.2.0 is now available—you have 1.0.0. Would you like to download it?");
    auto *notes = updater.window()->findChild<QTextBrowser *>("updates.notes");
    ASSERT_TRUE(notes);
    // The notes arrive by a separate request after the offer is shown, so their text is waited for
    // on its own.
    ASSERT_TRUE(waitUntil([&] { return notes->toPlainText().contains("Faster pins"); }));

    // Not an AppImage: the offer leads to the release's page, nothing is downloaded.
    QPushButton *download = button(updater, "updates.install");
    ASSERT_TRUE(download);
    EXPECT_EQ(download->text(), "Download");
    download->click();
    // Without an AppImage path, the button opens the item's link element, not the enclosure URL.
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://tacklet.app/download")});
    EXPECT_FALSE(windowOpen(updater));
    // Two requests, the feed and the notes, show that the enclosure was never fetched.
    EXPECT_EQ(server.requests().size(), 2); // the feed and the notes
}

TEST_F(UpdaterTest, AutomaticCheckStaysSilentUnlessItFindsAnUpdate)
{
    Release same;
    same.version = QStringLiteral("1.0.0");
    same.build = QStringLiteral("202610010000");
    serveFeed(same);
    Updater updater(defaults, configuration());

    // A background check that finds nothing opens no window but still records the check date.
    updater.checkInBackground();
    ASSERT_TRUE(waitUntil([&] { return updater.state() == Updater::State::UpToDate; }));
    EXPECT_FALSE(windowOpen(updater));
    EXPECT_TRUE(updater.lastUpdateCheckDate().isValid());

    // Release() is the default 1.2.0 item, so this check finds an update and the window opens.
    serveFeed(Release());
    updater.checkInBackground();
    ASSERT_TRUE(waitUntil([&] { return updater.state() == Updater::State::UpdateAvailable; }));
    EXPECT_TRUE(windowOpen(updater));
}

TEST_F(UpdaterTest, FailedChecksAreShownAndLeaveTheLastCheckDateAlone)
{
    // An HTTP 500 fails the check, and the check date is not recorded.
    server.setResponse("/appcast.xml", {500, "oops", "text/plain"});
    Updater updater(defaults, configuration());
    updater.checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return updater.state() == Updater::State::CheckFailed; }));
    EXPECT_EQ(text(updater, "updates.heading"), "Couldn't check for updates");
    EXPECT_FALSE(text(updater, "updates.message").isEmpty());
    EXPECT_FALSE(updater.lastUpdateCheckDate().isValid());

    // A 200 reply whose body is not a feed also fails, with the message about unreadable update
    // information.
    server.setResponse("/appcast.xml", {200, "<html>maintenance</html>", "text/html"});
    updater.checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return updater.state() == Updater::State::CheckFailed; }));
    EXPECT_EQ(text(updater, "updates.message"), "The update information couldn't be read. Try again later.");

    // Plain HTTP to another host is never read.
    Updater::Configuration insecure = configuration();
    insecure.feedUrl = QUrl(QStringLiteral("http://updates.example.org/appcast.xml"));
    Updater refusing(defaults, insecure);
    refusing.checkForUpdates();
    // Plain HTTP to another host fails synchronously, without any wait. The request count stays at
    // the two made by the earlier checks.
    EXPECT_EQ(refusing.state(), Updater::State::CheckFailed);
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(UpdaterTest, AutomaticChecksSettingIsStoredAndObservable)
{
    Updater updater(defaults, configuration());
    EXPECT_TRUE(updater.automaticallyChecksForUpdates());
    QSignalSpy changed(&updater, &Updater::automaticallyChecksForUpdatesChanged);
    updater.setAutomaticallyChecksForUpdates(false);
    updater.setAutomaticallyChecksForUpdates(false);
    // Setting the same value twice emits the change signal once.
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(defaults.value(QLatin1String(PreferenceKeys::automaticallyChecksForUpdates)), QJsonValue(false));
    EXPECT_FALSE(Updater(defaults, configuration()).automaticallyChecksForUpdates());
    // Bound views read it through the property system.
    EXPECT_EQ(updater.property("automaticallyChecksForUpdates"), QVariant(false));
    // A value written to the store by anyone else is what the updater goes by.
    defaults.setValue(QLatin1String(PreferenceKeys::automaticallyChecksForUpdates), true);
    // The getter reflects a value written directly into the store, not one cached when the updater
    // was built.
    EXPECT_TRUE(updater.automaticallyChecksForUpdates());
}

TEST_F(UpdaterTest, SignedDownloadReplacesTheAppImageAndRelaunchesIt)
{
    // A 19-byte script plus 300000 padding bytes; the feed announces this exact length and the
    // signature made under the trusted key.
    const QByteArray release = QByteArray("#!/bin/sh\necho new\n") + QByteArray(300000, 'n');
    server.setResponse("/Tacklet-1.2.0.AppImage", {200, release, "application/octet-stream"});
    Release newer;
    newer.length = release.size();
    newer.signature = key.sign(release);
    serveFeed(newer);
    Updater updater(defaults, configuration(true));
    QSignalSpy progress(&updater, &Updater::downloadProgress);

    updater.checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return updater.state() == Updater::State::UpdateAvailable; }));
    EXPECT_EQ(text(updater, "updates.message"),
              "Tacklet 1.2.0 is now available—you have 1.0.0. Would you like to install it now?");
    // With an AppImage path, the offer installs in place, and both the message and the button text
    // change accordingly.
    EXPECT_EQ(button(updater, "updates.install")->text(), "Install and Relaunch");
    button(updater, "updates.install")->click();
    // errorText is streamed so a timeout shows why the install did not reach Relaunching.
    ASSERT_TRUE(waitUntil([&] { return updater.state() == Updater::State::Relaunching; }))
        << updater.errorText().toStdString();

    EXPECT_EQ(appImageContents(), release);
    EXPECT_TRUE(QFile::permissions(appImage) & QFileDevice::ExeOwner);
    EXPECT_EQ(strayFiles(), QStringList());
    EXPECT_EQ(relaunched, QStringList{appImage});
    ASSERT_FALSE(progress.isEmpty());
    // The last progress emission carries received and total bytes, both equal to the full
    // 100300-less-nothing release size of 300019 bytes.
    EXPECT_EQ(progress.last().at(0).toLongLong(), release.size());
    EXPECT_EQ(progress.last().at(1).toLongLong(), release.size());
}

TEST_F(UpdaterTest, DownloadsThatFailVerificationAreDeletedAndNeverRun)
{
    const QByteArray release = QByteArray("#!/bin/sh\necho new\n") + QByteArray(100000, 'n');
    QByteArray tampered = release;
    // The release is 100019 bytes; byte 5000 lies in the padding and is changed from 'n' to 'X',
    // keeping the length so only the signature check can catch it.
    tampered[5000] = 'X';
    struct Case
    {
        const char *what;
        QByteArray served;
        qint64 announcedLength;
        QByteArray signature;
    };
    // Shorter and longer downloads carry a valid signature of the true release, so the length
    // mismatch alone must reject them; "unsigned" announces no signature at all.
    const Case cases[] = {
        {"tampered", tampered, release.size(), key.sign(release)},
        {"signed by another key", release, release.size(), TestSigningKey().sign(release)},
        {"shorter than announced", release.left(release.size() - 10), release.size(), key.sign(release)},
        {"longer than announced", release + "extra", release.size(), key.sign(release)},
        {"unsigned", release, release.size(), QByteArray()},
    };
    for (const Case &c : cases) {
        server.setResponse("/Tacklet-1.2.0.AppImage", {200, c.served, "application/octet-stream"});
        Release newer;
        newer.length = c.announcedLength;
        newer.signature = c.signature;
        serveFeed(newer);
        // A new updater per case. The server, the store and the AppImage file persist across
        // iterations, and every case must leave the AppImage as "old release" for the next.
        Updater updater(defaults, configuration(true));
        updater.checkForUpdates();
        ASSERT_TRUE(waitUntil([&] { return updater.state() == Updater::State::UpdateAvailable; })) << c.what;
        // installUpdate is called directly instead of clicking the install button.
        updater.installUpdate();
        ASSERT_TRUE(waitUntil([&] { return updater.state() == Updater::State::InstallFailed; })) << c.what;

        EXPECT_EQ(text(updater, "updates.heading"), "The update couldn't be installed") << c.what;
        EXPECT_FALSE(text(updater, "updates.message").isEmpty()) << c.what;
        EXPECT_EQ(appImageContents(), "old release") << c.what;
        // A rejected download is deleted, leaving only the untouched AppImage.
        EXPECT_EQ(strayFiles(), QStringList()) << c.what;
        EXPECT_TRUE(relaunched.isEmpty()) << c.what;
    }
}

} // namespace
