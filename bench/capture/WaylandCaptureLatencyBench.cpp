// Capture latency of the real tacklet program in a Wayland session, where
// the screen is read through the desktop portal, next to the same steps on a
// plain X server. Measured from outside by a second X client.
//
//   bench_capture_latency_wayland [rounds]
//
// For each desktop, 1280 x 800, showing a photo-like picture, it starts
// tacklet and then, per round:
//   - runs `tacklet --capture` and times until the selection overlay is
//     mapped (on Wayland this includes reading the whole desktop through the
//     portal, which the program's own trace times separately),
//   - drags over 400 x 300 pixels with XTest input and times from the
//     mouse-up until the pinned capture's window is mapped,
//   - closes the pin again.
// The desktops:
//   - X11: Xvfb;
//   - Screenshot: sway headless with XWayland, xdg-desktop-portal and
//     xdg-desktop-portal-wlr, its screen cast refused so that every picture
//     is the portal's screenshot;
//   - ScreenCast: the portal's screen cast over PipeWire (a PipeWire daemon
//     with WirePlumber, a video source showing the picture, a stand-in portal
//     on a private bus handing over its stream) on Xvfb. The wlroots portal
//     of Debian 12 casts only where the compositor offers DMA-BUF buffers,
//     which a machine without a GPU cannot. Its first capture also opens the
//     portal session and waits for the first frame: it is reported apart.
// Also reports whether the X11 run loaded libpipewire (it must not).
#include "XTestClient.h"
#include "support/FakePortal.h"
#include "support/PipeWireVideoSource.h"
#include "support/PrivateBus.h"
#include "support/TackletProcess.h"
#include "support/TestPattern.h"
#include "support/WaylandSession.h"
#include "support/XSession.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>
#include <xcb/xcb.h>

namespace {

using namespace LatencyBench;

struct Figures
{
    QString desktop;
    std::vector<double> overlay, pin, snapshot;
    // The first round's overlay, when it is reported apart, and why.
    std::optional<double> firstOverlay;
    QString firstRound;
    int failures = 0;
    QString error;
    std::optional<bool> loadedPipeWire;
};

struct Launch
{
    QString desktop;
    QProcessEnvironment environment;
    bool firstRoundApart = false;
};

bool mapsPipeWire(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libpipewire");
}

void measure(XSession &session, Figures &figures, int rounds, const Launch &launch = {})
{
    TackletProcess app(session);
    if (!launch.desktop.isEmpty())
        app.setEnvironmentValue(QStringLiteral("XDG_CURRENT_DESKTOP"), launch.desktop);
    for (const QString &name : launch.environment.keys())
        app.setEnvironmentValue(name, launch.environment.value(name));
    // The program's own trace times the portal's picture: from asking for it
    // until it is read and laid over the root window.
    app.setEnvironmentValue(QStringLiteral("TACKLET_TRACE_LATENCY"), QStringLiteral("1"));
    if (!app.start() || !app.waitForLog(QStringLiteral(" app opened, "), 30000)) {
        figures.error = QStringLiteral("tacklet did not start");
        return;
    }
    XTestClient observer(session.display().toLocal8Bit());
    if (!observer.usable()) {
        figures.error = QStringLiteral("no XTest on ") + session.display();
        return;
    }
    // Lets the program settle (overlay windows built ahead of time).
    QThread::msleep(1500);
    const QRect picked(300, 200, 400, 300);
    const int allRounds = rounds + (launch.firstRoundApart ? 1 : 0);
    for (int round = 0; round < allRounds; ++round) {
        observer.sync();
        observer.drain();
        const auto asked = Clock::now();
        QProcess trigger;
        trigger.setProcessEnvironment(app.environment());
        const QStringList command = session.commandFor(QStringLiteral(TACKLET_BINARY), {QStringLiteral("--capture")});
        trigger.start(command.constFirst(), command.mid(1));
        const std::optional<Clock::time_point> overlay =
            observer.waitForMapped(XTestClient::Kind::OverrideRedirect, 20000);
        trigger.waitForFinished(5000);
        if (!overlay) {
            ++figures.failures;
            continue;
        }
        if (launch.firstRoundApart && round == 0)
            figures.firstOverlay = millisecondsBetween(asked, *overlay);
        else
            figures.overlay.push_back(millisecondsBetween(asked, *overlay));
        // Give the overlay a moment to take the pointer, as a user would.
        QThread::msleep(150);
        observer.moveTo(picked.topLeft());
        observer.fake(4, 1);
        observer.moveTo(picked.center());
        observer.moveTo(picked.bottomRight() + QPoint(1, 1));
        observer.sync();
        QThread::msleep(30);
        observer.sync();
        observer.drain();
        observer.fake(5, 1);
        observer.sync();
        const auto released = Clock::now();
        const std::optional<Clock::time_point> pin = observer.waitForMapped(XTestClient::Kind::Any, 20000);
        if (!pin) {
            ++figures.failures;
            continue;
        }
        figures.pin.push_back(millisecondsBetween(released, *pin));
        // Double-click the pinned capture away before the next round.
        QThread::msleep(400);
        const QPoint inside = picked.topLeft() + QPoint(40, picked.height() - 40);
        observer.moveTo(inside);
        for (int click = 0; click < 2; ++click) {
            observer.fake(4, 1);
            observer.fake(5, 1);
            observer.sync();
            QThread::msleep(60);
        }
        QThread::msleep(400);
    }
    figures.loadedPipeWire = mapsPipeWire(app.processId());
    app.stop();
    static const QRegularExpression taken(QStringLiteral(R"(\[latency\] snapshot taken at ([0-9.]+) ms)"));
    for (auto match = taken.globalMatch(app.standardOutput()); match.hasNext();)
        figures.snapshot.push_back(match.next().captured(1).toDouble());
    if (launch.firstRoundApart && !figures.snapshot.empty())
        figures.snapshot.erase(figures.snapshot.begin());
}

// The screen cast desktop: Xvfb, a PipeWire daemon with a video source
// showing the picture, and a stand-in portal handing over its stream.
void measureScreenCast(const QImage &picture, Figures &figures, int rounds)
{
    XSession session(XSession::Options{XSession::Monitors::One, XSession::WindowManager::Openbox,
                                       XSession::TrayHost::None, picture.width(), picture.height()});
    PrivateBus bus;
    QString error;
    if (!session.start(&error) || !bus.start(&error)) {
        figures.error = error;
        return;
    }
    PipeWireDaemon daemon(bus.address());
    if (!daemon.start(&error)) {
        figures.error = error;
        return;
    }
    PipeWireVideoSource monitor(daemon, picture, ScreenCastFrames::PixelLayout::BGRx);
    if (!monitor.start(&error)) {
        figures.error = error;
        return;
    }
    FakePortal portal(bus.address());
    if (!portal.start()) {
        figures.error = QStringLiteral("the stand-in portal did not start");
        return;
    }
    portal.offersScreenCast = true;
    portal.castStreams = {{monitor.nodeId(), QPoint(0, 0), picture.size()}};
    portal.pipeWireRemote = [&daemon] { return daemon.connect(); };
    portal.storedScreenshotGrant = {QStringLiteral("yes")};
    // The portal answers while the program runs: its bus connection is
    // served by a thread of its own.
    QThread portalThread;
    portal.moveToThread(&portalThread);
    portalThread.start();
    Launch launch;
    launch.environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    launch.environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    launch.firstRoundApart = true;
    measure(session, figures, rounds, launch);
    portalThread.quit();
    portalThread.wait();
    if (portal.castStartCalls != 1 && figures.error.isEmpty())
        figures.error = QStringLiteral("the cast started %1 times").arg(portal.castStartCalls);
}

void print(const Figures &f)
{
    if (!f.error.isEmpty()) {
        std::printf("%-30s  not measured: %s\n", qPrintable(f.desktop), qPrintable(f.error));
        return;
    }
    std::printf("%-30s  --capture -> overlay mapped  median %7.1f ms  max %7.1f ms   mouse-up -> pin mapped  median "
                "%7.1f ms  max %7.1f ms   (%zu rounds, %d failed)\n",
                qPrintable(f.desktop), median(f.overlay), maximum(f.overlay), median(f.pin), maximum(f.pin),
                f.overlay.size(), f.failures);
    if (!f.snapshot.empty())
        std::printf("%-30s  of which the desktop's picture read  median %7.1f ms  max %7.1f ms\n", "",
                    median(f.snapshot), maximum(f.snapshot));
    if (f.firstOverlay)
        std::printf("%-30s  first capture (%s) --capture -> overlay mapped %7.1f ms\n", "", qPrintable(f.firstRound),
                    *f.firstOverlay);
    if (f.loadedPipeWire)
        std::printf("%-30s  libpipewire loaded: %s\n", "", *f.loadedPipeWire ? "yes" : "no");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const QSize size(1280, 800);
    const QImage picture = testPattern(size, 3);

    Figures x11{QStringLiteral("X11 (Xvfb)")};
    {
        XSession session(XSession::Options{XSession::Monitors::One, XSession::WindowManager::Openbox,
                                           XSession::TrayHost::None, size.width(), size.height()});
        QString error;
        if (!session.start(&error)) {
            x11.error = error;
        } else {
            measure(session, x11, rounds);
        }
    }
    print(x11);

    Figures wayland{QStringLiteral("Wayland Screenshot (sway)")};
    wayland.firstRound = QStringLiteral("the screen cast asked for and refused");
    {
        WaylandSession::Setup setup{size.width(), size.height(), picture, true};
        setup.screenCast = WaylandSession::Setup::ScreenCast::Refused;
        WaylandSession session(setup);
        QString error;
        if (!session.start(&error)) {
            wayland.error = error;
        } else {
            Launch launch;
            launch.desktop = QStringLiteral("sway");
            // The refused cast costs the first capture a round trip.
            launch.firstRoundApart = true;
            measure(session, wayland, rounds, launch);
        }
    }
    print(wayland);

    Figures cast{QStringLiteral("Wayland ScreenCast (PipeWire)")};
    cast.firstRound = QStringLiteral("opens the session");
    measureScreenCast(picture, cast, rounds);
    print(cast);

    QProcess uptime;
    uptime.start(QStringLiteral("uptime"), {});
    uptime.waitForFinished(5000);
    std::printf("load: %s", uptime.readAllStandardOutput().constData());
    return 0;
}
