/*
 * Helpers for the freedesktop desktop portal over D-Bus, plus PortalRequest, which carries one
 * portal call through to its Response signal. send looks up the portal's current owner and
 * subscribes to the request path the portal will use for a fresh handle token. Only then does it
 * make the call asynchronously, and the call's reply may move the subscription to another path. A
 * response, a failed call, the timeout or a missing owner all end in finish, which acts only the
 * first time it runs, passes the result to the callback and deletes the request.
 */
#include "DesktopPortal.h"

#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusVariant>
#include <QTimer>
#include <atomic>

namespace DesktopPortal {

bool isWaylandSessionIn(const QProcessEnvironment &environment)
{
    // Either a non-empty WAYLAND_DISPLAY or an XDG_SESSION_TYPE of wayland, in any case, counts as
    // Wayland.
    return !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty() ||
           environment.value(QStringLiteral("XDG_SESSION_TYPE"))
                   .compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0;
}

bool isWaylandSession()
{
    // Read once from the process environment at the first call and kept for the life of the
    // program.
    static const bool wayland = isWaylandSessionIn(QProcessEnvironment::systemEnvironment());
    return wayland;
}

bool compositorPlacesX11WindowsIn(const QProcessEnvironment &environment)
{
    // Returns false only in a Wayland session with SWAYSOCK set or with a listed compositor name
    // as a whole, case-insensitive entry of XDG_CURRENT_DESKTOP, so "Hyprland" and "hyprland" both
    // match.
    if (!isWaylandSessionIn(environment))
        return true;
    if (environment.contains(QStringLiteral("SWAYSOCK")))
        return false;
    const QStringList desktops = environment.value(QStringLiteral("XDG_CURRENT_DESKTOP")).split(u':');
    for (const QString &desktop : desktops) {
        for (const char *wlroots : {"sway", "wlroots", "Hyprland", "river", "Wayfire", "labwc"}) {
            if (desktop.compare(QLatin1String(wlroots), Qt::CaseInsensitive) == 0)
                return false;
        }
    }
    return true;
}

bool compositorPlacesX11Windows()
{
    static const bool places = compositorPlacesX11WindowsIn(QProcessEnvironment::systemEnvironment());
    return places;
}

uint interfaceVersion(const QDBusConnection &connection, const QString &interface, int timeoutMs)
{
    if (!connection.isConnected())
        return 0;
    // A Properties.Get call on the portal object that blocks for up to timeoutMs; 0 stands for no
    // connection, an error reply or a value that is not a number.
    QDBusMessage get =
        QDBusMessage::createMethodCall(QLatin1String(service), QLatin1String(objectPath),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << interface << QStringLiteral("version");
    const QDBusMessage reply = connection.call(get, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return 0;
    // Get wraps the property in a D-Bus variant, so the value is unwrapped once more before
    // conversion.
    const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
    bool ok = false;
    const uint version = value.toUInt(&ok);
    return ok ? version : 0;
}

QString portalOwner(const QDBusConnection &connection)
{
    if (!connection.isConnected() || !connection.interface())
        return {};
    // The unique connection name that holds the portal's well-known name now, or empty when nobody
    // does or the bus call fails.
    const QDBusReply<QString> owner = connection.interface()->serviceOwner(QLatin1String(service));
    return owner.isValid() ? owner.value() : QString();
}

// The caller's unique name loses its leading colon and turns dots into underscores, so ":1.42"
// with token "tacklet7_1" gives …/request/1_42/tacklet7_1.
QString requestPath(const QString &uniqueName, const QString &token)
{
    QString sender = uniqueName;
    if (sender.startsWith(u':'))
        sender.remove(0, 1);
    sender.replace(u'.', u'_');
    return QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + u'/' + token;
}

QString newToken(const char *prefix)
{
    // The counter is atomic, so tokens of this process differ even across threads; with pid 1234
    // and prefix "tacklet", the first token is "tacklet1234_1".
    static std::atomic<quint64> counter{0};
    return QString::fromLatin1(prefix) + QString::number(QCoreApplication::applicationPid()) + u'_' +
           QString::number(++counter);
}

} // namespace DesktopPortal

PortalRequest::PortalRequest(const QDBusConnection &connection, Done done)
    : m_connection(connection), m_done(std::move(done))
{}

void PortalRequest::send(const QDBusConnection &connection, const QString &interface, const QString &method,
                         const QVariantList &arguments, QVariantMap options, int timeoutMs, Done done)
{
    TACKLET_ASSERT_MAIN_THREAD();
    // The request owns itself: finish frees it with deleteLater, and the watcher and timers are
    // its children or use it as their context object, so they go with it.
    auto *request = new PortalRequest(connection, std::move(done));
    // The answer is trusted only from the connection that owns the portal's
    // name now; a request made while nobody does fails at once.
    request->m_owner = DesktopPortal::portalOwner(connection);
    if (request->m_owner.isEmpty()) {
        // Deferred through a zero timer, so done is never called from inside send itself.
        QTimer::singleShot(0, request, [request] { request->finish(DesktopPortal::Failed, {}); });
        return;
    }
    const QString token = DesktopPortal::newToken("tacklet");
    // options is taken by value, so adding the token leaves the caller's map unchanged.
    options.insert(QStringLiteral("handle_token"), token);
    // Listening before the call: the portal may answer before its reply to
    // the call arrives.
    request->listenOn(DesktopPortal::requestPath(connection.baseService(), token));

    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(DesktopPortal::service),
                                                       QLatin1String(DesktopPortal::objectPath), interface, method);
    QVariantList all = arguments;
    all << options;
    call.setArguments(all);
    auto *watcher = new QDBusPendingCallWatcher(connection.asyncCall(call, timeoutMs), request);
    connect(watcher, &QDBusPendingCallWatcher::finished, request, [request](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *finished;
        if (reply.isError()) {
            request->finish(DesktopPortal::Failed, {});
            return;
        }
        // Older portals choose the request's path themselves.
        const QString handle = reply.value().path();
        // Only a differing handle moves the subscription; listenOn drops the old match before
        // adding the new one.
        if (handle != request->m_path)
            request->listenOn(handle);
    });
    // Fails the request when no Response comes in time, even after the call was accepted; if it
    // fires after a response, finish's guard makes it do nothing.
    QTimer::singleShot(timeoutMs, request, [request] { request->finish(DesktopPortal::Failed, {}); });
}

// Returns whether the new match was registered, and send ignores that result; only signals from
// m_owner on this path reach onResponse.
bool PortalRequest::listenOn(const QString &path)
{
    if (!m_path.isEmpty())
        m_connection.disconnect(m_owner, m_path, QLatin1String(DesktopPortal::requestInterface),
                                QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap, QDBusMessage)));
    m_path = path;
    return m_connection.connect(m_owner, m_path, QLatin1String(DesktopPortal::requestInterface),
                                QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap, QDBusMessage)));
}

void PortalRequest::onResponse(uint response, const QVariantMap &results, const QDBusMessage &message)
{
    // The bus matched sender and path already; a signal that still comes from
    // another connection or object is not the answer.
    if (message.service() != m_owner || message.path() != m_path)
        return;
    finish(response, results);
}

void PortalRequest::finish(uint response, const QVariantMap &results)
{
    // Every ending path arrives here, so this flag lets only the first one count.
    if (m_finished)
        return;
    m_finished = true;
    m_connection.disconnect(m_owner, m_path, QLatin1String(DesktopPortal::requestInterface), QStringLiteral("Response"),
                            this, SLOT(onResponse(uint, QVariantMap, QDBusMessage)));
    // The callback is taken out before it runs, and the request is deleted only later by the event
    // loop, so the request is still alive while done runs.
    if (Done done = std::exchange(m_done, nullptr))
        done(response, results);
    deleteLater();
}
