/*
 * Plays the desktop portal and its permission store on a private bus connection so tests control
 * every answer. start registers this object at the portal path, including its subpaths, and at the
 * store path, then claims both well-known names. handleMessage routes each incoming call: screen
 * cast first, then property queries, the store's Lookup, Screenshot and GlobalShortcuts.
 * Portal-style methods reply at once with a request object path and send the real result later as
 * a Response signal on that path. Public fields chosen by the test decide the answers and record
 * the calls, and the last created session paths tie later shortcut signals and cast calls to their
 * session.
 */
#include "FakePortal.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QDateTime>
#include <QTimer>
#include <QUuid>
#include <unistd.h>

namespace {

// A shortcut as the D-Bus struct (sa{sv}) used in BindShortcuts arguments and results.
struct FakeShortcut
{
    QString id;
    QVariantMap properties;
};

// One stream of a screen cast's Start answer, and a pair of integers.
struct FakeCastStream
{
    // Marshalled as (ua{sv}); the properties carry source type and optional position and size.
    uint node = 0;
    QVariantMap properties;
};

struct FakeIntPair
{
    // Marshalled as (ii), for stream positions and sizes.
    int first = 0;
    int second = 0;
};

} // namespace

// Lets QVariant hold these types, which qDBusRegisterMetaType and QVariant::fromValue below need.
Q_DECLARE_METATYPE(FakeShortcut)
Q_DECLARE_METATYPE(FakeCastStream)
Q_DECLARE_METATYPE(FakeIntPair)

namespace {

// These operators fix each struct's wire signature; qDBusRegisterMetaType picks them up.
QDBusArgument &operator<<(QDBusArgument &argument, const FakeShortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, FakeShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const FakeCastStream &stream)
{
    argument.beginStructure();
    argument << stream.node << stream.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, FakeCastStream &stream)
{
    argument.beginStructure();
    argument >> stream.node >> stream.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const FakeIntPair &pair)
{
    argument.beginStructure();
    argument << pair.first << pair.second;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, FakeIntPair &pair)
{
    argument.beginStructure();
    argument >> pair.first >> pair.second;
    argument.endStructure();
    return argument;
}

constexpr char portalPath[] = "/org/freedesktop/portal/desktop";
constexpr char screenCastInterface[] = "org.freedesktop.portal.ScreenCast";
constexpr char sessionInterface[] = "org.freedesktop.portal.Session";
constexpr char storePath[] = "/org/freedesktop/impl/portal/PermissionStore";

// Option dictionaries of incoming calls may still be in their raw D-Bus form; this unpacks either
// form into a plain map.
QVariantMap mapFrom(const QVariant &value)
{
    if (value.canConvert<QDBusArgument>()) {
        QVariantMap map;
        value.value<QDBusArgument>() >> map;
        return map;
    }
    return value.toMap();
}

// The unique name ":1.42" becomes "1_42", the form used inside request and session paths.
QString senderPart(const QString &unique)
{
    QString sender = unique.mid(1);
    sender.replace(u'.', u'_');
    return sender;
}

} // namespace

// The random connection name keeps each instance on its own connection, since connectToBus reuses
// a connection that already has the same name.
FakePortal::FakePortal(const QString &busAddress)
    : m_connection(QDBusConnection::connectToBus(busAddress, QStringLiteral("fake-portal-") +
                                                                 QUuid::createUuid().toString(QUuid::Id128)))
{
    // Registered before any call is handled, so the list and map types can be read from and
    // written into messages.
    qDBusRegisterMetaType<FakeShortcut>();
    qDBusRegisterMetaType<QList<FakeShortcut>>();
    qDBusRegisterMetaType<QMap<QString, QStringList>>();
    qDBusRegisterMetaType<FakeCastStream>();
    qDBusRegisterMetaType<QList<FakeCastStream>>();
    qDBusRegisterMetaType<FakeIntPair>();
}

// Releases the objects and names taken by start, then closes the private connection by its name.
FakePortal::~FakePortal()
{
    m_connection.unregisterObject(QLatin1String(portalPath));
    m_connection.unregisterObject(QLatin1String(storePath));
    m_connection.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
    m_connection.unregisterService(QStringLiteral("org.freedesktop.impl.portal.PermissionStore"));
    QDBusConnection::disconnectFromBus(m_connection.name());
}

bool FakePortal::start()
{
    // Stops at the first failure; SubPath lets Session.Close calls on session paths below the
    // portal path reach handleMessage.
    return m_connection.isConnected() &&
           m_connection.registerVirtualObject(QLatin1String(portalPath), this, QDBusConnection::SubPath) &&
           m_connection.registerVirtualObject(QLatin1String(storePath), this) &&
           m_connection.registerService(QStringLiteral("org.freedesktop.portal.Desktop")) &&
           m_connection.registerService(QStringLiteral("org.freedesktop.impl.portal.PermissionStore"));
}

QString FakePortal::introspect(const QString &) const
{
    return {};
}

// Sender ":1.42" with handle_token "t1" gives /org/freedesktop/portal/desktop/request/1_42/t1;
// without a token the path ends in '/'.
QString FakePortal::requestPathFor(const QDBusMessage &message, const QVariantMap &options) const
{
    return QStringLiteral("/org/freedesktop/portal/desktop/request/") + senderPart(message.service()) + u'/' +
           options.value(QStringLiteral("handle_token")).toString();
}

void FakePortal::respondLater(const QString &path, uint response, const QVariantMap &results)
{
    // The 10 ms delay lets the method reply reach the client before the Response signal; sending
    // through m_connection makes the portal's unique name the signal's sender.
    QTimer::singleShot(10, this, [this, path, response, results] {
        QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"),
                                                         QStringLiteral("Response"));
        signal << response << results;
        m_connection.send(signal);
    });
}

bool FakePortal::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    const QString member = message.member();
    const QString interface = message.interface();
    const QVariantList args = message.arguments();
    // Both helpers return true so each branch can end with a single return of them.
    auto reply = [&](const QVariantList &values) {
        QDBusMessage answer = message.createReply(values);
        connection.send(answer);
        return true;
    };
    auto fail = [&](const QString &name, const QString &text) {
        connection.send(message.createErrorReply(name, text));
        return true;
    };

    // Screen cast calls go first because its GetAll and Session.Close handling are not covered by
    // the branches below.
    if (handleScreenCast(message, connection))
        return true;
    if (interface == QLatin1String("org.freedesktop.DBus.Properties") && member == QLatin1String("Get")) {
        const QString asked = args.value(0).toString();
        const bool offered =
            (asked == QLatin1String("org.freedesktop.portal.Screenshot") && offersScreenshot) ||
            (asked == QLatin1String("org.freedesktop.portal.GlobalShortcuts") && offersGlobalShortcuts);
        if (!offered)
            return fail(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"), QStringLiteral("No such interface"));
        // Version 1 is given for either offered interface, wrapped in QDBusVariant so the reply
        // has type v.
        return reply({QVariant::fromValue(QDBusVariant(uint(1)))});
    }
    // Matched by object path, whatever interface the call names.
    if (message.path() == QLatin1String(storePath) && member == QLatin1String("Lookup")) {
        if (storedScreenshotGrant.isEmpty())
            return fail(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("No entry"));
        QMap<QString, QStringList> permissions;
        // One entry under an empty key, followed by a data variant of 0.
        permissions.insert(QString(), storedScreenshotGrant);
        return reply({QVariant::fromValue(permissions), QVariant::fromValue(QDBusVariant(QVariant(uint(0))))});
    }
    if (interface == QLatin1String("org.freedesktop.portal.Screenshot") && member == QLatin1String("Screenshot") &&
        offersScreenshot) {
        // Options are the second argument; the first is the parent window.
        const QVariantMap options = mapFrom(args.value(1));
        const bool interactive = options.value(QStringLiteral("interactive")).toBool();
        screenshotInteractive << interactive;
        const QString path = requestPathFor(message, options);
        reply({QVariant::fromValue(QDBusObjectPath(path))});
        // With refusingNonInteractive set and interactive false, the answer is 2 whatever
        // screenshotResponse holds.
        if (refusingNonInteractive && !interactive)
            respondLater(path, 2, {});
        else
            respondLater(path, screenshotResponse,
                         screenshotResponse == 0 ? QVariantMap{{QStringLiteral("uri"), screenshotUri}} : QVariantMap{});
        return true;
    }
    if (interface == QLatin1String("org.freedesktop.portal.GlobalShortcuts") && offersGlobalShortcuts) {
        if (member == QLatin1String("CreateSession")) {
            ++createSessionCalls;
            const QVariantMap options = mapFrom(args.value(0));
            const QString path = requestPathFor(message, options);
            // Each CreateSession overwrites the session path, so activate and deactivate always
            // name the latest session.
            m_session = QStringLiteral("/org/freedesktop/portal/desktop/session/") + senderPart(message.service()) +
                        u'/' + options.value(QStringLiteral("session_handle_token")).toString();
            reply({QVariant::fromValue(QDBusObjectPath(path))});
            respondLater(path, 0, {{QStringLiteral("session_handle"), m_session}});
            return true;
        }
        if (member == QLatin1String("BindShortcuts")) {
            QList<FakeShortcut> shortcuts;
            // The shortcuts are the second argument and the options the fourth; an id given twice
            // keeps its last trigger in call.
            args.value(1).value<QDBusArgument>() >> shortcuts;
            QMap<QString, QString> call;
            for (const FakeShortcut &shortcut : std::as_const(shortcuts))
                call.insert(shortcut.id, shortcut.properties.value(QStringLiteral("preferred_trigger")).toString());
            bindCalls << call;
            const QString path = requestPathFor(message, mapFrom(args.value(3)));
            reply({QVariant::fromValue(QDBusObjectPath(path))});
            QList<FakeShortcut> bound;
            // A refusing bind still answers 0, only with an empty shortcuts list; otherwise each
            // shortcut is echoed with its preferred trigger as the description.
            if (!refusingBinds) {
                for (const FakeShortcut &shortcut : std::as_const(shortcuts))
                    bound << FakeShortcut{shortcut.id,
                                          {{QStringLiteral("trigger_description"),
                                            shortcut.properties.value(QStringLiteral("preferred_trigger"))}}};
            }
            respondLater(path, 0, {{QStringLiteral("shortcuts"), QVariant::fromValue(bound)}});
            return true;
        }
    }
    // No branch matched: the message is reported as not handled.
    return false;
}

void FakePortal::emitShortcutSignal(const char *member, const QString &shortcutId)
{
    QDBusMessage signal =
        QDBusMessage::createSignal(QLatin1String(portalPath), QStringLiteral("org.freedesktop.portal.GlobalShortcuts"),
                                   QString::fromLatin1(member));
    // Arguments: session path, shortcut id, a millisecond timestamp and empty options.
    signal << QVariant::fromValue(QDBusObjectPath(m_session)) << shortcutId
           << qulonglong(QDateTime::currentMSecsSinceEpoch()) << QVariantMap();
    m_connection.send(signal);
}

void FakePortal::activate(const QString &shortcutId)
{
    emitShortcutSignal("Activated", shortcutId);
}

void FakePortal::deactivate(const QString &shortcutId)
{
    emitShortcutSignal("Deactivated", shortcutId);
}

void FakePortal::sendAsImpostor(const QString &busAddress, const QString &path, const QString &interface,
                                const QString &member, const QVariantList &arguments)
{
    const QString name = QStringLiteral("impostor-") + QUuid::createUuid().toString(QUuid::Id128);
    {
        // A fresh connection has its own unique name, so the signal's sender differs from the
        // portal's.
        QDBusConnection impostor = QDBusConnection::connectToBus(busAddress, name);
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, member);
        signal.setArguments(arguments);
        impostor.send(signal);
        // The blocking round trip to the bus waits until the bus has handled the earlier signal
        // before the connection is closed.
        impostor.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                     QStringLiteral("/org/freedesktop/DBus"),
                                                     QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    }
    QDBusConnection::disconnectFromBus(name);
}

// Covers the ScreenCast property query, Close on any session and the ScreenCast methods; anything
// else returns false to handleMessage.
bool FakePortal::handleScreenCast(const QDBusMessage &message, const QDBusConnection &connection)
{
    const QString member = message.member();
    const QString interface = message.interface();
    const QVariantList args = message.arguments();
    if (interface == QLatin1String("org.freedesktop.DBus.Properties") && member == QLatin1String("GetAll") &&
        args.value(0).toString() == QLatin1String(screenCastInterface)) {
        if (!offersScreenCast) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                                                     QStringLiteral("No such interface")));
            return true;
        }
        // The version comes from screenCastVersion; the source types and cursor modes are fixed.
        const QVariantMap properties{{QStringLiteral("version"), screenCastVersion},
                                     {QStringLiteral("AvailableSourceTypes"), uint(1)},
                                     {QStringLiteral("AvailableCursorModes"), uint(3)}};
        connection.send(message.createReply(QVariantList{properties}));
        return true;
    }
    if (interface == QLatin1String(sessionInterface) && member == QLatin1String("Close")) {
        // Every Close is counted, but the open cast session is forgotten only when the call names
        // its path.
        ++castCloseCalls;
        if (message.path() == m_castSession)
            m_castSession.clear();
        connection.send(message.createReply());
        return true;
    }
    // When screen cast is not offered its methods fall through to handleMessage, which finds no
    // match for them.
    if (interface != QLatin1String(screenCastInterface) || !offersScreenCast)
        return false;
    // Same two-step answer as the other portal methods: request path now, Response signal later.
    auto answer = [&](const QVariantMap &options, uint response, const QVariantMap &results) {
        const QString path = requestPathFor(message, options);
        connection.send(message.createReply(QVariantList{QVariant::fromValue(QDBusObjectPath(path))}));
        respondLater(path, response, results);
        return true;
    };
    if (member == QLatin1String("CreateSession")) {
        const QVariantMap options = mapFrom(args.value(0));
        m_castSession = QStringLiteral("/org/freedesktop/portal/desktop/session/") + senderPart(message.service()) +
                        u'/' + options.value(QStringLiteral("session_handle_token")).toString();
        return answer(options, 0, {{QStringLiteral("session_handle"), m_castSession}});
    }
    // SelectSources, Start and OpenPipeWireRemote all take the session path first.
    const QString session = args.value(0).value<QDBusObjectPath>().path();
    if (member == QLatin1String("SelectSources")) {
        const QVariantMap options = mapFrom(args.value(1));
        selectSourcesOptions << options;
        // Sources for an unknown or closed session are answered 2.
        return answer(options, session == m_castSession ? 0 : 2, {});
    }
    if (member == QLatin1String("Start")) {
        ++castStartCalls;
        const QVariantMap options = mapFrom(args.value(2));
        // With the right session and screenCastResponse 1 the answer is 1 with no streams; with
        // any other session it is 2.
        if (session != m_castSession || screenCastResponse != 0)
            return answer(options, session == m_castSession ? screenCastResponse : 2, {});
        QList<FakeCastStream> streams;
        for (const CastStream &stream : std::as_const(castStreams)) {
            QVariantMap properties{{QStringLiteral("source_type"), uint(1)}};
            // Position and size are sent only when the stream's size is valid; the position then
            // defaults to (0, 0).
            if (stream.size.isValid()) {
                properties.insert(QStringLiteral("position"),
                                  QVariant::fromValue(FakeIntPair{stream.position.x(), stream.position.y()}));
                properties.insert(QStringLiteral("size"),
                                  QVariant::fromValue(FakeIntPair{stream.size.width(), stream.size.height()}));
            }
            streams << FakeCastStream{stream.node, properties};
        }
        QVariantMap results{{QStringLiteral("streams"), QVariant::fromValue(streams)}};
        // persist_mode is read from the most recent SelectSources options, whichever session they
        // named.
        const QVariantMap selected = selectSourcesOptions.isEmpty() ? QVariantMap() : selectSourcesOptions.constLast();
        if (selected.value(QStringLiteral("persist_mode")).toUInt() == 2) {
            // Tokens are numbered by count: the first is "restore-1", the second "restore-2".
            restoreTokensGiven << QStringLiteral("restore-%1").arg(restoreTokensGiven.size() + 1);
            results.insert(QStringLiteral("restore_token"), restoreTokensGiven.constLast());
        }
        return answer(options, 0, results);
    }
    if (member == QLatin1String("OpenPipeWireRemote")) {
        // Without a pipeWireRemote callback, or when it returns a negative value, the call fails
        // with an error.
        const int fd = pipeWireRemote ? pipeWireRemote() : -1;
        if (fd < 0) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.Failed"),
                                                     QStringLiteral("No PipeWire")));
            return true;
        }
        // QDBusUnixFileDescriptor holds its own duplicate of the descriptor, so the original can
        // be closed right after sending.
        connection.send(message.createReply(QVariantList{QVariant::fromValue(QDBusUnixFileDescriptor(fd))}));
        ::close(fd);
        return true;
    }
    return false;
}

void FakePortal::closeScreenCast()
{
    // With no open cast session no Closed signal is sent.
    if (m_castSession.isEmpty())
        return;
    QDBusMessage signal =
        QDBusMessage::createSignal(m_castSession, QLatin1String(sessionInterface), QStringLiteral("Closed"));
    signal << QVariantMap();
    m_connection.send(signal);
    // Cleared so a second call sends nothing and a later Close on the old path no longer matches.
    m_castSession.clear();
}
