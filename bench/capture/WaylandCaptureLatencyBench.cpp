// Capture latency of the real tacklet program in a Wayland session, where
// the screen is read through the desktop portal, next to the same steps on a
// plain X server. Measured from outside by a second X client.
//
//   bench_capture_latency_wayland [rounds]
//
// For each desktop (Xvfb; sway headless with XWayland, xdg-desktop-portal and
// xdg-desktop-portal-wlr), 1280 x 800, showing a photo-like picture, it starts
// tacklet and then, per round:
//   - runs `tacklet --capture` and times until the selection overlay is
//     mapped (on Wayland this includes the portal's screenshot of the whole
//     output and reading it back, which the program's own trace times
//     separately),
//   - drags over 400 x 300 pixels with XTest input and times from the
//     mouse-up until the pinned capture's window is mapped,
//   - closes the pin again.
#include "XTestClient.h"
#include "support/TackletProcess.h"
#include "support/TestPattern.h"
#include "support/WaylandSession.h"
#include "support/XSession.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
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
    int failures = 0;
    QString error;
};

void measure(XSession &session, Figures &figures, int rounds, const QString &desktop = {})
{
    TackletProcess app(session);
    if (!desktop.isEmpty())
        app.setEnvironmentValue(QStringLiteral("XDG_CURRENT_DESKTOP"), desktop);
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
    for (int round = 0; round < rounds; ++round) {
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
    app.stop();
    static const QRegularExpression taken(QStringLiteral(R"(\[latency\] snapshot taken at ([0-9.]+) ms)"));
    for (auto match = taken.globalMatch(app.standardOutput()); match.hasNext();)
        figures.snapshot.push_back(match.next().captured(1).toDouble());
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
        std::printf("%-30s  of which portal screenshot read  median %7.1f ms  max %7.1f ms\n", "", median(f.snapshot),
                    maximum(f.snapshot));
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

    Figures wayland{QStringLiteral("Wayland (sway + portal)")};
    {
        WaylandSession session({size.width(), size.height(), picture, true});
        QString error;
        if (!session.start(&error))
            wayland.error = error;
        else
            measure(session, wayland, rounds, QStringLiteral("sway"));
    }
    print(wayland);
    return 0;
}
