#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

// A desktop portal for tests, on a bus connection of its own: it owns the
// portal's name and answers Screenshot and GlobalShortcuts requests the way
// the real portal does (a request object path at once, the answer later as a
// Response signal on it), and it serves the permission store's Lookup.
class FakePortal : public QDBusVirtualObject
{
    Q_OBJECT

public:
    explicit FakePortal(const QString &busAddress);
    ~FakePortal() override;

    // Takes the portal's name (and the permission store's); false when the
    // bus refuses.
    bool start();
    QDBusConnection connection() const { return m_connection; }
    QString uniqueName() const { return m_connection.baseService(); }

    // What the fake offers.
    bool offersScreenshot = true;
    bool offersGlobalShortcuts = true;

    // The answer to every Screenshot request: a response code, and the URI
    // given on success. While refusingNonInteractive is set, requests that
    // are not interactive are answered 2, as a desktop does whose user has not
    // allowed screenshots.
    uint screenshotResponse = 0;
    QString screenshotUri;
    bool refusingNonInteractive = false;
    QList<bool> screenshotInteractive; // one entry per request

    // The permission store's values for unsandboxed programs; none = no entry.
    QStringList storedScreenshotGrant;

    // GlobalShortcuts: the shortcuts of every BindShortcuts call in order
    // (id → preferred trigger); refusing binds answer with no shortcuts.
    bool refusingBinds = false;
    QList<QMap<QString, QString>> bindCalls;
    int createSessionCalls = 0;
    QString sessionHandle() const { return m_session; }

    // ScreenCast: offered when set, in this version. Start answers with the
    // response given (1: the user refused) and these streams; a request that
    // carried persist_mode 2 gets a new restore token. OpenPipeWireRemote
    // hands over the descriptor pipeWireRemote opens (closed afterwards).
    struct CastStream
    {
        quint32 node = 0;
        QPoint position;
        QSize size;
    };
    bool offersScreenCast = false;
    uint screenCastVersion = 4;
    uint screenCastResponse = 0;
    QList<CastStream> castStreams;
    std::function<int()> pipeWireRemote;
    QList<QVariantMap> selectSourcesOptions; // one entry per SelectSources
    QStringList restoreTokensGiven;
    int castStartCalls = 0;
    int castCloseCalls = 0;
    // Ends the open screen cast as the desktop does (the Closed signal).
    void closeScreenCast();

    // Presses and releases a bound shortcut, as the desktop does.
    void activate(const QString &shortcutId);
    void deactivate(const QString &shortcutId);
    // The signal a client sees, sent from another connection: such signals
    // must be ignored.
    static void sendAsImpostor(const QString &busAddress, const QString &path, const QString &interface,
                               const QString &member, const QVariantList &arguments);

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    QString requestPathFor(const QDBusMessage &message, const QVariantMap &options) const;
    void respondLater(const QString &path, uint response, const QVariantMap &results);
    void emitShortcutSignal(const char *member, const QString &shortcutId);

    bool handleScreenCast(const QDBusMessage &message, const QDBusConnection &connection);

    QDBusConnection m_connection;
    QString m_session;
    QString m_castSession;
};
