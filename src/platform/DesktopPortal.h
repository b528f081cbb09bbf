#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>

// The XDG desktop portal: how a Wayland desktop lets a program read the screen
// or take global shortcuts. Every call goes to the portal's well-known name on
// the session bus; answers come back as Response signals on a request object.
namespace DesktopPortal {

inline constexpr char service[] = "org.freedesktop.portal.Desktop";
inline constexpr char objectPath[] = "/org/freedesktop/portal/desktop";
inline constexpr char requestInterface[] = "org.freedesktop.portal.Request";
inline constexpr char screenshotInterface[] = "org.freedesktop.portal.Screenshot";
inline constexpr char globalShortcutsInterface[] = "org.freedesktop.portal.GlobalShortcuts";

// The answers of a Response signal.
enum Response : uint { Success = 0, Cancelled = 1, Failed = 2 };

// Whether the desktop session is a Wayland one (the program itself still runs
// through XWayland there).
bool isWaylandSession();
bool isWaylandSessionIn(const QProcessEnvironment &environment);

// Whether the desktop puts managed X11 windows where they ask to be. Not so
// on wlroots compositors (sway and its kin), which centre floating windows.
bool compositorPlacesX11Windows();
bool compositorPlacesX11WindowsIn(const QProcessEnvironment &environment);

// The version of one of the portal's interfaces; 0 when the portal is not
// running or does not offer it. Blocks for at most the time given.
uint interfaceVersion(const QDBusConnection &connection, const QString &interface, int timeoutMs);

// The unique bus name of whoever owns the portal's name right now; empty
// when nobody does.
QString portalOwner(const QDBusConnection &connection);

// The object path on which the portal answers a request made with the token
// by the connection with that unique name.
QString requestPath(const QString &uniqueName, const QString &token);
// A token no other request of this process uses.
QString newToken(const char *prefix);

} // namespace DesktopPortal

// One portal call that answers through a Response signal. The answer is taken
// only from the portal's own connection and only for this request's object;
// the callback runs exactly once, on the main thread: with the portal's answer,
// or with Failed when the call is refused, the portal goes away or the time
// runs out. Deletes itself afterwards.
class PortalRequest : public QObject
{
    Q_OBJECT

public:
    using Done = std::function<void(uint response, const QVariantMap &results)>;

    // Calls method on the portal's interface with the arguments followed by
    // the options, to which the request's handle_token is added.
    static void send(const QDBusConnection &connection, const QString &interface, const QString &method,
                     const QVariantList &arguments, QVariantMap options, int timeoutMs, Done done);

private Q_SLOTS:
    void onResponse(uint response, const QVariantMap &results, const QDBusMessage &message);

private:
    PortalRequest(const QDBusConnection &connection, Done done);
    bool listenOn(const QString &path);
    void finish(uint response, const QVariantMap &results);

    QDBusConnection m_connection;
    QString m_owner;
    QString m_path;
    Done m_done;
    bool m_finished = false;
};
