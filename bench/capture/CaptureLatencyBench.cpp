// Capture latency on a real X server, measured from a second X client.
//
//   bench_capture_latency [rounds]
//
// Uses $DISPLAY when set, else starts a private Xvfb with two monitors. Shows
// a photo-like 400 x 300 picture, then for each round: asks the coordinator for
// a capture and times until the overlay window is mapped (as another client
// sees it), drags over the picture, and times from the mouse-up until the
// clipboard owner changes (image/png offered) and until another client holds
// the PNG bytes. Also times the raw xcb_get_image of the same area (the floor)
// against the program's own screen reads. Prints medians side by side.
#include "capture/CaptureCoordinator.h"
#include "capture/ScreenCaptureService.h"
#include "capture/SelectionOverlayController.h"
#include "capture/SelectionView.h"
#include "library/LibraryViewModel.h"
#include "platform/InMemoryUserDefaults.h"
#include "platform/XcbScreenGrabber.h"
#include "support/TestPattern.h"
#include "support/XSession.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <optional>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double maximum(const std::vector<double> &values)
{
    return values.empty() ? -1 : *std::max_element(values.begin(), values.end());
}

class PatternWindow : public QWidget
{
public:
    PatternWindow(const QImage &picture, const QPoint &topLeft)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint), m_picture(picture)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(QRect(topLeft, picture.size()));
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).drawImage(QPoint(0, 0), m_picture); }

private:
    QImage m_picture;
};

xcb_atom_t internAtom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return atom;
}

// The other X client: sees windows being mapped and the clipboard changing
// hands, and reads the clipboard like a paste would.
class Observer
{
public:
    Observer()
    {
        c = xcb_connect(nullptr, nullptr);
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        root = screen->root;
        window = xcb_generate_id(c);
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        const uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &rootMask);
        clipboard = internAtom(c, "CLIPBOARD");
        png = internAtom(c, "image/png");
        incr = internAtom(c, "INCR");
        property = internAtom(c, "TACKLET_BENCH_PASTE");
        const xcb_query_extension_reply_t *xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
        xfixesEvent = xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY;
        std::free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
        xcb_xfixes_select_selection_input(c, window, clipboard, XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
        xcb_flush(c);
    }

    ~Observer() { xcb_disconnect(c); }

    // Drops whatever arrived so far.
    void drain()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(c))
            std::free(event);
    }

    // Blocks until an override-redirect window is mapped.
    Clock::time_point waitForOverlayMapped()
    {
        for (;;) {
            xcb_generic_event_t *event = xcb_wait_for_event(c);
            if (!event)
                return Clock::now();
            const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                                reinterpret_cast<xcb_map_notify_event_t *>(event)->override_redirect;
            std::free(event);
            if (mapped)
                return Clock::now();
        }
    }

    // Blocks until the clipboard changes hands, then pastes image/png.
    struct Paste
    {
        Clock::time_point offered;
        Clock::time_point delivered;
        QByteArray bytes;
    };
    Paste waitForOfferAndPaste()
    {
        Paste paste;
        for (;;) {
            xcb_generic_event_t *event = xcb_wait_for_event(c);
            if (!event)
                return paste;
            const bool offered = (event->response_type & 0x7f) == xfixesEvent;
            xcb_timestamp_t time = XCB_CURRENT_TIME;
            if (offered)
                time = reinterpret_cast<xcb_xfixes_selection_notify_event_t *>(event)->selection_timestamp;
            std::free(event);
            if (offered) {
                paste.offered = Clock::now();
                xcb_convert_selection(c, window, clipboard, png, property, time);
                xcb_flush(c);
                break;
            }
        }
        for (;;) {
            xcb_generic_event_t *event = xcb_wait_for_event(c);
            if (!event)
                return paste;
            const bool notified = (event->response_type & 0x7f) == XCB_SELECTION_NOTIFY;
            std::free(event);
            if (notified)
                break;
        }
        xcb_atom_t type = XCB_ATOM_NONE;
        paste.bytes = takeProperty(&type);
        if (type == incr) {
            // Sent in pieces: each deleted property asks for the next one.
            paste.bytes.clear();
            for (;;) {
                xcb_generic_event_t *event = xcb_wait_for_event(c);
                if (!event)
                    break;
                const bool newValue =
                    (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                    reinterpret_cast<xcb_property_notify_event_t *>(event)->state == XCB_PROPERTY_NEW_VALUE;
                std::free(event);
                if (!newValue)
                    continue;
                const QByteArray piece = takeProperty(&type);
                if (piece.isEmpty())
                    break;
                paste.bytes += piece;
            }
        }
        paste.delivered = Clock::now();
        return paste;
    }

    // The floor: one plain GetImage of the area.
    double timeRawGetImage(const QRect &area)
    {
        const auto start = Clock::now();
        xcb_get_image_reply_t *reply =
            xcb_get_image_reply(c,
                                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(area.x()), int16_t(area.y()),
                                              uint16_t(area.width()), uint16_t(area.height()), ~0u),
                                nullptr);
        const auto end = Clock::now();
        std::free(reply);
        return millisecondsBetween(start, end);
    }

private:
    QByteArray takeProperty(xcb_atom_t *type)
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

    xcb_connection_t *c = nullptr;
    xcb_window_t root = 0;
    xcb_window_t window = 0;
    xcb_atom_t clipboard = 0, png = 0, incr = 0, property = 0;
    uint8_t xfixesEvent = 0;
};

// Runs the event loop until the future is ready.
template <typename T> T serveUntilReady(std::future<T> &future)
{
    while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return future.get();
}

} // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    std::unique_ptr<XSession> session;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        session = std::make_unique<XSession>();
        QString error;
        if (!session->start(&error)) {
            std::fprintf(stderr, "cannot start Xvfb: %s\n", qPrintable(error));
            return 1;
        }
        qputenv("DISPLAY", session->display().toLocal8Bit());
    }
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    const QRect area(200, 150, 400, 300);
    const QImage picture = testPattern(area.size(), 11);
    PatternWindow pattern(picture, area.topLeft());
    pattern.show();
    XcbScreenGrabber grabber;
    if (!XSession::waitFor([&] { return grabber.grab(area) == picture; }, 5000)) {
        std::fprintf(stderr, "the picture did not show\n");
        return 1;
    }

    Observer observer;
    InMemoryUserDefaults defaults;
    LibraryViewModel library(CaptureStore::Build{true, QStringLiteral("bench.capture")});
    CaptureCoordinator coordinator(defaults);
    coordinator.setLibrary(&library);
    // The program's start: one turn of the event loop, as at launch.
    QCoreApplication::processEvents();

    std::vector<double> overlay, offered, delivered, firstOverlay;
    QByteArray lastPng;
    for (int round = 0; round < rounds; ++round) {
        observer.drain();
        auto mapped = std::async(std::launch::async, [&] { return observer.waitForOverlayMapped(); });
        const auto requested = Clock::now();
        coordinator.beginCapture();
        const auto mappedAt = serveUntilReady(mapped);
        (round == 0 ? firstOverlay : overlay).push_back(millisecondsBetween(requested, mappedAt));

        SelectionView *view = coordinator.selectionController()->windows().at(0);
        QTest::mousePress(view, Qt::LeftButton, {}, area.topLeft());
        QSignalSpy stored(&coordinator, &CaptureCoordinator::captureCompleted);
        auto paste = std::async(std::launch::async, [&] { return observer.waitForOfferAndPaste(); });
        const auto mouseUp = Clock::now();
        QTest::mouseRelease(view, Qt::LeftButton, {}, area.topLeft() + QPoint(area.width(), area.height()));
        const Observer::Paste result = serveUntilReady(paste);
        offered.push_back(millisecondsBetween(mouseUp, result.offered));
        delivered.push_back(millisecondsBetween(mouseUp, result.delivered));
        lastPng = result.bytes;

        // Let the save finish and take the pinned panel down before the next round.
        if (stored.isEmpty())
            stored.wait(5000);
        coordinator.closeAllPins();
        QTest::qWait(50);
    }
    const QImage pasted = QImage::fromData(lastPng, "PNG").convertToFormat(QImage::Format_RGB32);
    const bool exact = pasted == picture;

    // Screen reads of the same area: the raw request, the program's reader,
    // the whole capture operation, and the crop from the overlay's picture.
    std::vector<double> floor, reader, region, snapshot;
    for (int i = 0; i < std::max(rounds, 30); ++i) {
        floor.push_back(observer.timeRawGetImage(area));
        auto start = Clock::now();
        const QImage read = grabber.grab(area);
        reader.push_back(millisecondsBetween(start, Clock::now()));
        Q_UNUSED(read);
        const qreal h = QGuiApplication::primaryScreen()->geometry().height();
        start = Clock::now();
        auto future =
            ScreenCaptureService::captureRegion(QRectF(area.x(), h - area.bottom() - 1, area.width(), area.height()));
        future.waitForFinished();
        region.push_back(millisecondsBetween(start, Clock::now()));
        start = Clock::now();
        const QImage whole = grabber.grab(QRect(0, 0, 2560, 800));
        snapshot.push_back(millisecondsBetween(start, Clock::now()));
    }

    std::printf("capture latency, %d rounds, %d x %d photo-like region, shared memory %s\n", rounds, area.width(),
                area.height(), grabber.usesSharedMemory() ? "on" : "off");
    std::printf("%-48s %10s %10s %10s\n", "measure", "median ms", "max ms", "target ms");
    const auto row = [](const char *name, const std::vector<double> &v, const char *target) {
        std::printf("%-48s %10.2f %10.2f %10s\n", name, median(v), maximum(v), target);
    };
    row("request -> overlay mapped (first after start)", firstOverlay, "15");
    row("request -> overlay mapped", overlay, "15");
    row("mouse-up -> image/png offered", offered, "5");
    row("mouse-up -> PNG bytes at another client", delivered, "25");
    row("raw xcb_get_image 400x300 (floor)", floor, "-");
    row("screen reader grab 400x300 (shared memory)", reader, "2x floor");
    row("captureRegion 400x300 (worker thread, live)", region, "-");
    row("whole-screen read as the overlay goes up", snapshot, "-");
    std::printf("PNG %lld bytes, pixels %s\n", static_cast<long long>(lastPng.size()),
                exact ? "equal the picture" : "DIFFER from the picture");
    return exact ? 0 : 1;
}
