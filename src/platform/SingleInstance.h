#pragma once

#include <QObject>
#include <QString>

#include <optional>

class QLocalServer;
class QLocalSocket;

// Keeps one running instance per user. A later launch connects to the running
// instance over a local socket in a private folder of the user's, hands over
// its request and exits. Both ends check that the other runs as the same user
// before a request is handed over.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Request { Reopen, Capture };
    Q_ENUM(Request)

    enum class Role {
        // This process runs the program (listening, unless errorString() says
        // why it could not).
        Primary,
        // The running instance took the request.
        Secondary,
        // Something holds the socket but did not take the request: another
        // user's socket, or an instance that does not answer.
        Unreachable,
    };

    // An empty path means there is no private folder for the socket.
    explicit SingleInstance(QString socketPath, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Becomes the primary instance, or, when one already runs, hands it the
    // request and answers Secondary. Waits at most a second for the peer.
    Role claimOrForward(Request request);

    QString socketPath() const { return m_socketPath; }
    bool isListening() const;
    // Why the socket could not be made or the running instance not reached.
    QString errorString() const { return m_error; }

    // <private runtime folder>/<bundleIdentifier>.socket: $XDG_RUNTIME_DIR when
    // it is this user's and private, else a private folder of our own in the
    // temporary folder. Empty when neither can be had.
    static QString defaultSocketPath(const QString &bundleIdentifier);

    // True when the process at the other end of a connected local socket runs
    // as this process's user.
    static bool peerIsSameUser(qintptr socketDescriptor);

    static QByteArray encode(Request request);
    static std::optional<Request> decode(QByteArrayView line);

Q_SIGNALS:
    void requestReceived(SingleInstance::Request request);

private:
    enum class Handover { Accepted, NoInstance, Refused };
    Handover forward(Request request);
    bool listen();
    void acceptConnection();

    QString m_socketPath;
    QString m_error;
    QLocalServer *m_server = nullptr;
};
