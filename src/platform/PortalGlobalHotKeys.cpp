/*
 * Binds global shortcuts through the desktop portal's GlobalShortcuts interface. registerHotKey
 * records each registration at once and schedules a bind for the next event-loop turn. The first
 * bind creates a portal session, subscribes to its Activated and Deactivated signals, and then
 * sends BindShortcuts with every wanted id and every id already bound. bindAnswered moves ids from
 * m_asking to m_bound, or passes them to refuse, which drops their registrations and calls the
 * refusal handler. Portal signals reach deliver, which hands them on only when they come from the
 * recorded portal owner and the current session.
 */
#include "PortalGlobalHotKeys.h"

#include "platform/DesktopPortal.h"
#include "platform/KeyboardLayout.h"
#include "platform/MainThread.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QPointer>
#include <QTimer>

namespace {

// One shortcut as the portal lists them: its id and its properties.
struct PortalShortcut
{
    QString id;
    QVariantMap properties;
};

} // namespace

Q_DECLARE_METATYPE(PortalShortcut)

namespace {

// Writes a shortcut as the D-Bus structure (sa{sv}), the element type of the shortcut lists sent
// with BindShortcuts and read back from its answer.
QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

void registerTypes()
{
    // The static local runs its initialiser once, so the two types are registered with Qt D-Bus
    // only when the first object is constructed, however many are made.
    static const bool registered = [] {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
        return true;
    }();
    Q_UNUSED(registered);
}

// The X modifier bits, named as portal triggers name them.
constexpr quint32 shiftMask = 1u << 0;
constexpr quint32 controlMask = 1u << 2;
constexpr quint32 mod1Mask = 1u << 3;
constexpr quint32 mod4Mask = 1u << 6;

// The portal's session_handle is accepted either as an object path or as a plain string; both give
// the path text, and any other value goes through toString.
QString sessionPathFrom(const QVariant &value)
{
    if (value.canConvert<QDBusObjectPath>() && value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

// Decodes the (sa{sv}) list of BindShortcuts' answer and keeps only the ids. A value that is not a
// D-Bus argument yields an empty list, which bindAnswered treats as nothing bound.
QStringList boundIds(const QVariant &value)
{
    QList<PortalShortcut> shortcuts;
    if (value.canConvert<QDBusArgument>())
        value.value<QDBusArgument>() >> shortcuts;
    QStringList ids;
    for (const PortalShortcut &shortcut : std::as_const(shortcuts))
        ids << shortcut.id;
    return ids;
}

} // namespace

PortalGlobalHotKeys::PortalGlobalHotKeys(const QDBusConnection &connection, QObject *parent)
    : QObject(parent), m_connection(connection)
{
    registerTypes();
}

bool PortalGlobalHotKeys::isOffered(const QDBusConnection &connection)
{
    // Offered only when the portal reports a GlobalShortcuts interface version above zero.
    return DesktopPortal::interfaceVersion(connection, QLatin1String(DesktopPortal::globalShortcutsInterface), 5000) >
           0;
}

QString PortalGlobalHotKeys::shortcutId(Combination combination)
{
    // One id per key code and modifier set, so two registrations of the same combination share one
    // portal binding; key code 38 with modifiers 5 gives "hotkey-38-5".
    return QStringLiteral("hotkey-%1-%2").arg(combination.keyCode).arg(combination.modifiers);
}

QString PortalGlobalHotKeys::preferredTrigger(Combination combination, const QString &keyText)
{
    if (keyText.trimmed().isEmpty())
        return {};
    // Modifier names go in a fixed order, CTRL, ALT, SHIFT, LOGO, whatever order the bits have,
    // and other bits are ignored; modifiers 5 (shift and control) with key text "2" give
    // "CTRL+SHIFT+2".
    QStringList parts;
    if (combination.modifiers & controlMask)
        parts << QStringLiteral("CTRL");
    if (combination.modifiers & mod1Mask)
        parts << QStringLiteral("ALT");
    if (combination.modifiers & shiftMask)
        parts << QStringLiteral("SHIFT");
    if (combination.modifiers & mod4Mask)
        parts << QStringLiteral("LOGO");
    parts << keyText.toLower();
    return parts.join(u'+');
}

GlobalHotKeys::Registration PortalGlobalHotKeys::registerHotKey(Combination combination, Identifier identifier)
{
    TACKLET_ASSERT_MAIN_THREAD();
    // Pre-incremented, so the first reference is 1 and each later one is larger; m_registered,
    // keyed by reference, therefore iterates from earliest to latest registration.
    const quint64 reference = ++m_lastReference;
    const QString id = shortcutId(combination);
    m_registered.insert(reference, Registered{combination, identifier, id});
    // A bind is needed only for an id that is neither bound nor in a BindShortcuts still waiting
    // for its answer; bindAnswered picks up whatever was registered while the portal was asking.
    if (!m_bound.contains(id) && !m_asking.contains(id))
        scheduleBind();
    return {success, reference};
}

void PortalGlobalHotKeys::unregisterHotKey(quint64 reference)
{
    TACKLET_ASSERT_MAIN_THREAD();
    // Only the registration goes; its id stays in m_bound, so bind keeps sending it and a later
    // registration of the same combination is served without a new dialog.
    m_registered.remove(reference);
}

bool PortalGlobalHotKeys::installEventHandler(Handler handler)
{
    m_handler = std::move(handler);
    return true;
}

void PortalGlobalHotKeys::installRefusalHandler(RefusalHandler handler)
{
    m_refusalHandler = std::move(handler);
}

void PortalGlobalHotKeys::setHotKeyEventsEnabled(bool enabled)
{
    m_eventsEnabled = enabled;
}

void PortalGlobalHotKeys::scheduleBind()
{
    // Registrations made together are bound together, with one dialog.
    if (m_bindScheduled)
        return;
    m_bindScheduled = true;
    // The zero timer fires on the next event-loop turn, so every registerHotKey of the current
    // turn is already in m_registered when bind builds its list; with this as context the lambda
    // never runs after the object is destroyed.
    QTimer::singleShot(0, this, [this] {
        m_bindScheduled = false;
        if (m_session.isEmpty())
            createSession();
        else
            bind();
    });
}

void PortalGlobalHotKeys::createSession()
{
    // A second call while CreateSession is pending does nothing: the pending answer calls bind,
    // which reads m_registered at that time and so includes registrations made meanwhile.
    if (m_sessionPending)
        return;
    m_sessionPending = true;
    // The portal's owner is recorded here so the signal subscriptions and deliver's sender check
    // use the same name.
    m_owner = DesktopPortal::portalOwner(m_connection);
    QVariantMap options;
    options.insert(QStringLiteral("session_handle_token"), DesktopPortal::newToken("tacklet_session"));
    QPointer<PortalGlobalHotKeys> self(this);
    PortalRequest::send(m_connection, QLatin1String(DesktopPortal::globalShortcutsInterface),
                        QStringLiteral("CreateSession"), {}, options, sessionTimeoutMs,
                        [self](uint response, const QVariantMap &results) {
                            // The answer may arrive after this object is destroyed; the QPointer
                            // then reads null and the answer is dropped.
                            if (!self)
                                return;
                            self->m_sessionPending = false;
                            const QString session = sessionPathFrom(results.value(QStringLiteral("session_handle")));
                            if (response != DesktopPortal::Success || session.isEmpty()) {
                                // Without a session nothing can be bound.
                                QSet<QString> ids;
                                for (const Registered &registered : std::as_const(self->m_registered))
                                    ids.insert(registered.id);
                                for (const QString &id : std::as_const(ids))
                                    self->refuse(id);
                                return;
                            }
                            self->m_session = session;
                            const QString interface = QLatin1String(DesktopPortal::globalShortcutsInterface);
                            const QString path = QLatin1String(DesktopPortal::objectPath);
                            // Both signals are subscribed before the first bind, so an activation
                            // that follows the binding closely is not missed.
                            self->m_connection.connect(
                                self->m_owner, path, interface, QStringLiteral("Activated"), self,
                                SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap, QDBusMessage)));
                            self->m_connection.connect(
                                self->m_owner, path, interface, QStringLiteral("Deactivated"), self,
                                SLOT(onDeactivated(QDBusObjectPath, QString, qulonglong, QVariantMap, QDBusMessage)));
                            self->bind();
                        });
}

void PortalGlobalHotKeys::bind()
{
    // A BindShortcuts is already waiting for its answer; when it comes, bindAnswered schedules
    // another bind if any registration is still unbound.
    if (m_bindPending) {
        m_bindScheduled = false;
        return;
    }
    // The portal replaces a session's shortcuts with the list it is given:
    // ask for the ones bound already as well as the new ones.
    QList<PortalShortcut> shortcuts;
    QStringList asked;
    for (const Registered &registered : std::as_const(m_registered)) {
        // Several registrations of one combination share an id, and each id goes into the list
        // only once.
        if (asked.contains(registered.id))
            continue;
        asked << registered.id;
        QVariantMap properties;
        properties.insert(QStringLiteral("description"), QStringLiteral("Capture part of the screen"));
        const std::optional<QString> keyText = KeyboardLayout::current().textForKey(registered.combination.keyCode);
        const QString trigger = preferredTrigger(registered.combination, keyText.value_or(QString()));
        if (!trigger.isEmpty())
            properties.insert(QStringLiteral("preferred_trigger"), trigger);
        shortcuts.append({registered.id, properties});
    }
    // Ids kept from unregistered combinations are sent again with only a description and no
    // preferred trigger, so the portal keeps their binding.
    for (const QString &id : std::as_const(m_bound)) {
        if (!asked.contains(id)) {
            asked << id;
            shortcuts.append({id, {{QStringLiteral("description"), QStringLiteral("Capture part of the screen")}}});
        }
    }
    // With nothing registered and nothing bound no request is sent.
    if (asked.isEmpty())
        return;
    m_bindPending = true;
    // Marking the ids as asked keeps registerHotKey from scheduling another bind for them while
    // this one is pending.
    for (const QString &id : std::as_const(asked))
        m_asking.insert(id);
    QPointer<PortalGlobalHotKeys> self(this);
    // The lambda keeps the list it sent, since m_registered and m_bound may change before the
    // answer comes.
    PortalRequest::send(m_connection, QLatin1String(DesktopPortal::globalShortcutsInterface),
                        QStringLiteral("BindShortcuts"),
                        {QVariant::fromValue(QDBusObjectPath(m_session)), QVariant::fromValue(shortcuts), QString()},
                        {}, bindTimeoutMs, [self, asked](uint response, const QVariantMap &results) {
                            if (self)
                                self->bindAnswered(asked, response, results);
                        });
}

void PortalGlobalHotKeys::bindAnswered(const QStringList &asked, uint response, const QVariantMap &results)
{
    m_bindPending = false;
    // A failed response counts as nothing bound, so every asked id is refused, including ids bound
    // before, which refuse also removes from m_bound.
    const QStringList bound =
        response == DesktopPortal::Success ? boundIds(results.value(QStringLiteral("shortcuts"))) : QStringList();
    for (const QString &id : asked) {
        m_asking.remove(id);
        if (bound.contains(id))
            m_bound.insert(id);
        else
            refuse(id);
    }
    // Registrations that came while the portal was asking.
    for (const Registered &registered : std::as_const(m_registered)) {
        if (!m_bound.contains(registered.id)) {
            scheduleBind();
            break;
        }
    }
}

void PortalGlobalHotKeys::refuse(const QString &id)
{
    // Every registration with this id is erased, not just one; identifiers are gathered first and
    // the handler then runs once per erased registration, each time with badAccess.
    m_bound.remove(id);
    QList<Identifier> refused;
    for (auto it = m_registered.begin(); it != m_registered.end();) {
        if (it->id == id) {
            refused << it->identifier;
            it = m_registered.erase(it);
        } else {
            ++it;
        }
    }
    for (const Identifier &identifier : std::as_const(refused)) {
        if (m_refusalHandler)
            m_refusalHandler(identifier, badAccess);
    }
}

void PortalGlobalHotKeys::deliver(EventKind kind, const QDBusObjectPath &session, const QString &shortcut,
                                  const QDBusMessage &message)
{
    // Signals from another sender or another session are dropped, as are all signals while events
    // are disabled or no handler is installed.
    if (message.service() != m_owner || session.path() != m_session || !m_eventsEnabled || !m_handler)
        return;
    // The earliest registration still present gets the event.
    for (const Registered &registered : std::as_const(m_registered)) {
        if (registered.id == shortcut) {
            const Identifier identifier = registered.identifier;
            m_handler(kind, identifier);
            return;
        }
    }
}

void PortalGlobalHotKeys::onActivated(const QDBusObjectPath &session, const QString &shortcut, qulonglong,
                                      const QVariantMap &, const QDBusMessage &message)
{
    // The timestamp and options are not used; Activated maps to a press and Deactivated, below, to
    // a release.
    deliver(EventKind::Pressed, session, shortcut, message);
}

void PortalGlobalHotKeys::onDeactivated(const QDBusObjectPath &session, const QString &shortcut, qulonglong,
                                        const QVariantMap &, const QDBusMessage &message)
{
    deliver(EventKind::Released, session, shortcut, message);
}
