#include "WindowActivation.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <optional>

namespace WindowActivation {

namespace {

xcb_connection_t *x11Connection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return found;
}

xcb_window_t rootWindow(xcb_connection_t *connection)
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// The window manager's current desktop, or nothing when it keeps none.
std::optional<uint32_t> currentDesktop(xcb_connection_t *connection)
{
    const xcb_atom_t current = atom(connection, "_NET_CURRENT_DESKTOP");
    if (current == XCB_ATOM_NONE)
        return std::nullopt;
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, rootWindow(connection), current, XCB_ATOM_CARDINAL, 0, 1);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(connection, cookie, nullptr);
    std::optional<uint32_t> desktop;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        desktop = *static_cast<const uint32_t *>(xcb_get_property_value(reply));
    free(reply);
    return desktop;
}

void sendToWindowManager(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t type,
                         std::array<uint32_t, 5> data)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::copy(data.begin(), data.end(), event.data.data32);
    xcb_send_event(connection, 0, rootWindow(connection),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(connection);
}

// The native window as it is now: Qt makes a new one when a hidden window
// with changed flags is shown again, and QWidget::winId() keeps the first.
xcb_window_t nativeWindow(QWidget *window)
{
    if (QWindow *handle = window->windowHandle())
        return xcb_window_t(handle->winId());
    return xcb_window_t(window->winId());
}

} // namespace

void setKeptAbove(QWidget *window, bool above)
{
    if (!window)
        return;
    // QWidget::setWindowFlags would hide and recreate the window. The widget
    // takes the flag as its own (so a later show keeps the same native
    // window) and the native window tells the window manager while shown.
    Qt::WindowFlags flags = window->windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, above);
    window->overrideWindowFlags(flags);
    if (QWindow *handle = window->windowHandle())
        handle->setFlags(flags);
}

bool isKeptAbove(const QWidget *window)
{
    if (!window)
        return false;
    return window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void moveToCurrentDesktop(QWidget *window)
{
    xcb_connection_t *connection = x11Connection();
    if (!window || !connection)
        return;
    const std::optional<uint32_t> desktop = currentDesktop(connection);
    const xcb_atom_t wmDesktop = atom(connection, "_NET_WM_DESKTOP");
    if (!desktop || wmDesktop == XCB_ATOM_NONE)
        return;
    const xcb_window_t id = nativeWindow(window);
    const uint32_t value = *desktop;
    // Read by the window manager when it takes a newly mapped window in; a
    // window it already manages moves on request.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, wmDesktop, XCB_ATOM_CARDINAL, 32, 1, &value);
    sendToWindowManager(connection, id, wmDesktop, {value, 2, 0, 0, 0});
}

bool windowManagerRuns()
{
    xcb_connection_t *connection = x11Connection();
    if (!connection)
        return false;
    const xcb_atom_t check = atom(connection, "_NET_SUPPORTING_WM_CHECK");
    if (check == XCB_ATOM_NONE)
        return false;
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, rootWindow(connection), check, XCB_ATOM_WINDOW, 0, 1);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(connection, cookie, nullptr);
    const bool runs = reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4;
    free(reply);
    return runs;
}

static QWidget *activationTarget(QWidget *window)
{
    // A window-modal dialog over the window (the rating sheet over the main
    // window) takes the activation: the window itself would take the
    // keyboard while its keys go nowhere.
    QWidget *modal = QApplication::activeModalWidget();
    if (!window || !modal || modal == window || !modal->isVisible())
        return window;
    for (QWidget *parent = modal->parentWidget(); parent; parent = parent->parentWidget()) {
        if (parent->window() == window)
            return modal;
    }
    return window;
}

void activate(QWidget *window)
{
    window = activationTarget(window);
    if (!window)
        return;
    window->raise();
    window->activateWindow();
    xcb_connection_t *connection = x11Connection();
    if (!connection || !window->isVisible())
        return;
    const xcb_atom_t active = atom(connection, "_NET_ACTIVE_WINDOW");
    if (active == XCB_ATOM_NONE)
        return;
    // Source 2: on behalf of the user, so focus-stealing prevention lets it
    // through; time 0: now.
    sendToWindowManager(connection, nativeWindow(window), active, {2, 0, 0, 0, 0});
}

} // namespace WindowActivation
