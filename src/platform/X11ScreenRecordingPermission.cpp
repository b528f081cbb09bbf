/*
 * Decides whether the screen can be read under X11. Under XWayland the answer is always no;
 * otherwise a 1 x 1 read of the first root window on Qt's own connection must succeed.
 * requestAccess only opens settings, and openSettings starts GNOME's privacy panel or KDE's system
 * settings when that program is found, doing nothing elsewhere.
 */
#include "X11ScreenRecordingPermission.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <cstdlib>
#include <xcb/xcb.h>

namespace {

xcb_connection_t *x11Connection()
{
    // Without an application object or an X11 native interface there is no connection, and
    // preflight reports false.
    if (auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        return x11->connection();
    return nullptr;
}

bool runningUnderXWayland()
{
    // Either variable alone is enough to count as XWayland.
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
           || qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
}

} // namespace

bool X11ScreenRecordingPermission::preflight()
{
    if (runningUnderXWayland())
        return false;
    xcb_connection_t *connection = x11Connection();
    if (!connection)
        return false;
    const xcb_setup_t *setup = xcb_get_setup(connection);
    // Uses the first screen of the setup, not the connection's default screen.
    const xcb_screen_t *screen = xcb_setup_roots_iterator(setup).data;
    if (!screen)
        return false;
    xcb_get_image_cookie_t cookie
        = xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, 1, 1, ~0u);
    xcb_generic_error_t *error = nullptr;
    xcb_get_image_reply_t *reply = xcb_get_image_reply(connection, cookie, &error);
    // A failed read gives no reply and an error; both are checked before reading counts as
    // allowed.
    const bool allowed = reply && !error;
    std::free(reply);
    std::free(error);
    return allowed;
}

void X11ScreenRecordingPermission::requestAccess()
{
    // X11 has no prompt; a desktop that restricts screen reading does so in its
    // privacy settings.
    openSettings();
}

void X11ScreenRecordingPermission::openSettings()
{
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    if (desktop.contains(QLatin1String("GNOME"), Qt::CaseInsensitive)
        && !QStandardPaths::findExecutable(QStringLiteral("gnome-control-center")).isEmpty()) {
        QProcess::startDetached(QStringLiteral("gnome-control-center"), {QStringLiteral("privacy")});
    } else if (desktop.contains(QLatin1String("KDE"), Qt::CaseInsensitive)
               && !QStandardPaths::findExecutable(QStringLiteral("systemsettings")).isEmpty()) {
        QProcess::startDetached(QStringLiteral("systemsettings"), {});
    }
}
