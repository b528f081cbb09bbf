// Updates through the tray's "Check for Updates…" row, with the real program
// on a private X server: the feed and the downloads come from a server on
// 127.0.0.1, and the program runs as if from an AppImage in a temporary folder.
#include "install/TestSigning.h"
#include "stats/LocalHttpServer.h"
#include "support/TackletProcess.h"
#include "support/XSession.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Builds a one-item appcast RSS feed offering 9.0.0, whose enclosure points at this server's
// download path; the announced length and signature are passed in apart from the body served, so a
// test can announce one body and serve another.
QByteArray feedOffering(const LocalHttpServer &server, qint64 length, const QByteArray &signature)
{
    return QStringLiteral("<?xml version=\"1.0\"?><rss version=\"2.0\" "
                          "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel>"
                          "<item><title>Tacklet 9.0.0</title>"
                          "<sparkle:version>209901010000</sparkle:version>"
                          "<sparkle:shortVersionString>9.0.0</sparkle:shortVersionString>"
                          "<description><![CDATA[<p>Brand new</p>]]></description>"
                          "<enclosure url=\"%1\" length=\"%2\" sparkle:edSignature=\"%3\" "
                          "type=\"application/octet-stream\"/></item></channel></rss>")
        .arg(server.url(QStringLiteral("/Tacklet-9.0.0.AppImage")).toString())
        .arg(length)
        .arg(QString::fromLatin1(signature))
        .toUtf8();
}

// Each test runs the program against a feed on the local server, with APPIMAGE naming a small
// shell script in a temporary folder; the environment is set in SetUp, so it must run before the
// process starts.
class UpdatesEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(session.start(&error)) << error.toStdString();
        ASSERT_TRUE(folder.isValid());
        // The temporary folder has to be valid before the AppImage path can be taken from it.
        appImage = folder.filePath(QStringLiteral("Tacklet.AppImage"));
        QFile standIn(appImage);
        // Writes the old release script and makes it owner-executable, so a later comparison with
        // oldRelease shows whether the program replaced the file.
        ASSERT_TRUE(standIn.open(QIODevice::WriteOnly));
        standIn.write(oldRelease);
        standIn.close();
        QFile::setPermissions(appImage, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        // The feed URL, public key, AppImage path and marker path reach the program only through
        // its environment; the served scripts write to the marker path, so the marker's presence
        // tells whether a downloaded copy ran.
        app.setEnvironmentValue(QStringLiteral("TACKLET_UPDATE_FEED_URL"), server.url("/appcast.xml").toString());
        app.setEnvironmentValue(QStringLiteral("TACKLET_UPDATE_PUBLIC_KEY"),
                                QString::fromLatin1(key.publicKeyBase64()));
        app.setEnvironmentValue(QStringLiteral("APPIMAGE"), appImage);
        app.setEnvironmentValue(QStringLiteral("TACKLET_TEST_MARKER"), folder.filePath(QStringLiteral("marker")));
    }

    // The feed is built from announcedLength and signature, while download is the body actually
    // served at the enclosure's path.
    void serve(const QByteArray &download, qint64 announcedLength, const QByteArray &signature)
    {
        server.setResponse("/appcast.xml",
                           {200, feedOffering(server, announcedLength, signature), "application/rss+xml"});
        server.setResponse("/Tacklet-9.0.0.AppImage", {200, download, "application/octet-stream"});
    }

    // The updates window's X id once it is mapped.
    QString updatesWindow() const
    {
        // The anchored name matches only a visible window titled exactly "Tacklet Update"; the
        // first id is returned, or an empty string when none is found.
        const XSession::Result found = session.xdotool({"search", "--onlyvisible", "--name", "^Tacklet Update$"});
        return QString::fromLatin1(found.out).split(u'\n', Qt::SkipEmptyParts).value(0);
    }

    // Tray icon, then "Check for Updates…", the third row from the bottom.
    void chooseCheckForUpdates()
    {
        QString icon;
        ASSERT_TRUE(XSession::waitFor(
            [&] {
                // Among the visible tacklet windows, the first whose size is at most 48 by 48
                // counts as the tray icon; for example, "Geometry: 22x22" gives 22 and 22 and
                // passes.
                const XSession::Result found = session.xdotool({"search", "--onlyvisible", "--class", "tacklet"});
                for (const QString &id : QString::fromLatin1(found.out).split(u'\n', Qt::SkipEmptyParts)) {
                    const XSession::Result geometry = session.xdotool({"getwindowgeometry", id});
                    if (geometry.out.contains("Geometry: ") && geometry.out.contains("Position: ")) {
                        const QString text = QString::fromLatin1(geometry.out);
                        const QString size = text.section(QStringLiteral("Geometry: "), 1).section(u'\n', 0, 0);
                        if (size.section(u'x', 0, 0).toInt() <= 48 && size.section(u'x', 1).toInt() <= 48) {
                            icon = id;
                            return true;
                        }
                    }
                }
                return false;
            },
            10000, 100))
            << "no tray icon";
        // Clicks at (8, 8) relative to the icon window, not in root coordinates.
        session.xdotool({"mousemove", "--window", icon, "8", "8", "click", "1"});
        QTest::qWait(600); // the menu opens and takes the keyboard
        // From the freshly opened menu, three presses of Up wrap to the third row from the bottom.
        for (const char *key : {"Up", "Up", "Up", "Return"}) {
            session.xdotool({"key", key});
            QTest::qWait(100);
        }
    }

    bool waitForOutput(const QString &text, int timeoutMs = 15000)
    {
        // Polls the accumulated standard output every 50 ms until the text appears or the timeout
        // passes.
        return XSession::waitFor([&] { return app.standardOutput().contains(text); }, timeoutMs, 50);
    }

    void pressReturnInUpdatesWindow()
    {
        const QString window = updatesWindow();
        ASSERT_FALSE(window.isEmpty());
        // Waits until focus has moved before sending Return, and sends the key to that window.
        session.xdotool({"windowfocus", "--sync", window});
        QTest::qWait(200);
        session.xdotool({"key", "--window", window, "Return"});
    }

    QByteArray appImageContents() const
    {
        QFile file(appImage);
        // An unreadable file yields an empty array, which never equals oldRelease.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Hidden files are listed too, so any hidden leftover from a download shows up in the
    // comparisons.
    QStringList folderFiles() const { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden); }

    const QByteArray oldRelease = "#!/bin/sh\nexit 3\n";
    XSession session{XSession::Options{XSession::Monitors::One, XSession::WindowManager::None,
                                       XSession::TrayHost::Trayer, 1280, 800}};
    LocalHttpServer server;
    TestSigningKey key;
    QTemporaryDir folder;
    QString appImage;
    // Built from session, so it must stay declared after session.
    TackletProcess app{session};
};

TEST_F(UpdatesEndToEnd, CheckForUpdatesShowsTheNewerVersion)
{
    // This test never downloads, so any body will do; the announced length 6 is the size of
    // "unused".
    serve("unused", 6, key.sign("unused"));
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForLog(QStringLiteral("app opened")));
    ASSERT_NO_FATAL_FAILURE(chooseCheckForUpdates());
    EXPECT_TRUE(waitForOutput(QStringLiteral("Updates: 9.0.0 (209901010000) is available")))
        << app.standardOutput().toStdString();
    EXPECT_TRUE(XSession::waitFor([&] { return !updatesWindow().isEmpty(); }, 5000, 100)) << "no updates window";
    // The first request the server saw must be the feed.
    ASSERT_FALSE(server.requests().isEmpty());
    EXPECT_EQ(server.requests().first().target, "/appcast.xml");
    EXPECT_TRUE(app.isRunning());
}

TEST_F(UpdatesEndToEnd, TamperedDownloadIsDeletedAndNeverRun)
{
    // "tampered!!" has the same ten characters as "relaunched", so the served body keeps the
    // announced length but differs from what was signed; only the signature check can reject it.
    const QByteArray release = "#!/bin/sh\necho relaunched > \"$TACKLET_TEST_MARKER\"\n";
    QByteArray tampered = release;
    tampered.replace("relaunched", "tampered!!");
    serve(tampered, release.size(), key.sign(release));
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForLog(QStringLiteral("app opened")));
    ASSERT_NO_FATAL_FAILURE(chooseCheckForUpdates());
    ASSERT_TRUE(waitForOutput(QStringLiteral("is available"))) << app.standardOutput().toStdString();
    ASSERT_TRUE(XSession::waitFor([&] { return !updatesWindow().isEmpty(); }, 5000, 100));

    ASSERT_NO_FATAL_FAILURE(pressReturnInUpdatesWindow());
    EXPECT_TRUE(waitForOutput(QStringLiteral("Updates: the download failed verification (signature mismatch); it "
                                             "was deleted")))
        << app.standardOutput().toStdString();
    // The AppImage keeps its old contents and nothing else remains in the folder.
    EXPECT_EQ(appImageContents(), oldRelease);
    EXPECT_EQ(folderFiles().join(u' '), QStringLiteral("Tacklet.AppImage"));
    // The half-second wait gives a wrongly started copy time to write the marker or the program
    // time to quit.
    QTest::qWait(500);
    EXPECT_TRUE(app.isRunning());
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("marker"))));
}

TEST_F(UpdatesEndToEnd, SignedDownloadReplacesTheAppImageAndStartsIt)
{
    const QByteArray release = "#!/bin/sh\necho relaunched > \"$TACKLET_TEST_MARKER\"\n";
    serve(release, release.size(), key.sign(release));
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForLog(QStringLiteral("app opened")));
    ASSERT_NO_FATAL_FAILURE(chooseCheckForUpdates());
    ASSERT_TRUE(waitForOutput(QStringLiteral("is available"))) << app.standardOutput().toStdString();
    ASSERT_TRUE(XSession::waitFor([&] { return !updatesWindow().isEmpty(); }, 5000, 100));

    ASSERT_NO_FATAL_FAILURE(pressReturnInUpdatesWindow());
    // The program quits, and the new copy starts once it has gone. The wait
    // keeps this process's event loop turning: the local server answers in it.
    EXPECT_TRUE(XSession::waitFor([&] { return !app.isRunning(); }, 20000, 50));
    // Exit code 0 means the old process ended cleanly before the new copy ran.
    EXPECT_EQ(app.waitForExit(5000), 0) << app.standardOutput().toStdString();
    EXPECT_TRUE(app.standardOutput().contains(QStringLiteral("Updates: installed 9.0.0, relaunching")));
    EXPECT_EQ(appImageContents(), release);
    // The replaced file must keep owner-execute so that the new copy can be started.
    EXPECT_TRUE(QFile::permissions(appImage) & QFileDevice::ExeOwner);
    const QString marker = folder.filePath(QStringLiteral("marker"));
    // The marker appears only when the new script runs, which the program starts after it has
    // quit.
    ASSERT_TRUE(XSession::waitFor([&] { return QFile::exists(marker); }, 10000, 50)) << "the new copy did not start";
    QFile file(marker);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "relaunched\n");
    // Nothing but the AppImage and what the new copy wrote.
    EXPECT_EQ(folderFiles().join(u' '), QStringLiteral("marker Tacklet.AppImage"));
}

} // namespace
