/*
 * Makes the global press monitor for the display: under Qt's xcb platform an XInput 2 raw-press
 * watcher on a connection of its own, otherwise a silent monitor that never reports. The
 * constructor connects, checks for raw-event support (XInput 2.1 or later) and finds the screen's
 * root, then a socket notifier calls readEvents whenever the connection has data. start selects
 * raw presses on the root and drops anything already queued, and stop deselects them. readEvents
 * emits pressed at most once per batch of events, and only while the monitor is active.
 */
#include "X11GlobalPressMonitor.h"

#include "platform/FakeGlobalPressMonitor.h"

#include <QGuiApplication>
#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

namespace {

// A monitor that never reports, for platforms without X11.
class SilentPressMonitor : public FakeGlobalPressMonitor
{
public:
    using FakeGlobalPressMonitor::FakeGlobalPressMonitor;
};

} // namespace

std::unique_ptr<GlobalPressMonitor> GlobalPressMonitor::createForDisplay()
{
    // A monitor that cannot connect or finds no raw events falls back to the silent one.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        auto monitor = std::make_unique<X11GlobalPressMonitor>();
        if (monitor->isAvailable())
            return monitor;
    }
    return std::make_unique<SilentPressMonitor>();
}

X11GlobalPressMonitor::X11GlobalPressMonitor(QObject *parent) : GlobalPressMonitor(parent)
{
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection)
            xcb_disconnect(connection);
        return;
    }
    const xcb_query_extension_reply_t *input = xcb_get_extension_data(connection, &xcb_input_id);
    // Version 2.2 is requested; the server answers with what it supports, and anything from 2.1
    // upward passes the check below.
    xcb_input_xi_query_version_reply_t *version =
        input && input->present
            ? xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 2), nullptr)
            : nullptr;
    const bool hasRawEvents =
        version && (version->major_version > 2 || (version->major_version == 2 && version->minor_version >= 1));
    free(version);
    if (!hasRawEvents) {
        xcb_disconnect(connection);
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Steps to the screen xcb_connect chose, so with screenNumber 1 the iterator moves once past
    // the first screen.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    // Members are set only after every check passes, so isAvailable is true exactly when the
    // connection is usable.
    m_connection = connection;
    m_root = screens.data->root;
    m_inputOpcode = input->major_opcode;
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });
}

X11GlobalPressMonitor::~X11GlobalPressMonitor()
{
    // The notifier goes first, so it never watches the socket of a closed connection.
    m_notifier.reset();
    if (m_connection)
        xcb_disconnect(m_connection);
}

void X11GlobalPressMonitor::select(bool rawPresses)
{
    struct
    {
        xcb_input_event_mask_t header;
        uint32_t bits;
    } mask{};
    mask.header.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
    // mask_len counts 32-bit words; one word holds the raw press bit, and a zero mask deselects.
    mask.header.mask_len = 1;
    mask.bits = rawPresses ? XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS : 0;
    xcb_input_xi_select_events(m_connection, m_root, 1, &mask.header);
    // A round trip: presses from here on are reported, earlier ones are not.
    free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

void X11GlobalPressMonitor::start()
{
    if (!m_connection || m_active)
        return;
    select(true);
    // Drop whatever was queued while the monitor was off.
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection))
        free(event);
    m_active = true;
}

void X11GlobalPressMonitor::stop()
{
    if (!m_connection || !m_active)
        return;
    // Cleared before deselecting, so presses still arriving before the round trip are dropped by
    // readEvents.
    m_active = false;
    select(false);
}

void X11GlobalPressMonitor::readEvents()
{
    bool sawPress = false;
    // Drains every queued event; three presses read together give a single pressed signal.
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        // The mask strips the sent-event bit from the type.
        if ((event->response_type & 0x7f) == XCB_GE_GENERIC) {
            const auto *generic = reinterpret_cast<xcb_ge_generic_event_t *>(event);
            if (generic->extension == m_inputOpcode && generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
                const auto *raw = reinterpret_cast<xcb_input_raw_button_press_event_t *>(event);
                // Buttons 4 to 7 are wheel steps, not presses.
                if (raw->detail >= 1 && raw->detail <= 3)
                    sawPress = true;
            }
        }
        free(event);
    }
    if (sawPress && m_active)
        Q_EMIT pressed();
}
