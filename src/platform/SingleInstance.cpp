/*
 * Carries out the claim-or-forward handshake over a local socket. claimOrForward first tries
 * forward(); when nothing listens it calls listen(), and if that fails it tries forwarding once
 * more. forward writes one encoded line and waits for "ok\n"; on the listening side
 * acceptConnection checks each peer's user, reads a line, replies and emits pinRequested or
 * requestReceived. encode, decode and decodeFiles define the line format both ends share, and
 * m_error keeps the reason for the last failure.
 */
#include "SingleInstance.h"

#include "platform/PrivateRuntimeFolder.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QUrl>

#include <sys/socket.h>
#include <unistd.h>

namespace {
// Applies separately to the connect, the write and each wait for reply data in forward().
constexpr int handOverTimeoutMs = 1000;
constexpr char acceptedReply[] = "ok\n";
// Room for a few hundred long file names.
constexpr qint64 longestRequest = 256 * 1024;
} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject *parent)
    : QObject(parent), m_socketPath(std::move(socketPath))
{}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

QString SingleInstance::defaultSocketPath(const QString &bundleIdentifier)
{
    // An empty result makes claimOrForward run as Primary with no socket.
    const std::optional<QString> folder = PrivateRuntimeFolder::base();
    if (!folder)
        return {};
    return *folder + u'/' + bundleIdentifier + QStringLiteral(".socket");
}

bool SingleInstance::peerIsSameUser(qintptr socketDescriptor)
{
    ucred peer{};
    socklen_t length = sizeof peer;
    // A length other than a full ucred counts as an unknown peer and is rejected.
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof peer)
        return false;
    return peer.uid == ::geteuid();
}

QByteArray SingleInstance::encode(Request request, const QStringList &files)
{
    switch (request) {
    case Request::Capture:
        return QByteArrayLiteral("capture\n");
    case Request::Pin: {
        QByteArray line = QByteArrayLiteral("pin");
        // Percent-encoding leaves no space or line break inside a file name.
        for (const QString &file : files)
            line += ' ' + QUrl::toPercentEncoding(file);
        return line + '\n';
    }
    case Request::Reopen:
        break;
    }
    // Reopen, and any value outside the enum, both produce the reopen line.
    return QByteArrayLiteral("reopen\n");
}

std::optional<SingleInstance::Request> SingleInstance::decode(QByteArrayView line)
{
    const QByteArray trimmed = line.toByteArray().trimmed();
    if (trimmed == "reopen")
        return Request::Reopen;
    if (trimmed == "capture")
        return Request::Capture;
    // A pin line with no file trims to "pin", fails the prefix test and is rejected.
    if (trimmed.startsWith("pin ") && !decodeFiles(trimmed).isEmpty())
        return Request::Pin;
    return std::nullopt;
}

QStringList SingleInstance::decodeFiles(QByteArrayView line)
{
    // Repeated spaces give empty words, which are skipped rather than taken as empty file names.
    const QList<QByteArray> words = line.toByteArray().trimmed().split(' ');
    if (words.value(0) != "pin")
        return {};
    QStringList files;
    for (qsizetype i = 1; i < words.size(); ++i) {
        if (!words[i].isEmpty())
            files << QUrl::fromPercentEncoding(words[i]);
    }
    return files;
}

bool SingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

SingleInstance::Role SingleInstance::claimOrForward(Request request, const QStringList &files)
{
    if (m_socketPath.isEmpty()) {
        m_error = QStringLiteral("no private folder for the single-instance socket");
        // Without a path the process runs alone: isListening() stays false and errorString() says
        // why.
        return Role::Primary;
    }
    switch (forward(request, files)) {
    case Handover::Accepted:
        return Role::Secondary;
    case Handover::Refused:
        // Something answered but did not take the request; becoming Primary here could put two
        // instances on one socket path.
        return Role::Unreachable;
    case Handover::NoInstance:
        break;
    }
    if (listen())
        return Role::Primary;
    // Another instance may have claimed the socket between our two attempts.
    switch (forward(request, files)) {
    case Handover::Accepted:
        return Role::Secondary;
    case Handover::Refused:
        return Role::Unreachable;
    case Handover::NoInstance:
        break;
    }
    return Role::Primary;
}

SingleInstance::Handover SingleInstance::forward(Request request, const QStringList &files)
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(handOverTimeoutMs)) {
        // Nothing listens there (or nothing is there at all).
        if (socket.error() == QLocalSocket::ServerNotFoundError ||
            socket.error() == QLocalSocket::ConnectionRefusedError)
            return Handover::NoInstance;
        m_error =
            QStringLiteral("cannot connect to the running instance at %1: %2").arg(m_socketPath, socket.errorString());
        return Handover::Refused;
    }
    // Our requests go only to our own user's instance.
    if (!peerIsSameUser(socket.socketDescriptor())) {
        m_error = QStringLiteral("the socket %1 belongs to another user").arg(m_socketPath);
        return Handover::Refused;
    }
    socket.write(encode(request, files));
    // The primary answers once it has taken the request.
    QByteArray reply;
    if (socket.waitForBytesWritten(handOverTimeoutMs)) {
        while (!reply.contains('\n') && socket.waitForReadyRead(handOverTimeoutMs))
            reply += socket.readAll();
        reply += socket.readAll();
    }
    socket.disconnectFromServer();
    // The reply must be exactly "ok\n"; "unknown\n", silence or extra bytes all count as refused.
    if (reply != acceptedReply) {
        m_error = QStringLiteral("the running instance did not take the request");
        return Handover::Refused;
    }
    return Handover::Accepted;
}

bool SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    // Limits the socket file to this user, in addition to the peer check on every connection.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_socketPath)) {
        // Nobody answered on the socket, so whatever is there is left over from
        // an instance that ended without cleaning up.
        QLocalServer::removeServer(m_socketPath);
        if (!m_server->listen(m_socketPath)) {
            m_error = QStringLiteral("cannot listen on %1: %2").arg(m_socketPath, m_server->errorString());
            return false;
        }
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
    return true;
}

void SingleInstance::acceptConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // Each accepted socket deletes itself once the launching process disconnects.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Only this user's processes may hand over requests.
        if (!peerIsSameUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // A partial line waits for the next readyRead; only an overlong one ends the
            // connection.
            if (!socket->canReadLine()) {
                // A line longer than any request is not one of ours.
                if (socket->bytesAvailable() > longestRequest)
                    socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(longestRequest);
            const std::optional<Request> request = decode(line);
            // The reply is flushed before any signal is emitted, so the launching process has its
            // answer before slots run.
            socket->write(request ? acceptedReply : "unknown\n");
            socket->flush();
            if (request == Request::Pin)
                Q_EMIT pinRequested(decodeFiles(line));
            else if (request)
                Q_EMIT requestReceived(*request);
        });
    }
}
