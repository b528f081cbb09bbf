#pragma once

#include "platform/ScreenRecordingPermission.h"
#include "platform/X11ScreenRecordingPermission.h"

#include <QDBusConnection>
#include <QObject>
#include <memory>
#include <optional>

class PortalScreenGrabber;

// Reading the screen in a Wayland session, where the desktop portal decides.
// Access counts as on when the portal's permission store holds a grant for
// programs outside a sandbox, or when the portal has handed over a picture
// since launch (a desktop that needs no grant), or when the screen cast's
// grant is remembered by its restore token; it is off without a portal
// that takes screenshots, and off when the store holds a refusal. Asking for
// access asks the portal for a picture, which lets the desktop ask the user.
class PortalScreenRecordingPermission : public QObject, public ScreenRecordingPermission
{
    Q_OBJECT

public:
    PortalScreenRecordingPermission(std::shared_ptr<PortalScreenGrabber> grabber,
                                    const QDBusConnection &connection = QDBusConnection::sessionBus(),
                                    QObject *parent = nullptr);

    // Answers from what was last learned and learns again in the background,
    // so the permission watch never waits on the bus.
    bool preflight() override;
    void requestAccess() override;
    void openSettings() override;

    // What the permission store says about screenshots, as read now.
    enum class Grant { Unset, Yes, No };
    static Grant storedGrant(const QDBusConnection &connection, int timeoutMs);
    static Grant grantFrom(const QStringList &values);

private:
    void refresh();
    bool decide() const;

    std::shared_ptr<PortalScreenGrabber> m_grabber;
    QDBusConnection m_connection;
    bool m_portalOffersScreenshots = false;
    Grant m_grant = Grant::Unset;
    bool m_refreshing = false;
    X11ScreenRecordingPermission m_settings;
};
