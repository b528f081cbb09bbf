/*
 * Runs one ScreenCast session of the desktop portal through its fixed chain of requests:
 * CreateSession, SelectSources, Start, then OpenPipeWireRemote for the descriptor the streams are
 * read through. Each step is sent from the previous step's answer, and done is called with a
 * Started only after the last one succeeds; a failing step closes the session and calls done with
 * nothing and a refusal. m_generation rises whenever a session is forgotten, so any answer
 * belonging to an earlier session reports Failed instead of acting on the current one. The static
 * helpers read the portal's properties and build or parse the D-Bus values the steps exchange.
 */
#include "PortalScreenCast.h"

#include "platform/DesktopPortal.h"
#include "platform/MainThread.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

namespace {

// A pair of integers ((ii)) in a stream's properties.
std::optional<std::pair<int, int>> pairFrom(const QVariant &value)
{
    // Anything that is not a D-Bus structure gives no pair, and the stream keeps its default
    // position or size.
    if (!value.canConvert<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentType() != QDBusArgument::StructureType)
        return std::nullopt;
    int first = 0;
    int second = 0;
    argument.beginStructure();
    argument >> first >> second;
    argument.endStructure();
    return std::pair{first, second};
}

} // namespace

PortalScreenCast::Offer PortalScreenCast::offer(const QDBusConnection &connection, int timeoutMs)
{
    Offer offer;
    // A disconnected bus, an error reply or an empty reply gives the all-zero offer, whose
    // castsMonitors is false.
    if (!connection.isConnected())
        return offer;
    QDBusMessage getAll =
        QDBusMessage::createMethodCall(QLatin1String(DesktopPortal::service), QLatin1String(DesktopPortal::objectPath),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    getAll << QString::fromLatin1(interface);
    // Blocks the calling thread for up to timeoutMs.
    const QDBusMessage reply = connection.call(getAll, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return offer;
    QVariantMap properties;
    reply.arguments().constFirst().value<QDBusArgument>() >> properties;
    // A property the portal does not list reads as 0.
    offer.version = properties.value(QStringLiteral("version")).toUInt();
    offer.sourceTypes = properties.value(QStringLiteral("AvailableSourceTypes")).toUInt();
    offer.cursorModes = properties.value(QStringLiteral("AvailableCursorModes")).toUInt();
    return offer;
}

QVariantMap PortalScreenCast::sourceOptions(const Offer &offer, const QString &restoreToken)
{
    QVariantMap options;
    options.insert(QStringLiteral("types"), monitorSource);
    options.insert(QStringLiteral("multiple"), true);
    // cursor_mode is sent only from version 2 and only when the portal lists the hidden mode;
    // version 3 with cursor modes 3 gives types 1, multiple, cursor_mode 1, and no persist_mode.
    if (offer.version >= 2 && (offer.cursorModes & hiddenCursor))
        options.insert(QStringLiteral("cursor_mode"), hiddenCursor);
    if (offer.remembersGrants()) {
        options.insert(QStringLiteral("persist_mode"), keepUntilRevoked);
        // An empty token is left out, so the portal asks the user; the token it returns lets later
        // sessions restore the grant.
        if (!restoreToken.isEmpty())
            options.insert(QStringLiteral("restore_token"), restoreToken);
    }
    return options;
}

QList<PortalScreenCast::Stream> PortalScreenCast::streamsFrom(const QVariant &value)
{
    QList<Stream> streams;
    if (!value.canConvert<QDBusArgument>())
        return streams;
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentType() != QDBusArgument::ArrayType)
        return streams;
    argument.beginArray();
    while (!argument.atEnd()) {
        Stream stream;
        QVariantMap properties;
        argument.beginStructure();
        argument >> stream.node >> properties;
        argument.endStructure();
        // A stream without a position stays at (0,0), and one without a size keeps an invalid
        // QSize.
        if (const auto position = pairFrom(properties.value(QStringLiteral("position"))))
            stream.position = QPoint(position->first, position->second);
        if (const auto size = pairFrom(properties.value(QStringLiteral("size"))))
            stream.size = QSize(size->first, size->second);
        streams.append(stream);
    }
    argument.endArray();
    return streams;
}

PortalScreenCast::PortalScreenCast(const QDBusConnection &connection, QObject *parent)
    : QObject(parent), m_connection(connection)
{}

PortalScreenCast::~PortalScreenCast()
{
    // The session ends with the object; close sends nothing when none is open.
    close();
}

void PortalScreenCast::open(const Offer &offer, const QString &restoreToken, Done done)
{
    TACKLET_ASSERT_MAIN_THREAD();
    // close ends any previous session and raises m_generation; the further increment makes the
    // answers of any earlier open mismatch as well.
    close();
    const quint64 generation = ++m_generation;
    QVariantMap options;
    options.insert(QStringLiteral("session_handle_token"), DesktopPortal::newToken("tackletcast"));
    QPointer<PortalScreenCast> self(this);
    PortalRequest::send(
        m_connection, QLatin1String(interface), QStringLiteral("CreateSession"), {}, options, requestTimeoutMs,
        [self, generation, offer, restoreToken, done](uint response, const QVariantMap &results) {
            // The object is gone, or close or another open has happened since this request was
            // sent.
            if (!self || generation != self->m_generation) {
                done(std::nullopt, Refusal::Failed);
                return;
            }
            const QString session = results.value(QStringLiteral("session_handle")).toString();
            if (response != DesktopPortal::Success || session.isEmpty()) {
                done(std::nullopt, response == DesktopPortal::Cancelled ? Refusal::Cancelled : Refusal::Failed);
                return;
            }
            // The session's end is taken only from the portal itself.
            self->m_owner = DesktopPortal::portalOwner(self->m_connection);
            self->m_session = session;
            // Closed is subscribed on this session's path from the portal owner, the same pair
            // onClosed checks.
            self->m_connection.connect(self->m_owner, session, QLatin1String(sessionInterface),
                                       QStringLiteral("Closed"), self, SLOT(onClosed(QVariantMap, QDBusMessage)));
            self->selectSources(offer, restoreToken, done);
        });
}

void PortalScreenCast::selectSources(const Offer &offer, const QString &restoreToken, Done done)
{
    const quint64 generation = m_generation;
    QPointer<PortalScreenCast> self(this);
    PortalRequest::send(m_connection, QLatin1String(interface), QStringLiteral("SelectSources"),
                        {QVariant::fromValue(QDBusObjectPath(m_session))}, sourceOptions(offer, restoreToken),
                        requestTimeoutMs, [self, generation, done](uint response, const QVariantMap &) {
                            // isOpen is false when the portal closed the session, through
                            // onClosed, while this request was pending.
                            if (!self || generation != self->m_generation || !self->isOpen()) {
                                done(std::nullopt, Refusal::Failed);
                                return;
                            }
                            if (response != DesktopPortal::Success) {
                                // Closing raises the generation, so nothing left of this session
                                // can act later.
                                self->close();
                                done(std::nullopt,
                                     response == DesktopPortal::Cancelled ? Refusal::Cancelled : Refusal::Failed);
                                return;
                            }
                            self->start(done);
                        });
}

void PortalScreenCast::start(Done done)
{
    const quint64 generation = m_generation;
    QPointer<PortalScreenCast> self(this);
    // The empty string is the parent window handle.
    PortalRequest::send(m_connection, QLatin1String(interface), QStringLiteral("Start"),
                        {QVariant::fromValue(QDBusObjectPath(m_session)), QString()}, {}, startTimeoutMs,
                        [self, generation, done](uint response, const QVariantMap &results) {
                            if (!self || generation != self->m_generation || !self->isOpen()) {
                                done(std::nullopt, Refusal::Failed);
                                return;
                            }
                            Started started;
                            started.streams = streamsFrom(results.value(QStringLiteral("streams")));
                            started.restoreToken = results.value(QStringLiteral("restore_token")).toString();
                            // A successful answer without streams counts as a failure, and the
                            // session is closed.
                            if (response != DesktopPortal::Success || started.streams.isEmpty()) {
                                self->close();
                                done(std::nullopt,
                                     response == DesktopPortal::Cancelled ? Refusal::Cancelled : Refusal::Failed);
                                return;
                            }
                            self->openPipeWireRemote(std::move(started), done);
                        });
}

void PortalScreenCast::openPipeWireRemote(Started started, Done done)
{
    // OpenPipeWireRemote answers directly with a Unix file descriptor, not through a Request, so
    // it is an asynchronous method call watched here.
    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(DesktopPortal::service), QLatin1String(DesktopPortal::objectPath),
                                       QLatin1String(interface), QStringLiteral("OpenPipeWireRemote"));
    call << QVariant::fromValue(QDBusObjectPath(m_session)) << QVariantMap();
    const quint64 generation = m_generation;
    QPointer<PortalScreenCast> self(this);
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call, requestTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [self, generation, started = std::move(started), done](QDBusPendingCallWatcher *finished) mutable {
                // deleteLater frees the watcher after this slot returns, not during it.
                finished->deleteLater();
                const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
                if (!self || generation != self->m_generation || !self->isOpen() || reply.isError() ||
                    !reply.value().isValid()) {
                    // The session is closed only when it is still this one; a newer session opened
                    // meanwhile is left alone.
                    if (self && generation == self->m_generation)
                        self->close();
                    done(std::nullopt, Refusal::Failed);
                    return;
                }
                started.pipeWire = reply.value();
                // The refusal carries nothing when a Started is given; castStarted reads it only
                // when started is empty.
                done(std::move(started), Refusal::Failed);
            });
}

void PortalScreenCast::onClosed(const QVariantMap &, const QDBusMessage &message)
{
    // Only a Closed sent by the recorded owner on the current session path counts.
    if (message.service() != m_owner || message.path() != m_session)
        return;
    // forget rather than close: the portal has ended the session already, so no Close is sent.
    forget();
    Q_EMIT closed();
}

void PortalScreenCast::forget()
{
    // Nothing to forget without a session; otherwise the signal is unsubscribed, the path cleared,
    // and the generation raised so every request still in flight reports Failed.
    if (m_session.isEmpty())
        return;
    m_connection.disconnect(m_owner, m_session, QLatin1String(sessionInterface), QStringLiteral("Closed"), this,
                            SLOT(onClosed(QVariantMap, QDBusMessage)));
    m_session.clear();
    ++m_generation;
}

void PortalScreenCast::close()
{
    if (m_session.isEmpty())
        return;
    // Copied because forget clears m_session.
    const QString session = m_session;
    forget();
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(DesktopPortal::service), session,
                                                       QLatin1String(sessionInterface), QStringLiteral("Close"));
    // The reply is not awaited.
    m_connection.asyncCall(call);
}
