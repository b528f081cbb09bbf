#pragma once

// What both capture-latency drivers share: timing figures, and a second X
// client that sends XTest input and watches windows being mapped.
#include <QByteArray>
#include <QPoint>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/uio.h>
#include <thread>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

namespace LatencyBench {

using Clock = std::chrono::steady_clock;

inline double millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

inline double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline double maximum(const std::vector<double> &values)
{
    return values.empty() ? -1 : *std::max_element(values.begin(), values.end());
}

class XTestClient
{
public:
    // Connects and watches the root window's children being mapped.
    explicit XTestClient(const QByteArray &display)
    {
        c = xcb_connect(display.constData(), nullptr);
        root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &rootMask);
        xcb_flush(c);
    }
    ~XTestClient() { xcb_disconnect(c); }
    XTestClient(const XTestClient &) = delete;
    XTestClient &operator=(const XTestClient &) = delete;

    bool usable() { return !xcb_connection_has_error(c) && xcb_get_extension_data(c, &xtest)->present; }

    void drain()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(c))
            std::free(event);
    }

    // XTest FakeInput: type 2/3 key press/release, 4/5 button press/release,
    // 6 motion to (x, y).
    void fake(uint8_t type, uint8_t detail, int16_t x = 0, int16_t y = 0)
    {
        struct
        {
            uint8_t major, minor;
            uint16_t length;
            uint8_t type, detail;
            uint16_t pad0;
            uint32_t time;
            uint32_t root;
            uint32_t pad1[2];
            int16_t x, y;
            uint32_t pad2;
            uint16_t pad3;
            uint8_t pad4;
            uint8_t device;
        } request{};
        request.type = type;
        request.detail = detail;
        request.root = type == 6 ? root : 0;
        request.x = x;
        request.y = y;
        iovec parts[4];
        parts[2].iov_base = &request;
        parts[2].iov_len = sizeof request;
        parts[3].iov_base = nullptr;
        parts[3].iov_len = 0;
        xcb_protocol_request_t protocol{2, &xtest, 2, 1};
        xcb_send_request(c, 0, parts + 2, &protocol);
    }

    // Sends everything and waits until the server has handled it.
    void sync() { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

    // The next event, or null once the deadline has passed. Blocks on the
    // connection meanwhile: a client that spun would take one of the
    // machine's cores from the program it measures.
    xcb_generic_event_t *nextEvent(Clock::time_point deadline)
    {
        while (true) {
            if (xcb_generic_event_t *event = xcb_poll_for_event(c))
                return event;
            const auto left = deadline - Clock::now();
            if (left <= Clock::duration::zero() || xcb_connection_has_error(c))
                return nullptr;
            const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            const timespec timeout{time_t(nanoseconds / 1000000000), long(nanoseconds % 1000000000)};
            pollfd connection{xcb_get_file_descriptor(c), POLLIN, 0};
            ppoll(&connection, 1, &timeout, nullptr);
        }
    }

    void moveTo(const QPoint &p) { fake(6, 0, int16_t(p.x()), int16_t(p.y())); }

    // Blocks until a window is mapped: an override-redirect one (the
    // overlay), or any (the pinned capture, managed or not as the desktop
    // needs).
    enum class Kind { OverrideRedirect, Any };
    std::optional<Clock::time_point> waitForMapped(Kind kind, int timeoutMs)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (xcb_generic_event_t *event = nextEvent(deadline)) {
            const bool mapped =
                (event->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                (kind == Kind::Any || reinterpret_cast<xcb_map_notify_event_t *>(event)->override_redirect);
            std::free(event);
            if (mapped)
                return Clock::now();
        }
        return std::nullopt;
    }

protected:
    xcb_extension_t xtest{"XTEST", 0};
    xcb_connection_t *c = nullptr;
    xcb_window_t root = 0;
};

// Notes the moment each window on the root is mapped or unmapped, on a
// connection and thread of its own: a client that is waiting for a reply
// (reading a pasted PNG, asking a window's size) only sees the events that
// arrived meanwhile once the reply is in, and would time them late.
class WindowWatcher
{
public:
    struct Change
    {
        enum Kind { Mapped, Unmapped } kind;
        xcb_window_t window;
        bool overrideRedirect; // known for mappings only
        Clock::time_point at;
    };

    explicit WindowWatcher(const QByteArray &display)
    {
        c = xcb_connect(display.constData(), nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &rootMask);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        watching = std::thread([this] { watch(); });
    }
    ~WindowWatcher()
    {
        stopping = true;
        watching.join();
        xcb_disconnect(c);
    }
    WindowWatcher(const WindowWatcher &) = delete;
    WindowWatcher &operator=(const WindowWatcher &) = delete;

    // The changes seen at or after the moment, in order.
    std::vector<Change> changesSince(Clock::time_point since)
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Change> recent;
        for (const Change &change : changes)
            if (change.at >= since)
                recent.push_back(change);
        return recent;
    }

private:
    void watch()
    {
        while (!stopping && !xcb_connection_has_error(c)) {
            pollfd connection{xcb_get_file_descriptor(c), POLLIN, 0};
            ppoll(&connection, 1, &checkEvery, nullptr);
            const Clock::time_point arrived = Clock::now();
            while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
                const uint8_t kind = event->response_type & 0x7f;
                std::lock_guard<std::mutex> lock(mutex);
                if (kind == XCB_MAP_NOTIFY) {
                    const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
                    changes.push_back({Change::Mapped, map->window, bool(map->override_redirect), arrived});
                } else if (kind == XCB_UNMAP_NOTIFY) {
                    const auto *unmap = reinterpret_cast<xcb_unmap_notify_event_t *>(event);
                    changes.push_back({Change::Unmapped, unmap->window, false, arrived});
                }
                std::free(event);
            }
        }
    }

    static constexpr timespec checkEvery{0, 50 * 1000 * 1000};
    xcb_connection_t *c = nullptr;
    std::thread watching;
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::vector<Change> changes;
};

} // namespace LatencyBench
