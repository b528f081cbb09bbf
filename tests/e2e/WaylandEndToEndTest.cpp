// The program in Wayland sessions: the screen read through the desktop portal
// and the capture shortcut through the portal's global shortcuts.
#include "support/FakePortal.h"
#include "support/PipeWireVideoSource.h"
#include "support/PrivateBus.h"
#include "support/TackletProcess.h"
#include "support/TestPattern.h"
#include "support/WaylandSession.h"
#include "support/XSession.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>
#include <cmath>
#include <gtest/gtest.h>

namespace {

QString number(int value)
{
    return QString::number(value);
}

int visibleWindows(const XSession &session, const QString &title)
{
    const XSession::Result found = session.xdotool(
        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), u'^' + title + u'$'});
    return QString::fromLatin1(found.out).split(u'\n', Qt::SkipEmptyParts).size();
}

QImage copiedPicture(const XSession &session, const QSize &size)
{
    QImage copied;
    XSession::waitFor(
        [&] {
            copied = QImage::fromData(session.clipboard(QStringLiteral("image/png")), "PNG");
            return copied.size() == size;
        },
        10000, 100);
    return copied.convertToFormat(QImage::Format_RGB32);
}

// Pixels of the screenshot that differ from the expected picture at topLeft,
// leaving out the pin head's square at the middle of the top edge.
// Starts Tacklet as a sway session starts its programs. Without a tray the
// main window opens at launch and sway tiles it over the whole output: it is
// put away so that the background shows.
void startOnSway(WaylandSession &session, TackletProcess &app)
{
    app.setEnvironmentValue(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("sway"));
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForLog(QStringLiteral(" app opened, "), 30000)) << app.standardOutput().toStdString();
    ASSERT_TRUE(XSession::waitFor([&] { return visibleWindows(session, QStringLiteral("Tacklet")) == 1; }, 15000));
    ASSERT_TRUE(XSession::waitFor(
        [&] { return session.swaymsg(QStringLiteral("[title=\"^Tacklet$\"] move scratchpad")); }, 15000, 300));
    XSession::waitFor([] { return false; }, 500, 50);
}

int differingPixels(const QImage &screen, const QImage &expected, const QPoint &topLeft)
{
    const QRect pin(topLeft.x() + expected.width() / 2 - 18, topLeft.y() - 18, 36, 36);
    int differing = 0;
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            const QPoint at = topLeft + QPoint(x, y);
            if (!pin.contains(at) && screen.pixel(at) != expected.pixel(x, y))
                ++differing;
        }
    }
    return differing;
}

TEST(WaylandEndToEnd, WithTheScreenCastRefusedCapturesThroughTheScreenshotPortalAndPinsInPlace)
{
    const QSize output(1280, 800);
    const QImage desktop = testPattern(output, 5);
    WaylandSession::Setup setup{output.width(), output.height(), desktop, true};
    setup.screenCast = WaylandSession::Setup::ScreenCast::Refused;
    WaylandSession session(setup);
    QString error;
    ASSERT_TRUE(session.start(&error)) << error.toStdString();

    TackletProcess app(session);
    ASSERT_NO_FATAL_FAILURE(startOnSway(session, app));

    // An X client sees only X windows; the picture comes from the compositor.
    ASSERT_EQ(app.runAnother({QStringLiteral("--capture")}).exitCode, 0);
    ASSERT_TRUE(
        XSession::waitFor([&] { return visibleWindows(session, QStringLiteral("Capture overlay")) == 1; }, 30000))
        << app.standardOutput().toStdString() << app.logText().toStdString();
    const QRect picked(300, 200, 400, 300);
    session.drag(picked.topLeft(), picked.topLeft() + QPoint(picked.width(), picked.height()));
    ASSERT_TRUE(app.waitForLog(QStringLiteral("capture 400x300 in "), 20000)) << app.logText().toStdString();
    EXPECT_EQ(copiedPicture(session, picked.size()), desktop.copy(picked));
    // The user's refusal of the screen cast does not cost the capture.
    EXPECT_TRUE(app.logText().contains(QStringLiteral("screen cast not used: ")));
    EXPECT_FALSE(app.logText().contains(QStringLiteral("screen cast started")));
    // xdg-desktop-portal-wlr hands over a file it wrote to /tmp for us alone.
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/out.png")));

    // With the background gone, what shows there is the pinned capture.
    ASSERT_TRUE(
        XSession::waitFor([&] { return visibleWindows(session, QStringLiteral("Pinned capture")) == 1; }, 10000));
    ASSERT_TRUE(session.setBackgroundColor(Qt::black));
    ASSERT_TRUE(XSession::waitFor([&] { return visibleWindows(session, QStringLiteral("Copied note")) == 0; }, 8000));
    int differing = -1;
    EXPECT_TRUE(XSession::waitFor(
        [&] {
            differing = differingPixels(session.screenshot(), desktop.copy(picked), picked.topLeft());
            return differing == 0;
        },
        10000, 200))
        << differing << " pixels differ";
}

// Mean difference per colour channel between two pictures of one size.
double meanDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return 255;
    double total = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            total += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    }
    return total / (3.0 * a.width() * a.height());
}

TEST(WaylandEndToEnd, OnAScaledOutputTheCaptureIsTheRectangleXWaylandShows)
{
    // At scale 2 XWayland shows 640 x 400 pixels while the portal's picture
    // has 1280 x 800: the capture is the picked rectangle, reduced to the
    // pixels XWayland shows.
    const QSize output(1280, 800);
    const QImage desktop = testPattern(output, 6);
    WaylandSession session({output.width(), output.height(), desktop, true, 2});
    QString error;
    ASSERT_TRUE(session.start(&error)) << error.toStdString();
    TackletProcess app(session);
    ASSERT_NO_FATAL_FAILURE(startOnSway(session, app));

    ASSERT_EQ(app.runAnother({QStringLiteral("--capture")}).exitCode, 0);
    ASSERT_TRUE(
        XSession::waitFor([&] { return visibleWindows(session, QStringLiteral("Capture overlay")) == 1; }, 30000));
    const QRect picked(100, 80, 200, 150);
    session.drag(picked.topLeft(), picked.topLeft() + QPoint(picked.width(), picked.height()));
    ASSERT_TRUE(app.waitForLog(QStringLiteral("capture 200x150 in "), 20000)) << app.logText().toStdString();
    const QImage copied = copiedPicture(session, picked.size());
    const QImage expected = desktop.copy(QRect(picked.topLeft() * 2, picked.size() * 2))
                                .scaled(picked.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage shifted = desktop.copy(QRect(picked.topLeft() * 2 + QPoint(8, 8), picked.size() * 2))
                               .scaled(picked.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const double difference = meanDifference(copied, expected);
    EXPECT_LT(difference, 2.0);
    EXPECT_LT(difference * 2, meanDifference(copied, shifted)) << "the right place, not merely similar pixels";
}

// The real program on an X server, told it runs in a Wayland session and
// talking to a fake desktop portal on a private bus.
class FakePortalEndToEnd : public ::testing::Test
{
protected:
    void startSessionAndBus()
    {
        QString error;
        ASSERT_TRUE(session.start(&error)) << error.toStdString();
        ASSERT_TRUE(bus.start(&error)) << error.toStdString();
    }

    void startPortal()
    {
        portal = std::make_unique<FakePortal>(bus.address());
        ASSERT_TRUE(portal->start());
    }

    // Screenshots are allowed and show this picture; the program is made
    // ready to launch in the session.
    void allowScreenshotsShowing(const QImage &picture)
    {
        portal->storedScreenshotGrant = {QStringLiteral("yes")};
        screenshotFile = folder.path() + QStringLiteral("/screenshot.png");
        ASSERT_TRUE(picture.save(screenshotFile, "PNG"));
        portal->screenshotUri = QUrl::fromLocalFile(screenshotFile).toString();
        app = std::make_unique<TackletProcess>(session);
        app->setEnvironmentValue(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        app->setEnvironmentValue(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    }

    void TearDown() override
    {
        if (app)
            app->stop();
    }

    // Starts the program (again) and waits until this launch has opened.
    void launch()
    {
        const int launches = app->logText().count(QStringLiteral(" app opened, "));
        ASSERT_TRUE(app->start());
        ASSERT_TRUE(XSession::waitFor([&] { return app->logText().count(QStringLiteral(" app opened, ")) > launches; },
                                      20000, 50))
            << app->standardOutput().toStdString();
    }

    XSession session{
        XSession::Options{XSession::Monitors::One, XSession::WindowManager::None, XSession::TrayHost::None, 1280, 800}};
    PrivateBus bus;
    std::unique_ptr<FakePortal> portal;
    QTemporaryDir folder;
    QString screenshotFile;
    std::unique_ptr<TackletProcess> app;
};

// A desktop whose portal offers global shortcuts.
class PortalShortcutEndToEnd : public FakePortalEndToEnd
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(startSessionAndBus());
        ASSERT_NO_FATAL_FAILURE(startPortal());
        ASSERT_NO_FATAL_FAILURE(allowScreenshotsShowing(desktop));
    }

    const QImage desktop = testPattern(QSize(1280, 800), 9);
};

TEST_F(PortalShortcutEndToEnd, AnActivatedShortcutCapturesThePortalsPicture)
{
    launch();
    ASSERT_TRUE(XSession::waitFor([&] { return portal->bindCalls.size() == 1; }, 10000, 50));
    const QString id = portal->bindCalls.constFirst().firstKey();
    EXPECT_EQ(portal->bindCalls.constFirst().value(id), QStringLiteral("CTRL+SHIFT+2"));

    portal->activate(id);
    portal->deactivate(id);
    ASSERT_TRUE(
        XSession::waitFor([&] { return visibleWindows(session, QStringLiteral("Capture overlay")) == 1; }, 15000, 50))
        << app->standardOutput().toStdString();
    // The overlay shows the portal's picture, not the X server's (blank)
    // screen, and the capture is cut from it.
    const QRect picked(100, 120, 240, 160);
    session.drag(picked.topLeft(), picked.topLeft() + QPoint(picked.width(), picked.height()));
    ASSERT_TRUE(app->waitForLog(QStringLiteral("capture 240x160 in "), 15000)) << app->logText().toStdString();
    EXPECT_EQ(copiedPicture(session, picked.size()), desktop.copy(picked));
    EXPECT_TRUE(QFile::exists(screenshotFile)) << "a picture outside the portal's throwaway folders stays";
}

TEST_F(PortalShortcutEndToEnd, ARefusedBindIsReportedLikeAShortcutHeldElsewhere)
{
    portal->refusingBinds = true;
    launch();
    EXPECT_TRUE(XSession::waitFor(
        [&] { return app->standardOutput().contains(QStringLiteral("Error registering hotkey ⇧⌘2: 10")); }, 15000, 50))
        << app->standardOutput().toStdString();
    ASSERT_FALSE(portal->bindCalls.isEmpty());
    portal->deactivate(portal->bindCalls.constFirst().firstKey());
    XSession::waitFor([] { return false; }, 500, 50);
    EXPECT_EQ(visibleWindows(session, QStringLiteral("Capture overlay")), 0);
}

// The real program on an X server, reading the screen through a portal's
// screen cast: a fake portal on a private bus hands over a connection to a
// PipeWire daemon of the test's own, whose video source shows the desktop.
class PortalScreenCastEndToEnd : public FakePortalEndToEnd
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(startSessionAndBus());
        QString error;
        daemon = std::make_unique<PipeWireDaemon>(bus.address());
        ASSERT_TRUE(daemon->start(&error)) << error.toStdString();
        monitor = std::make_unique<PipeWireVideoSource>(*daemon, desktop, ScreenCastFrames::PixelLayout::BGRx);
        ASSERT_TRUE(monitor->start(&error)) << error.toStdString();
        ASSERT_NO_FATAL_FAILURE(startPortal());
        portal->offersScreenCast = true;
        portal->castStreams = {{monitor->nodeId(), QPoint(0, 0), desktop.size()}};
        portal->pipeWireRemote = [this] { return daemon->connect(); };
        // Screenshots are allowed but show another picture: what a capture
        // shows tells which way it was read.
        ASSERT_NO_FATAL_FAILURE(allowScreenshotsShowing(testPattern(desktop.size(), 13)));
    }

    QImage capture(const QRect &picked)
    {
        const QString done = QStringLiteral("capture %1x%2 in ").arg(picked.width()).arg(picked.height());
        const int before = app->logText().count(done);
        if (app->runAnother({QStringLiteral("--capture")}).exitCode != 0)
            return {};
        if (!XSession::waitFor([&] { return visibleWindows(session, QStringLiteral("Capture overlay")) == 1; }, 15000,
                               50)) {
            ADD_FAILURE() << "no overlay";
            return {};
        }
        session.drag(picked.topLeft(), picked.topLeft() + QPoint(picked.width(), picked.height()));
        if (!XSession::waitFor([&] { return app->logText().count(done) > before; }, 15000, 50)) {
            ADD_FAILURE() << "no capture";
            return {};
        }
        return copiedPicture(session, picked.size());
    }

    QString storedToken() const
    {
        QFile file(app->configFolder() + QStringLiteral("/defaults.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll())
            .object()
            .value(QStringLiteral("screenCastRestoreToken"))
            .toString();
    }

    const QImage desktop = testPattern(QSize(1280, 800), 11);
    std::unique_ptr<PipeWireDaemon> daemon;
    std::unique_ptr<PipeWireVideoSource> monitor;
};

TEST_F(PortalScreenCastEndToEnd, CapturesFromTheCastKeepingOneSessionAndItsGrantAcrossLaunches)
{
    launch();
    const QRect picked(300, 200, 400, 300);
    EXPECT_EQ(capture(picked), desktop.copy(picked)) << app->logText().toStdString();
    EXPECT_EQ(portal->castStartCalls, 1);
    EXPECT_TRUE(portal->screenshotInteractive.isEmpty()) << "no screenshot was taken";
    // The pin shows the picked pixels where they were taken.
    ASSERT_TRUE(
        XSession::waitFor([&] { return visibleWindows(session, QStringLiteral("Pinned capture")) == 1; }, 10000, 50));
    ASSERT_TRUE(XSession::waitFor([&] { return visibleWindows(session, QStringLiteral("Copied note")) == 0; }, 8000));
    int differing = -1;
    EXPECT_TRUE(XSession::waitFor(
        [&] {
            differing = differingPixels(session.screenshot(), desktop.copy(picked), picked.topLeft());
            return differing == 0;
        },
        10000, 200))
        << differing << " pixels differ";

    // The next capture reads what the monitor shows now, from the same session.
    const QImage later = testPattern(desktop.size(), 12);
    const int sent = monitor->framesSent();
    monitor->setPicture(later);
    ASSERT_TRUE(XSession::waitFor([&] { return monitor->framesSent() > sent + 1; }, 5000, 20));
    const QRect elsewhere(800, 500, 200, 120);
    EXPECT_EQ(capture(elsewhere), later.copy(elsewhere));
    EXPECT_EQ(portal->castStartCalls, 1);

    // A session the desktop ends is opened again by the next capture.
    portal->closeScreenCast();
    ASSERT_TRUE(app->waitForLog(QStringLiteral("screen cast closed by the desktop"), 10000));
    EXPECT_EQ(capture(elsewhere), later.copy(elsewhere));
    EXPECT_EQ(portal->castStartCalls, 2);

    // The next launch hands the last token back to the portal.
    const QString token = storedToken();
    EXPECT_EQ(token, portal->restoreTokensGiven.value(1));
    EXPECT_FALSE(app->logText().contains(token)) << "the token stays out of the log";
    EXPECT_EQ(app->stop(), 0) << "it ends the cast and quits cleanly";
    launch();
    EXPECT_EQ(capture(elsewhere), later.copy(elsewhere));
    ASSERT_EQ(portal->selectSourcesOptions.size(), 3);
    EXPECT_EQ(portal->selectSourcesOptions.constLast().value(QStringLiteral("restore_token")).toString(), token);
}

} // namespace
