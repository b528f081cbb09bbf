// Capture latency and memory of the real tacklet program, measured from
// outside by a second X client, as a user meets them.
//
//   bench_capture_latency [rounds] [WIDTHxHEIGHT]
//
// For each desktop (2560 x 800 and 7680 x 2160, two monitors side by side) it
// starts a private Xvfb with openbox and trayer, shows photo-like pictures of
// 400 x 300 and 800 x 600 pixels, starts tacklet and then, per round, with
// XTest input from the measuring client:
//   - presses Ctrl+Shift+2, holds it 60 ms as a quick hand does (people hold
//     a key 60-120 ms), releases it and times from the release of the 2 key,
//     which starts the capture, until the overlay is mapped (the first
//     request after the start, and the later ones),
//   - drags over a picture and times from the mouse-up until the clipboard
//     answers TARGETS, until the PNG bytes arrive, and until the pinned
//     capture's own window (the picture, not its edge or pin head) is mapped,
//     and until the overlay is gone: the pin is mapped beneath the overlay,
//     which goes once the pin has painted, so "pin in view" is the later of
//     the two,
//   - at the end, drags in steps as a moving hand does and times each pointer
//     move until the overlay has drawn the selection's outline there, and
//     captures 800 x 600 ten times more without pasting, to tell what the
//     paste right after the mouse-up adds to the pin's time, and then maps a
//     plain borderless window of the same size ten times from the measuring
//     client, to tell what the window manager takes for any new window,
// and reads the program's resident memory (VmRSS) when idle, once the 400 x 300
// pins (each closed before the next capture) are gone, with 20 pinned 800 x 600
// captures, and after those pins were closed with double-clicks.
//
// TACKLET_TRACE_LATENCY=1 adds the program's own steps (=all: everything it
// printed), TACKLET_BENCH_MAPPINGS=1 its largest memory mappings, and
// TACKLET_BENCH_NO_WINDOW_MANAGER=1 runs without openbox, to see what the
// window manager adds, and TACKLET_BENCH_KEY_HOLD_MS=N holds the shortcut N
// milliseconds instead (0: press and release at once). TACKLET_BENCH_ATTACH_SECONDS
// pauses the run for a profiler (see pauseForProfiler), and TACKLET_BENCH_ROUNDS=1
// prints each round's pin times, to see them change as pins build up.
#include "XTestClient.h"
#include "support/TackletProcess.h"
#include "support/TestPattern.h"
#include "support/XSession.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace {

using namespace LatencyBench;

// How long the shortcut is held before it is let go.
int keyHoldMilliseconds()
{
    bool ok = false;
    const int fromEnvironment = qEnvironmentVariableIntValue("TACKLET_BENCH_KEY_HOLD_MS", &ok);
    return ok && fromEnvironment >= 0 ? fromEnvironment : 60;
}

xcb_atom_t internAtom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return atom;
}

// Key codes of the default evdev layout.
constexpr uint8_t controlKey = 37;
constexpr uint8_t shiftKey = 50;
constexpr uint8_t twoKey = 11;
constexpr uint8_t escapeKey = 9;

// The measuring client: sends XTest input, sees windows being mapped and the
// clipboard changing hands, and pastes like an application would.
class Observer : public XTestClient
{
public:
    explicit Observer(const QByteArray &display) : XTestClient(display), windows(display)
    {
        window = xcb_generate_id(c);
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        clipboard = internAtom(c, "CLIPBOARD");
        png = internAtom(c, "image/png");
        targets = internAtom(c, "TARGETS");
        incr = internAtom(c, "INCR");
        targetsProperty = internAtom(c, "TACKLET_BENCH_TARGETS");
        pngProperty = internAtom(c, "TACKLET_BENCH_PASTE");
        const xcb_query_extension_reply_t *xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
        xfixesEvent = xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY;
        std::free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
        xcb_xfixes_select_selection_input(c, window, clipboard, XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
        xcb_flush(c);
    }

    // Presses the shortcut, holds it and lets go; the moment the server has
    // taken the release of the 2 key.
    Clock::time_point pressShortcut(int holdMilliseconds)
    {
        fake(2, controlKey);
        fake(2, shiftKey);
        fake(2, twoKey);
        if (holdMilliseconds > 0) {
            sync();
            QThread::msleep(holdMilliseconds);
        }
        fake(3, twoKey);
        sync();
        const Clock::time_point released = Clock::now();
        fake(3, shiftKey);
        fake(3, controlKey);
        return released;
    }

    // When the pixel at p of the screen turns white, polled.
    std::optional<Clock::time_point> waitForWhite(const QPoint &p, int timeoutMs)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < deadline) {
            xcb_get_image_reply_t *reply = xcb_get_image_reply(
                c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(p.x()), int16_t(p.y()), 1, 1, ~0u),
                nullptr);
            uint32_t pixel = 0;
            if (reply && xcb_get_image_data_length(reply) >= 4)
                std::memcpy(&pixel, xcb_get_image_data(reply), 4);
            std::free(reply);
            if ((pixel & 0xffffff) == 0xffffff)
                return Clock::now();
            QThread::usleep(200);
        }
        return std::nullopt;
    }

    struct Outcome
    {
        std::optional<Clock::time_point> targets, delivered, pinMapped, overlayGone;
        QByteArray bytes;
    };

    // Whether the measuring client pastes the capture as soon as the
    // clipboard changes hands, or leaves it alone.
    enum class Paste { RightAway, Never };

    // After a mouse-up: follows the clipboard changing hands (then asks for
    // TARGETS, then for image/png), the managed window of the picture's size
    // being mapped (the pinned capture itself, not its edge or pin head) and
    // the overlay, which covers the pin until the pin has painted, going.
    Outcome followCapture(Clock::time_point mouseUp, const QSize &pictureSize, int timeoutMs, Paste paste)
    {
        Outcome outcome;
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        bool incrTransfer = false;
        size_t windowChangesRead = 0;
        while ((paste == Paste::RightAway && !outcome.delivered) || !outcome.pinMapped || !outcome.overlayGone) {
            const std::vector<WindowWatcher::Change> changes = windows.changesSince(mouseUp);
            for (; windowChangesRead < changes.size(); ++windowChangesRead) {
                const WindowWatcher::Change &change = changes[windowChangesRead];
                // The window manager maps its frame, as large as the
                // borderless pinned capture, around it.
                if (change.kind == WindowWatcher::Change::Mapped && !outcome.pinMapped && !change.overrideRedirect &&
                    sizeOf(change.window) == pictureSize)
                    outcome.pinMapped = change.at;
                if (change.kind == WindowWatcher::Change::Unmapped && !outcome.overlayGone && isOverlay(change.window))
                    outcome.overlayGone = change.at;
            }
            if (Clock::now() >= deadline)
                break;
            xcb_generic_event_t *event = nextEvent(std::min(deadline, Clock::now() + std::chrono::milliseconds(2)));
            if (!event)
                continue;
            const uint8_t kind = event->response_type & 0x7f;
            if (kind == xfixesEvent && paste == Paste::Never) {
                // Left alone.
            } else if (kind == xfixesEvent) {
                const xcb_timestamp_t time =
                    reinterpret_cast<xcb_xfixes_selection_notify_event_t *>(event)->selection_timestamp;
                ownerTime = time;
                xcb_convert_selection(c, window, clipboard, targets, targetsProperty, time);
                xcb_flush(c);
            } else if (kind == XCB_SELECTION_NOTIFY) {
                const auto *notify = reinterpret_cast<xcb_selection_notify_event_t *>(event);
                if (notify->target == targets && !outcome.targets) {
                    outcome.targets = Clock::now();
                    xcb_convert_selection(c, window, clipboard, png, pngProperty, ownerTime);
                    xcb_flush(c);
                } else if (notify->target == png) {
                    xcb_atom_t type = XCB_ATOM_NONE;
                    outcome.bytes = takeProperty(pngProperty, &type);
                    if (type == incr) {
                        incrTransfer = true;
                        outcome.bytes.clear();
                    } else {
                        outcome.delivered = Clock::now();
                    }
                }
            } else if (kind == XCB_PROPERTY_NOTIFY && incrTransfer) {
                const auto *property = reinterpret_cast<xcb_property_notify_event_t *>(event);
                if (property->atom == pngProperty && property->state == XCB_PROPERTY_NEW_VALUE) {
                    xcb_atom_t type = XCB_ATOM_NONE;
                    const QByteArray piece = takeProperty(pngProperty, &type);
                    if (piece.isEmpty()) {
                        incrTransfer = false;
                        outcome.delivered = Clock::now();
                    }
                    outcome.bytes += piece;
                }
            }
            std::free(event);
        }
        return outcome;
    }

    // Maps a borderless window of the size where the pins are, as any
    // program's window is mapped, and times it until the window manager has
    // mapped its frame: what openbox alone takes for a new window at that
    // moment, the floor under "pin mapped". Null when it was not mapped.
    std::optional<double> mapPlainWindow(const QRect &area, int timeoutMs)
    {
        const xcb_window_t plain = xcb_generate_id(c);
        const uint32_t background = 0x303030;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, plain, root, int16_t(area.x()), int16_t(area.y()),
                          uint16_t(area.width()), uint16_t(area.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, &background);
        // Motif hints with decorations given, and none, as the pins have.
        const uint32_t motifHints[5] = {2, 0, 0, 0, 0};
        const xcb_atom_t motif = internAtom(c, "_MOTIF_WM_HINTS");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, plain, motif, motif, 32, 5, motifHints);
        const char name[] = "Plain window";
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, plain, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            uint32_t(sizeof name - 1), name);
        sync();
        const Clock::time_point requested = Clock::now();
        xcb_map_window(c, plain);
        xcb_flush(c);
        std::optional<double> mapped;
        const auto deadline = requested + std::chrono::milliseconds(timeoutMs);
        size_t changesRead = 0;
        while (!mapped && Clock::now() < deadline) {
            const std::vector<WindowWatcher::Change> changes = windows.changesSince(requested);
            for (; changesRead < changes.size() && !mapped; ++changesRead) {
                const WindowWatcher::Change &change = changes[changesRead];
                if (change.kind == WindowWatcher::Change::Mapped && !change.overrideRedirect &&
                    sizeOf(change.window) == area.size())
                    mapped = millisecondsBetween(requested, change.at);
            }
            QThread::usleep(500);
        }
        xcb_destroy_window(c, plain);
        sync();
        return mapped;
    }

private:
    // The overlay's windows are override-redirect and cover a whole monitor
    // (the "Copied" note, the other one, is small).
    bool isOverlay(xcb_window_t window)
    {
        xcb_get_window_attributes_reply_t *attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
        const bool overrideRedirect = attributes && attributes->override_redirect;
        std::free(attributes);
        const QSize size = overrideRedirect ? sizeOf(window) : QSize();
        return size.width() >= 1000 && size.height() >= 700;
    }

    QSize sizeOf(xcb_window_t mapped)
    {
        xcb_get_geometry_reply_t *reply = xcb_get_geometry_reply(c, xcb_get_geometry(c, mapped), nullptr);
        const QSize size = reply ? QSize(reply->width, reply->height) : QSize();
        std::free(reply);
        return size;
    }

    QByteArray takeProperty(xcb_atom_t property, xcb_atom_t *type)
    {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            c, xcb_get_property(c, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0x1fffffff), nullptr);
        QByteArray bytes;
        if (reply) {
            *type = reply->type;
            bytes = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                               xcb_get_property_value_length(reply));
            std::free(reply);
        }
        xcb_flush(c);
        return bytes;
    }

    WindowWatcher windows;
    xcb_window_t window = 0;
    xcb_atom_t clipboard = 0, png = 0, targets = 0, incr = 0, targetsProperty = 0, pngProperty = 0;
    xcb_timestamp_t ownerTime = XCB_CURRENT_TIME;
    uint8_t xfixesEvent = 0;
};

// The program's resident memory in MB.
double residentMegabytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// The mappings holding the most resident memory, largest first.
void printLargestMappings(qint64 pid)
{
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!smaps.open(QIODevice::ReadOnly))
        return;
    std::vector<std::pair<double, QByteArray>> mappings;
    QByteArray current;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        if (!line.isEmpty() && !line.endsWith(" kB") && line.contains('-'))
            current = line;
        else if (line.startsWith("Rss:"))
            mappings.emplace_back(line.mid(4).trimmed().split(' ').value(0).toDouble() / 1024.0, current);
    }
    std::sort(mappings.begin(), mappings.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (size_t i = 0; i < std::min<size_t>(20, mappings.size()); ++i)
        std::fprintf(stderr, "%7.2f MB  %s\n", mappings[i].first, mappings[i].second.constData());
}

// With TACKLET_BENCH_ATTACH_SECONDS=N the run stops N seconds when the program
// is idle and again once the pins are closed, so that a profiler can be
// attached (heaptrack -p PID) and what the pins left behind read at the end.
void pauseForProfiler(qint64 pid, const char *moment)
{
    const int seconds = qEnvironmentVariableIntValue("TACKLET_BENCH_ATTACH_SECONDS");
    if (seconds <= 0)
        return;
    std::fprintf(stderr, "tacklet (process %lld) %s; waiting %d s\n", pid, moment, seconds);
    QThread::sleep(seconds);
}

struct Figures
{
    QString desktop;
    std::vector<double> firstOverlay, overlay, targets, png, pinSmall, pinLarge, inViewSmall, inViewLarge, dragMoves,
        pinLargeUnpasted, plainWindow;
    double idle = -1, afterSmall = -1, pinned = -1, afterClosing = -1;
    int pinsLeft = 0;
    int repeatedCloses = 0;
    bool exact = true;
    int failures = 0;
};

class Run
{
public:
    Run(XSession &session, Observer &observer, TackletProcess &app) : session(session), observer(observer), app(app) {}

    // One capture of the area; false when a step did not happen in time.
    bool capture(const QRect &area, Figures &figures, bool first, Observer::Paste paste = Observer::Paste::RightAway)
    {
        observer.drain();
        const auto requested = observer.pressShortcut(keyHoldMilliseconds());
        observer.sync();
        const auto mapped = observer.waitForMapped(XTestClient::Kind::OverrideRedirect, 5000);
        if (!mapped)
            return false;
        (first ? figures.firstOverlay : figures.overlay).push_back(millisecondsBetween(requested, *mapped));
        // Let the overlay take the pointer before the drag starts.
        QThread::msleep(100);
        observer.moveTo(area.topLeft());
        observer.fake(4, 1);
        observer.moveTo(area.center());
        observer.moveTo(area.topLeft() + QPoint(area.width(), area.height()));
        observer.sync();
        QThread::msleep(30);
        observer.drain();
        observer.fake(5, 1);
        observer.sync();
        const auto mouseUp = Clock::now();
        const Observer::Outcome outcome = observer.followCapture(mouseUp, area.size(), 8000, paste);
        if (paste == Observer::Paste::Never) {
            if (!outcome.pinMapped || !outcome.overlayGone)
                return false;
            figures.pinLargeUnpasted.push_back(millisecondsBetween(mouseUp, *outcome.pinMapped));
            return true;
        }
        if (!outcome.targets || !outcome.delivered || !outcome.pinMapped || !outcome.overlayGone)
            return false;
        figures.targets.push_back(millisecondsBetween(mouseUp, *outcome.targets));
        figures.png.push_back(millisecondsBetween(mouseUp, *outcome.delivered));
        const double pinMapped = millisecondsBetween(mouseUp, *outcome.pinMapped);
        const double inView = millisecondsBetween(mouseUp, std::max(*outcome.pinMapped, *outcome.overlayGone));
        (area.width() == 400 ? figures.pinSmall : figures.pinLarge).push_back(pinMapped);
        (area.width() == 400 ? figures.inViewSmall : figures.inViewLarge).push_back(inView);
        if (qEnvironmentVariableIsSet("TACKLET_BENCH_ROUNDS"))
            std::fprintf(stderr, "round %dx%d: pin mapped %.1f, in view %.1f\n", area.width(), area.height(), pinMapped,
                         inView);
        const QImage pasted = QImage::fromData(outcome.bytes, "PNG").convertToFormat(QImage::Format_RGB32);
        figures.exact = figures.exact && pasted == testPattern(area.size(), area.width() == 400 ? 11 : 12);
        return true;
    }

    // A drag on the first monitor as a moving hand sends it, a pointer move
    // every 16 ms, each timed until the overlay has drawn the selection's
    // outline out to the new corner; then Escape, which captures nothing.
    bool drag(Figures &figures)
    {
        observer.drain();
        observer.pressShortcut(keyHoldMilliseconds());
        observer.sync();
        if (!observer.waitForMapped(XTestClient::Kind::OverrideRedirect, 5000))
            return false;
        // A cold overlay paints its fresh screens first.
        QThread::msleep(1500);
        const QPoint origin(100, 100);
        QPoint corner = origin + QPoint(20, 20);
        observer.moveTo(origin);
        observer.fake(4, 1);
        observer.moveTo(corner);
        observer.sync();
        // The drag's start dims everything once.
        QThread::msleep(300);
        bool complete = true;
        auto next = Clock::now();
        for (int step = 0; step < 40 && complete; ++step) {
            next += std::chrono::milliseconds(16);
            std::this_thread::sleep_until(next);
            corner += QPoint(12, 8);
            observer.moveTo(corner);
            observer.sync();
            const auto moved = Clock::now();
            // On the top edge, away from the guide lines at the corner, and
            // dimmed before this move.
            const auto drawn = observer.waitForWhite(QPoint(corner.x() - 3, origin.y()), 2000);
            if (drawn)
                figures.dragMoves.push_back(millisecondsBetween(moved, *drawn));
            complete = drawn.has_value();
            next = std::max(next, Clock::now());
        }
        observer.fake(2, escapeKey);
        observer.fake(3, escapeKey);
        observer.sync();
        QThread::msleep(300);
        observer.fake(5, 1);
        observer.sync();
        QThread::msleep(300);
        return complete;
    }

    // How many pinned captures are on the screen.
    int visiblePins() const
    {
        // xdotool's search gives up, finding nothing, when a window goes while
        // it looks (the pictures' windows are destroyed when their program is
        // ended): an empty answer is asked again.
        for (int attempt = 0;; ++attempt) {
            const XSession::Result found =
                session.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                 QStringLiteral("^Pinned capture$")});
            const int count = int(QString::fromLatin1(found.out).split(u'\n', Qt::SkipEmptyParts).size());
            if (count > 0 || attempt == 3)
                return count;
            QThread::msleep(100);
        }
    }

    // Double-clicks the pin at p; a pin still open afterwards gets one more
    // double-click, counted.
    void closePinAt(const QPoint &p, Figures &figures)
    {
        const int before = visiblePins();
        for (int attempt = 0; attempt < 2; ++attempt) {
            session.xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
            session.xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                             QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
            QThread::msleep(250);
            if (visiblePins() < before)
                return;
            ++figures.repeatedCloses;
        }
    }

    XSession &session;
    Observer &observer;
    TackletProcess &app;
};

Figures measure(int width, int height, int rounds)
{
    Figures figures;
    figures.desktop = QStringLiteral("%1 x %2").arg(width).arg(height);
    XSession::Options options;
    options.width = width;
    options.height = height;
    options.windowManager = qEnvironmentVariableIsSet("TACKLET_BENCH_NO_WINDOW_MANAGER")
                                ? XSession::WindowManager::None
                                : XSession::WindowManager::Openbox;
    options.trayHost = XSession::TrayHost::Trayer;
    XSession session(options);
    QString error;
    if (!session.start(&error)) {
        std::fprintf(stderr, "cannot start the X session: %s\n", qPrintable(error));
        figures.failures = -1;
        return figures;
    }
    const QRect small(200, 150, 400, 300);
    const QRect large(700, 100, 800, 600);
    // The pictures stay above managed windows: they are taken away while
    // pins are closed, so that the double-clicks reach the pins.
    QProcess patterns;
    patterns.setProcessEnvironment(session.environment());
    const auto showPatterns = [&] {
        patterns.start(QStringLiteral(TACKLET_TEST_PATTERN),
                       {QStringLiteral("200,150,400,300,11"), QStringLiteral("700,100,800,600,12")});
        XSession::waitFor([&] { return patterns.canReadLine() || patterns.waitForReadyRead(50); }, 10000);
    };
    // The "Copied" note of the capture before is mapped outside the window
    // manager too, above the pictures: each capture first puts them back on top.
    const auto raisePatterns = [&] {
        patterns.readAll();
        patterns.write("raise\n");
        QByteArray answer;
        XSession::waitFor(
            [&] {
                if (patterns.waitForReadyRead(50))
                    answer += patterns.readAll();
                return answer.contains("raised");
            },
            5000);
    };
    const auto hidePatterns = [&] {
        patterns.kill();
        patterns.waitForFinished(3000);
    };
    showPatterns();

    TackletProcess app(session);
    if (!app.start() || !app.waitForLog(QStringLiteral(" app opened, "), 15000)) {
        std::fprintf(stderr, "tacklet did not start\n");
        figures.failures = -1;
        return figures;
    }
    QThread::msleep(2000);
    figures.idle = residentMegabytes(app.processId());
    if (qEnvironmentVariableIsSet("TACKLET_BENCH_MAPPINGS"))
        printLargestMappings(app.processId());
    pauseForProfiler(app.processId(), "idle");

    Observer observer(session.display().toLocal8Bit());
    if (!observer.usable()) {
        std::fprintf(stderr, "the server has no XTest\n");
        figures.failures = -1;
        return figures;
    }
    Run run(session, observer, app);
    bool first = true;
    // 400 x 300: each pin is closed again before the next round.
    for (int round = 0; round < rounds; ++round) {
        raisePatterns();
        if (!run.capture(small, figures, first))
            ++figures.failures;
        first = false;
        QThread::msleep(3300); // the "Copied" note leaves after 3 s
        hidePatterns();
        run.closePinAt(small.center(), figures);
        showPatterns();
    }
    // Memory that stays once a few pins have come and gone: what the first
    // uses add, against what the 20 pins below leave.
    QThread::msleep(12000);
    figures.afterSmall = residentMegabytes(app.processId());
    // 20 pinned 800 x 600 captures, then all closed.
    for (int round = 0; round < 20; ++round) {
        raisePatterns();
        if (!run.capture(large, figures, false))
            ++figures.failures;
        QThread::msleep(150);
    }
    QThread::msleep(3500);
    figures.pinned = residentMegabytes(app.processId());
    hidePatterns();
    for (int pin = 0; pin < 20; ++pin)
        run.closePinAt(large.center() + QPoint(0, 100), figures);
    // The overlay keeps its desktop-sized memory for 10 s after a capture.
    QThread::msleep(12000);
    figures.afterClosing = residentMegabytes(app.processId());
    figures.pinsLeft = run.visiblePins();
    // Last, so as to change none of the figures above.
    if (!run.drag(figures))
        ++figures.failures;
    // The 800 x 600 captures again with nobody pasting them: how much of the
    // pin's time is the server also handing the PNG to another client.
    showPatterns();
    for (int round = 0; round < 10; ++round) {
        raisePatterns();
        if (!run.capture(large, figures, false, Observer::Paste::Never))
            ++figures.failures;
        QThread::msleep(150);
    }
    // A plain window of another program where those pins are, mapped as
    // often: how long the window manager takes for any new window.
    for (int round = 0; round < 10; ++round) {
        if (const std::optional<double> mapped = observer.mapPlainWindow(large, 5000))
            figures.plainWindow.push_back(*mapped);
        else
            ++figures.failures;
        QThread::msleep(150);
    }
    // With TACKLET_BENCH_MAPPINGS set: where the resident memory is.
    if (qEnvironmentVariableIsSet("TACKLET_BENCH_MAPPINGS"))
        printLargestMappings(app.processId());
    pauseForProfiler(app.processId(), "pins closed");
    app.stop();
    // With TACKLET_TRACE_LATENCY set the program reports its own steps.
    if (qEnvironmentVariableIsSet("TACKLET_TRACE_LATENCY")) {
        const QStringList lines = app.standardOutput().split(u'\n');
        for (const QString &line : lines)
            if (qgetenv("TACKLET_TRACE_LATENCY") == "all" || line.startsWith(QStringLiteral("[latency]")) ||
                line.startsWith(QStringLiteral("[pin")))
                std::fprintf(stderr, "%s\n", qPrintable(line));
    }
    return figures;
}

void print(const Figures &f)
{
    std::printf("\n%s desktop (two monitors), %s and trayer running, shortcut held %d ms%s\n", qPrintable(f.desktop),
                qEnvironmentVariableIsSet("TACKLET_BENCH_NO_WINDOW_MANAGER") ? "no window manager" : "openbox",
                keyHoldMilliseconds(),
                f.failures ? qPrintable(QStringLiteral(", %1 rounds incomplete").arg(f.failures)) : "");
    std::printf("%-46s %10s %10s %8s %10s\n", "measure", "median ms", "max ms", "rounds", "target ms");
    const auto row = [](const char *name, const std::vector<double> &v, const char *target) {
        std::printf("%-46s %10.1f %10.1f %8zu %10s\n", name, median(v), maximum(v), v.size(), target);
    };
    row("shortcut -> overlay mapped (first)", f.firstOverlay, "15");
    row("shortcut -> overlay mapped (steady)", f.overlay, "15");
    row("mouse-up -> TARGETS answered", f.targets, "5");
    row("mouse-up -> PNG bytes at another client", f.png, "25");
    row("mouse-up -> pin mapped, 400 x 300", f.pinSmall, "10");
    row("mouse-up -> pin mapped, 800 x 600", f.pinLarge, "10");
    row("mouse-up -> pin in view, 400 x 300", f.inViewSmall, "-");
    row("mouse-up -> pin in view, 800 x 600", f.inViewLarge, "-");
    row("pointer move in a drag -> outline drawn", f.dragMoves, "-");
    row("mouse-up -> pin mapped, 800 x 600, no paste", f.pinLargeUnpasted, "-");
    row("plain window, 800 x 600: map request -> mapped", f.plainWindow, "-");
    std::printf("%-46s %10.1f MB (target 30)\n", "idle RSS", f.idle);
    std::printf("%-46s %10.1f MB\n", "RSS 12 s after the 400 x 300 pins closed", f.afterSmall);
    std::printf("%-46s %10.1f MB\n", "RSS with 20 pinned 800 x 600 captures", f.pinned);
    std::printf("%-46s %10.1f MB (target idle + 10 %%), %d pins left open, %d double-clicks repeated\n",
                "RSS 12 s after closing them", f.afterClosing, f.pinsLeft, f.repeatedCloses);
    std::printf("pasted pixels %s\n", f.exact ? "equal the pictures" : "DIFFER from the pictures");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 10;
    QList<QSize> desktops{QSize(2560, 800), QSize(7680, 2160)};
    if (argc > 2) {
        // One desktop only, for a quicker look.
        const QList<QByteArray> sides = QByteArray(argv[2]).split('x');
        if (sides.size() == 2)
            desktops = {QSize(sides[0].toInt(), sides[1].toInt())};
    }
    bool ok = true;
    for (const QSize desktop : std::as_const(desktops)) {
        const Figures figures = measure(desktop.width(), desktop.height(), rounds);
        print(figures);
        ok = ok && figures.failures == 0 && figures.exact;
    }
    return ok ? 0 : 1;
}
