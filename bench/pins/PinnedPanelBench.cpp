// Driver: how fast a capture is pinned, and what pinned captures cost in
// memory, on a real X server.
//
// Time: from the moment the grabbed image is handed over (the mouse-up has
// already been turned into pixels) to the pinned panel being mapped, exposed,
// painted and its pixels accepted by the X server (a round trip after the
// paint). The panel is built, ordered front and the event loop is run until
// the window is exposed and its first frame is flushed.
//
// Memory: resident set size before pinning (after one pin has been made and
// closed, so that one-time set-up such as fonts and shared-memory buffers is
// in the baseline), with 20 pinned 800 x 600 captures, and after closing them
// all (closed panels are deleted, then malloc_trim returns freed heap).
//
// Runs on $DISPLAY, or on a private Xvfb when none is set.
#include "pins/FloatingCaptureContentView.h"
#include "pins/FloatingCapturePanel.h"
#include "pins/PinHeadView.h"
#include "platform/DesktopCoordinates.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

std::unique_ptr<QProcess> startPrivateServer()
{
    auto server = std::make_unique<QProcess>();
    server->setProgram(QStringLiteral("Xvfb"));
    server->setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                          QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                          QStringLiteral("0"), QStringLiteral("1920x1080x24")});
    server->start();
    if (!server->waitForStarted(5000))
        return nullptr;
    QByteArray number;
    while (!number.contains('\n') && server->waitForReadyRead(10000))
        number += server->readAllStandardOutput();
    if (number.trimmed().isEmpty())
        return nullptr;
    qputenv("DISPLAY", ":" + number.trimmed());
    return server;
}

double residentMegabytes()
{
    FILE *file = std::fopen("/proc/self/statm", "r");
    long size = 0;
    long resident = 0;
    if (file) {
        if (std::fscanf(file, "%ld %ld", &size, &resident) != 2)
            resident = 0;
        std::fclose(file);
    }
    return resident * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

QImage screenImage(int width, int height, quint32 seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = 0xff000000u | (random.generate() & 0xffffffu);
    }
    return image;
}

CaptureItem itemFor(const QRect &qtRect)
{
    return CaptureItem::taken(DesktopCoordinates::fromQt(QRectF(qtRect)));
}

void serverRoundTrip()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return;
    xcb_connection_t *connection = x11->connection();
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

// Pins one capture and returns the milliseconds until it is on screen.
double pinOnce(const QImage &image, const QRect &rect, std::unique_ptr<FloatingCapturePanel> &out)
{
    const auto start = std::chrono::steady_clock::now();
    auto panel = std::make_unique<FloatingCapturePanel>(image, itemFor(rect));
    const auto built = std::chrono::steady_clock::now();
    panel->orderFront();
    const auto shown = std::chrono::steady_clock::now();
    QElapsedTimer limit;
    limit.start();
    while ((!panel->windowHandle()->isExposed() || !panel->pin()->windowHandle()->isExposed()) &&
           limit.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Exposure paints and flushes the first frame; the round trip waits until
    // the server has taken it.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    serverRoundTrip();
    const auto end = std::chrono::steady_clock::now();
    if (qEnvironmentVariableIsSet("PIN_BENCH_DETAIL"))
        std::printf("  build %.2f show %.2f expose+paint %.2f\n",
                    std::chrono::duration<double, std::milli>(built - start).count(),
                    std::chrono::duration<double, std::milli>(shown - built).count(),
                    std::chrono::duration<double, std::milli>(end - shown).count());
    out = std::move(panel);
    return std::chrono::duration<double, std::milli>(end - start).count();
}

void drain()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    serverRoundTrip();
}

void timeSize(int width, int height, int runs)
{
    std::vector<double> times;
    const QRect rect(100, 100, width, height);
    for (int i = 0; i < runs + 3; ++i) {
        const QImage image = screenImage(width, height, quint32(i + 1));
        std::unique_ptr<FloatingCapturePanel> panel;
        const double ms = pinOnce(image, rect, panel);
        if (i >= 3)
            times.push_back(ms);
        panel->orderOut();
        panel.reset();
        drain();
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    const double p90 = times[size_t(double(times.size()) * 0.9)];
    std::printf("pin %dx%d: median %.2f ms, p90 %.2f ms, min %.2f ms, max %.2f ms (%zu runs)\n", width, height, median,
                p90, times.front(), times.back(), times.size());
}

void measureMemory()
{
    // One pin made and closed first: one-time set-up belongs to the baseline.
    {
        std::unique_ptr<FloatingCapturePanel> warm;
        pinOnce(screenImage(800, 600, 99), QRect(50, 50, 800, 600), warm);
        warm->orderOut();
    }
    drain();
    malloc_trim(0);
    const double before = residentMegabytes();

    std::vector<FloatingCapturePanel *> open;
    for (int i = 0; i < 20; ++i) {
        std::unique_ptr<FloatingCapturePanel> panel;
        pinOnce(screenImage(800, 600, quint32(1000 + i)), QRect(20 + 30 * i, 20 + 20 * i, 800, 600), panel);
        FloatingCapturePanel *raw = panel.release();
        // As the capture flow does: closing forgets the panel and releases it.
        raw->onClose = [raw] { raw->deleteLater(); };
        open.push_back(raw);
    }
    drain();
    const double pinned = residentMegabytes();

    for (FloatingCapturePanel *panel : open)
        panel->closeAction();
    open.clear();
    drain();
    malloc_trim(0);
    const double after = residentMegabytes();
    std::printf("resident memory: before %.1f MB, with 20 pinned 800x600 captures %.1f MB, after closing them "
                "%.1f MB (%+.1f %% of before)\n",
                before, pinned, after, (after - before) / before * 100.0);
}

} // namespace

int main(int argc, char **argv)
{
    std::unique_ptr<QProcess> server;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        server = startPrivateServer();
        if (!server) {
            std::fprintf(stderr, "no DISPLAY and no Xvfb to start\n");
            return 1;
        }
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    int status = 0;
    {
        QApplication app(argc, argv);
        const int runs = argc > 1 ? std::max(5, atoi(argv[1])) : 30;
        timeSize(400, 300, runs);
        timeSize(800, 600, runs);
        measureMemory();
    }
    if (server) {
        server->terminate();
        server->waitForFinished(3000);
    }
    return status;
}
