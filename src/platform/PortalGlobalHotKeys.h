#pragma once

#include "platform/GlobalHotKeys.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

// Global shortcuts through the desktop portal (Wayland desktops that offer
// them). Registrations are accepted at once; the portal binds them in one
// session of this process, usually after showing its own dialog, and a
// shortcut it does not bind is reported through the refusal handler. A
// binding outlives unregistering: registering the same combination again
// (after a menu closed, say) reuses it without asking the user again.
// Activated and Deactivated from the portal are the press and the release.
class PortalGlobalHotKeys : public QObject, public GlobalHotKeys
{
    Q_OBJECT

public:
    explicit PortalGlobalHotKeys(const QDBusConnection &connection = QDBusConnection::sessionBus(),
                                 QObject *parent = nullptr);

    // Whether the portal on this bus offers global shortcuts.
    static bool isOffered(const QDBusConnection &connection);

    Registration registerHotKey(Combination combination, Identifier identifier) override;
    void unregisterHotKey(quint64 reference) override;
    bool installEventHandler(Handler handler) override;
    void installRefusalHandler(RefusalHandler handler) override;
    void setHotKeyEventsEnabled(bool enabled) override;
    QList<Combination> systemHotKeys() override { return {}; }
    // The portal does not tell which combinations other programs hold.
    bool isHeldElsewhere(Combination) override { return false; }

    // The portal's name of a combination, and the key combination it
    // suggests to the user (in the form the portal documents, such as
    // "CTRL+SHIFT+2"); empty when the key produces no text.
    static QString shortcutId(Combination combination);
    static QString preferredTrigger(Combination combination, const QString &keyText);

    static constexpr int sessionTimeoutMs = 15000;
    // Binding usually waits for the user in the portal's dialog.
    static constexpr int bindTimeoutMs = 300000;

private Q_SLOTS:
    void onActivated(const QDBusObjectPath &session, const QString &shortcut, qulonglong timestamp,
                     const QVariantMap &options, const QDBusMessage &message);
    void onDeactivated(const QDBusObjectPath &session, const QString &shortcut, qulonglong timestamp,
                       const QVariantMap &options, const QDBusMessage &message);

private:
    struct Registered
    {
        Combination combination;
        Identifier identifier;
        QString id;
    };

    void scheduleBind();
    void createSession();
    void bind();
    void bindAnswered(const QStringList &asked, uint response, const QVariantMap &results);
    void refuse(const QString &id);
    void deliver(EventKind kind, const QDBusObjectPath &session, const QString &shortcut, const QDBusMessage &message);

    QDBusConnection m_connection;
    QString m_owner;
    QString m_session;
    bool m_sessionPending = false;
    bool m_bindPending = false;
    bool m_bindScheduled = false;
    QMap<quint64, Registered> m_registered;
    QSet<QString> m_bound;
    QSet<QString> m_asking;
    Handler m_handler;
    RefusalHandler m_refusalHandler;
    bool m_eventsEnabled = false;
    quint64 m_lastReference = 0;
};
