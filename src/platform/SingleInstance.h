#pragma once

#include <QObject>
#include <QString>

#include <optional>

class QLocalServer;

// Keeps one running instance per user. A later launch connects to the running
// instance over an owner-only local socket, hands over its request and exits.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Request { Reopen, Capture };
    Q_ENUM(Request)

    enum class Role { Primary, Secondary };

    explicit SingleInstance(QString socketPath, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Becomes the primary instance, or, when one already runs, hands it the
    // request and answers Secondary. Waits at most a second for the peer.
    Role claimOrForward(Request request);

    QString socketPath() const { return m_socketPath; }

    // $XDG_RUNTIME_DIR/<bundleIdentifier>.socket, or a per-user name in the
    // temporary folder when there is no runtime folder.
    static QString defaultSocketPath(const QString &bundleIdentifier);

    static QByteArray encode(Request request);
    static std::optional<Request> decode(QByteArrayView line);

Q_SIGNALS:
    void requestReceived(SingleInstance::Request request);

private:
    bool forward(Request request);
    bool listen();
    void acceptConnection();

    QString m_socketPath;
    QLocalServer *m_server = nullptr;
};
