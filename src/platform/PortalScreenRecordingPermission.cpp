/*
 * Decides whether screen reading is allowed under the desktop portal from two cached facts:
 * whether the portal offers the Screenshot interface, and the answer the permission store keeps
 * for screenshots. The constructor reads both with blocking calls. After that, preflight answers
 * from the cache and starts refresh, which updates the two facts with chained asynchronous calls:
 * first the interface version, then the store Lookup. requestAccess asks the grabber for a picture
 * so the portal can prompt the user, and openSettings hands over to the X11 permission's settings.
 */
#include "PortalScreenRecordingPermission.h"

#include "platform/DesktopPortal.h"
#include "platform/MainThread.h"
#include "platform/PortalScreenGrabber.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QPointer>

namespace {

// The store is queried directly on the bus under this service and object path.
constexpr char storeService[] = "org.freedesktop.impl.portal.PermissionStore";
constexpr char storePath[] = "/org/freedesktop/impl/portal/PermissionStore";
// The portal keeps its screenshot answers in this table under this id, per
// application; programs outside a sandbox have the empty application id.
constexpr char screenshotTable[] = "screenshot";
constexpr char screenshotId[] = "screenshot";

// Lookup takes the table and the id and replies with the permissions map and a data variant.
QDBusMessage lookupCall()
{
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(storeService), QLatin1String(storePath),
                                                       QLatin1String(storeService), QStringLiteral("Lookup"));
    call << QString::fromLatin1(screenshotTable) << QString::fromLatin1(screenshotId);
    return call;
}

// The values stored for the unsandboxed application in a Lookup reply
// (a{sas} permissions, v data).
QStringList hostValues(const QDBusMessage &reply)
{
    // An error reply or a timeout gives no values, which grantFrom reads as Unset.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // The first reply argument is an a{sas} map from application id to stored values.
    const QDBusArgument argument = reply.arguments().constFirst().value<QDBusArgument>();
    QMap<QString, QStringList> permissions;
    argument >> permissions;
    return permissions.value(QString());
}

} // namespace

PortalScreenRecordingPermission::PortalScreenRecordingPermission(std::shared_ptr<PortalScreenGrabber> grabber,
                                                                 const QDBusConnection &connection, QObject *parent)
    : QObject(parent), m_grabber(std::move(grabber)), m_connection(connection)
{
    // The first answer is read at once (the portal may need a moment to be
    // started by the bus); later ones in the background.
    m_portalOffersScreenshots =
        DesktopPortal::interfaceVersion(m_connection, QLatin1String(DesktopPortal::screenshotInterface), 5000) > 0;
    // Without the interface the store is not read, and the grant stays Unset.
    if (m_portalOffersScreenshots)
        m_grant = storedGrant(m_connection, 2000);
}

PortalScreenRecordingPermission::Grant PortalScreenRecordingPermission::grantFrom(const QStringList &values)
{
    // Only the first stored value counts: for example ["yes"] gives Yes, ["no"] or any other word
    // gives No, and an empty list gives Unset.
    if (values.isEmpty())
        return Grant::Unset;
    return values.constFirst() == QLatin1String("yes") ? Grant::Yes : Grant::No;
}

PortalScreenRecordingPermission::Grant PortalScreenRecordingPermission::storedGrant(const QDBusConnection &connection,
                                                                                    int timeoutMs)
{
    // This call blocks for up to timeoutMs.
    return grantFrom(hostValues(connection.call(lookupCall(), QDBus::Block, timeoutMs)));
}

bool PortalScreenRecordingPermission::decide() const
{
    // A stored refusal wins over a picture already taken and over a remembered cast grant.
    if (!m_portalOffersScreenshots || m_grant == Grant::No)
        return false;
    // With Unset, the grabber's own evidence decides.
    return m_grant == Grant::Yes || (m_grabber && (m_grabber->hasTakenScreenshot() || m_grabber->holdsStoredGrant()));
}

bool PortalScreenRecordingPermission::preflight()
{
    TACKLET_ASSERT_MAIN_THREAD();
    // The answer comes from the previous refresh; the refresh started here is seen only by a later
    // preflight.
    const bool allowed = decide();
    refresh();
    return allowed;
}

void PortalScreenRecordingPermission::refresh()
{
    // Only one refresh chain runs at a time. The flag clears only when the Lookup answer arrives.
    if (m_refreshing)
        return;
    m_refreshing = true;
    QDBusMessage get =
        QDBusMessage::createMethodCall(QLatin1String(DesktopPortal::service), QLatin1String(DesktopPortal::objectPath),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    // Properties.Get returns the version wrapped in a variant; a failed call or version 0 means
    // the interface is not offered.
    get << QString::fromLatin1(DesktopPortal::screenshotInterface) << QStringLiteral("version");
    QPointer<PortalScreenRecordingPermission> self(this);
    auto *offered = new QDBusPendingCallWatcher(m_connection.asyncCall(get, 2000), this);
    connect(offered, &QDBusPendingCallWatcher::finished, this, [self](QDBusPendingCallWatcher *watcher) {
        watcher->deleteLater();
        if (!self)
            return;
        const QDBusMessage reply = watcher->reply();
        self->m_portalOffersScreenshots = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
                                          reply.arguments().constFirst().value<QDBusVariant>().variant().toUInt() > 0;
        // The Lookup is sent only after the version reply, whatever that reply says, so the grant
        // is updated after the offer.
        auto *stored = new QDBusPendingCallWatcher(self->m_connection.asyncCall(lookupCall(), 2000), self);
        connect(stored, &QDBusPendingCallWatcher::finished, self, [self](QDBusPendingCallWatcher *lookup) {
            lookup->deleteLater();
            if (!self)
                return;
            self->m_grant = grantFrom(hostValues(lookup->reply()));
            self->m_refreshing = false;
        });
    });
}

void PortalScreenRecordingPermission::requestAccess()
{
    TACKLET_ASSERT_MAIN_THREAD();
    // The portal asks the user when it has no answer stored; the picture
    // itself is not needed.
    if (!m_grabber)
        return;
    // A weak pointer keeps the pending continuation from holding the grabber alive.
    std::weak_ptr<PortalScreenGrabber> grabber = m_grabber;
    // The result is ignored. A granted picture shows up later through hasTakenScreenshot, and the
    // picture is released because only the prompt mattered.
    m_grabber->takeSnapshot().then(this, [grabber](bool) {
        if (const std::shared_ptr<PortalScreenGrabber> reader = grabber.lock())
            reader->releaseMemory();
    });
}

void PortalScreenRecordingPermission::openSettings()
{
    TACKLET_ASSERT_MAIN_THREAD();
    m_settings.openSettings();
}
