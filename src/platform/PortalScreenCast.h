#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QVariantMap>
#include <functional>
#include <optional>

// One session of the desktop portal's ScreenCast interface: the monitors the
// user shares, as PipeWire streams, for as long as the session stays open.
// A grant the user gives is remembered by the portal under a restore token,
// which opens the next session without asking.
class PortalScreenCast : public QObject
{
    Q_OBJECT

public:
    inline static constexpr char interface[] = "org.freedesktop.portal.ScreenCast";
    inline static constexpr char sessionInterface[] = "org.freedesktop.portal.Session";
    // The flags of the portal's source types and cursor modes.
    static constexpr uint monitorSource = 1;
    static constexpr uint hiddenCursor = 1;
    static constexpr uint keepUntilRevoked = 2;

    // What the portal offers: its interface version (0 without one), the
    // source types and the cursor modes.
    struct Offer
    {
        uint version = 0;
        uint sourceTypes = 0;
        uint cursorModes = 0;

        bool castsMonitors() const { return version > 0 && (sourceTypes & monitorSource); }
        // Tokens came with version 4.
        bool remembersGrants() const { return version >= 4; }
    };
    static Offer offer(const QDBusConnection &connection, int timeoutMs);

    // The options of SelectSources for this offer and stored token: every
    // monitor, without the cursor where the desktop can leave it out, and
    // the grant remembered until the user revokes it.
    static QVariantMap sourceOptions(const Offer &offer, const QString &restoreToken);

    // One stream of a started session: its PipeWire node and the place of its
    // monitor in the compositor's layout (an invalid size when not given).
    struct Stream
    {
        quint32 node = 0;
        QPoint position;
        QSize size;
    };
    // The streams of Start's answer (a(ua{sv})).
    static QList<Stream> streamsFrom(const QVariant &value);

    struct Started
    {
        QList<Stream> streams;
        // The token to pass next time; empty when the portal gave none.
        QString restoreToken;
        QDBusUnixFileDescriptor pipeWire;
    };
    // Why a session did not start: the user said no, or anything else.
    enum class Refusal { Cancelled, Failed };
    using Done = std::function<void(std::optional<Started> started, Refusal why)>;

    explicit PortalScreenCast(const QDBusConnection &connection = QDBusConnection::sessionBus(),
                              QObject *parent = nullptr);
    ~PortalScreenCast() override;

    // Opens a session and starts it; done runs once, on the main thread.
    void open(const Offer &offer, const QString &restoreToken, Done done);
    // Ends the session (nothing when none is open).
    void close();
    bool isOpen() const { return !m_session.isEmpty(); }

    static constexpr int requestTimeoutMs = 15000;
    // Starting may show the desktop's dialog and wait for the user.
    static constexpr int startTimeoutMs = 180000;

Q_SIGNALS:
    // The desktop ended the session (the user stopped sharing, a monitor went
    // away).
    void closed();

private Q_SLOTS:
    void onClosed(const QVariantMap &details, const QDBusMessage &message);

private:
    void selectSources(const Offer &offer, const QString &restoreToken, Done done);
    void start(Done done);
    void openPipeWireRemote(Started started, Done done);
    void forget();

    QDBusConnection m_connection;
    QString m_owner;
    QString m_session;
    quint64 m_generation = 0;
};
