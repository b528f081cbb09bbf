#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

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
    enum class Request { Reopen, Capture, Pin };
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
    // A Pin request carries the files to pin (absolute paths).
    Role claimOrForward(Request request, const QStringList &files = {});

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

    // One line: "reopen", "capture", or "pin" followed by each file,
    // percent-encoded, separated by spaces.
    static QByteArray encode(Request request, const QStringList &files = {});
    static std::optional<Request> decode(QByteArrayView line);
    // The files of a "pin" line; empty for any other line.
    static QStringList decodeFiles(QByteArrayView line);

Q_SIGNALS:
    void requestReceived(SingleInstance::Request request);
    // A later launch asked to pin these files.
    void pinRequested(const QStringList &files);

private:
    enum class Handover { Accepted, NoInstance, Refused };
    Handover forward(Request request, const QStringList &files);
    bool listen();
    void acceptConnection();

    QString m_socketPath;
    QString m_error;
    QLocalServer *m_server = nullptr;
};
