/*
 * Launches the real binary and checks how it starts: it stays resident and logs its opening once,
 * hands later launches to the running instance over a local socket, fails when that socket never
 * answers, runs with monitors at mixed scales, sets aside a defaults file it cannot parse, and
 * either runs its self-test or refuses to start when there is no display. The LaunchEndToEnd
 * fixture starts a fresh X session for each test. Each test then builds a TackletProcess on that
 * session, and runAnother starts a second launch against the same home. The last two tests drive
 * QProcess directly with DISPLAY removed.
 */
#include "support/TackletProcess.h"
#include "support/XSession.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

class LaunchEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        // A failed assert in SetUp skips the test body, and the message carries the reason the
        // session did not start.
        ASSERT_TRUE(session.start(&error)) << error.toStdString();
    }

    XSession session;
};

TEST_F(LaunchEndToEnd, StaysResidentLogsOnceAndHandsASecondLaunchOver)
{
    TackletProcess app(session);
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForLog(QStringLiteral(" app opened, 1.0.0\n"))) << app.standardOutput().toStdString();
    EXPECT_TRUE(app.isRunning());

    const XSession::Result second = app.runAnother({});
    EXPECT_TRUE(second.finished);
    EXPECT_EQ(second.exitCode, 0);
    const XSession::Result capture = app.runAnother({QStringLiteral("--capture")});
    EXPECT_EQ(capture.exitCode, 0);

    EXPECT_TRUE(app.isRunning());
    // A count of one shows that neither the plain launch nor the --capture launch opened an app of
    // its own; both were handed over.
    EXPECT_EQ(app.logText().count(QStringLiteral("app opened")), 1);
    // The first launch recorded its date in the defaults file.
    QFile defaults(app.configFolder() + QStringLiteral("/defaults.json"));
    ASSERT_TRUE(defaults.open(QIODevice::ReadOnly));
    EXPECT_TRUE(defaults.readAll().contains("tipPrompt_firstLaunchDate"));

    // SIGTERM ends the program like a normal quit.
    EXPECT_EQ(app.stop(), 0);
}

// An instance that holds the socket but takes no request: a second launch
// says so on standard error and fails instead of reporting success.
TEST_F(LaunchEndToEnd, ASecondLaunchThatCannotReachTheRunningOneFails)
{
    TackletProcess app(session);
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForLog(QStringLiteral(" app opened, 1.0.0\n")));
    // The QDir::System filter is needed because a socket is not a regular file, and entryList
    // would skip it otherwise.
    const QStringList sockets =
        QDir(app.home() + QStringLiteral("/runtime")).entryList({QStringLiteral("*.socket")}, QDir::System);
    ASSERT_EQ(sockets.size(), 1);
    const QString socket = app.home() + QStringLiteral("/runtime/") + sockets.first();
    EXPECT_EQ(app.stop(), 0);

    // The app is stopped first so that this server can listen on the same path. It accepts
    // connections but never reads a request, so each launch must give up with an error.
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(socket));
    // A capture request and a plain reopen both have to fail the same way.
    for (const QStringList &arguments : {QStringList{QStringLiteral("--capture")}, QStringList{}}) {
        const XSession::Result second = app.runAnother(arguments);
        EXPECT_TRUE(second.finished);
        EXPECT_NE(second.exitCode, 0);
        EXPECT_TRUE(second.err.contains("could not be reached")) << second.err.toStdString();
    }
}

TEST_F(LaunchEndToEnd, RunsOnTwoMonitorsWithOneAtDoubleScale)
{
    TackletProcess app(session);
    app.setEnvironmentValue(QStringLiteral("QT_SCREEN_SCALE_FACTORS"), QStringLiteral("L=1;R=2"));
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForLog(QStringLiteral("app opened")));
    const QImage screen = session.screenshot();
    // The root stays 2560 x 800 pixels, two 1280-pixel monitors, whatever scale factors Qt applies
    // to points.
    EXPECT_EQ(screen.size(), QSize(2560, 800));
    EXPECT_TRUE(app.isRunning());
}

TEST_F(LaunchEndToEnd, UnreadableDefaultsAreKeptAsideAndReported)
{
    TackletProcess app(session);
    QDir().mkpath(app.configFolder());
    QFile broken(app.configFolder() + QStringLiteral("/defaults.json"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // Truncated JSON, so parsing fails; afterwards the same bytes must be found in exactly one
    // renamed copy.
    broken.write("{\"hasSeenOnboarding\": tru");
    broken.close();

    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForLog(QStringLiteral("app opened")));
    EXPECT_TRUE(
        XSession::waitFor([&] { return app.standardOutput().contains(QStringLiteral("could not be read")); }, 5000));
    const QStringList aside = QDir(app.configFolder()).entryList({QStringLiteral("defaults.json.unreadable-*")});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(app.configFolder() + u'/' + aside.first());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("{\"hasSeenOnboarding\": tru"));
}

TEST(SelfTestEndToEnd, PrintsVerdictsAndExitsZeroWithoutADisplay)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(TACKLET_BINARY), {QStringLiteral("--self-test")});
    ASSERT_TRUE(process.waitForFinished(10000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(process.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.endsWith(QStringLiteral("SELFTEST OK\n"))) << out.toStdString();
    // mid drops the final line: with three lines, count is 3 and mid keeps the first two, so every
    // line before "SELFTEST OK" must start with "PASS  ".
    for (const QString &line : out.split(u'\n', Qt::SkipEmptyParts).mid(0, out.count(u'\n') - 1))
        EXPECT_TRUE(line.startsWith(QStringLiteral("PASS  "))) << line.toStdString();
}

TEST(LaunchWithoutDisplay, SaysHowToRunUnderXvfb)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    // Removing QT_QPA_PLATFORM as well keeps the environment from choosing a platform that needs
    // no display.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(TACKLET_BINARY), {});
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(process.readAllStandardError().contains("xvfb-run"));
}

} // namespace
