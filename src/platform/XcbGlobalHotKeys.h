#pragma once

#include "platform/GlobalHotKeys.h"

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QMap>
#include <QObject>

struct xcb_connection_t;

// Hot keys as passive key grabs on the root window of Qt's own X connection.
// Each combination is grabbed once per Caps Lock / Num Lock state; press and
// release events are taken out of Qt's event stream by a native event filter
// and handed to the handler on the next turn of the event loop. With
// detectable auto-repeat on, holding a key gives one press and one release.
class XcbGlobalHotKeys : public QObject, public GlobalHotKeys, public QAbstractNativeEventFilter
{
public:
    // Uses Qt's connection; without one every registration is refused.
    XcbGlobalHotKeys();
    XcbGlobalHotKeys(xcb_connection_t *connection, quint32 rootWindow);
    ~XcbGlobalHotKeys() override;

    Registration registerHotKey(Combination combination, Identifier identifier) override;
    void unregisterHotKey(quint64 reference) override;
    bool installEventHandler(Handler handler) override;
    void setHotKeyEventsEnabled(bool enabled) override;
    QList<Combination> systemHotKeys() override;
    bool isHeldElsewhere(Combination combination) override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    struct Registered
    {
        Combination combination;
        Identifier identifier;
    };

    QList<quint32> lockVariants();
    int grab(Combination combination);
    void ungrab(Combination combination);
    std::optional<Identifier> identifierFor(Combination combination) const;
    void deliver(EventKind kind, Identifier identifier);

    xcb_connection_t *m_connection = nullptr;
    quint32 m_root = 0;
    quint32 m_numLockMask = 0;
    QMap<quint64, Registered> m_registered;
    QHash<quint64, int> m_grabCounts;  // by keyCode << 32 | modifiers
    QHash<quint32, Identifier> m_held; // key codes pressed and not yet released
    Handler m_handler;
    bool m_installed = false;
    bool m_eventsEnabled = false;
    quint64 m_lastReference = 0;
};
