#include "SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <unistd.h>

namespace {
constexpr int handOverTimeoutMs = 1000;
}

SingleInstance::SingleInstance(QString socketPath, QObject *parent)
    : QObject(parent), m_socketPath(std::move(socketPath))
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

QString SingleInstance::defaultSocketPath(const QString &bundleIdentifier)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime + u'/' + bundleIdentifier + QStringLiteral(".socket");
    return QDir::tempPath() + u'/' + bundleIdentifier + u'-' + QString::number(getuid())
           + QStringLiteral(".socket");
}

QByteArray SingleInstance::encode(Request request)
{
    return request == Request::Capture ? QByteArrayLiteral("capture\n") : QByteArrayLiteral("reopen\n");
}

std::optional<SingleInstance::Request> SingleInstance::decode(QByteArrayView line)
{
    const QByteArray trimmed = line.toByteArray().trimmed();
    if (trimmed == "reopen")
        return Request::Reopen;
    if (trimmed == "capture")
        return Request::Capture;
    return std::nullopt;
}

SingleInstance::Role SingleInstance::claimOrForward(Request request)
{
    if (forward(request))
        return Role::Secondary;
    if (listen())
        return Role::Primary;
    // Another instance may have claimed the socket between our two attempts.
    return forward(request) ? Role::Secondary : Role::Primary;
}

bool SingleInstance::forward(Request request)
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(handOverTimeoutMs))
        return false;
    socket.write(encode(request));
    if (!socket.waitForBytesWritten(handOverTimeoutMs))
        return false;
    // The primary answers once it has taken the request.
    socket.waitForReadyRead(handOverTimeoutMs);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_socketPath)) {
        // Nobody answered on the socket, so whatever is there is left over from
        // an instance that ended without cleaning up.
        QLocalServer::removeServer(m_socketPath);
        if (!m_server->listen(m_socketPath))
            return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
    return true;
}

void SingleInstance::acceptConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine())
                return;
            const std::optional<Request> request = decode(socket->readLine(64));
            socket->write("ok\n");
            socket->flush();
            if (request)
                Q_EMIT requestReceived(*request);
        });
    }
}
