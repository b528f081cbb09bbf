/*
 * Runs a loopback HTTP server on a port the system picks and answers each request from a table of
 * responses keyed by path. Each accepted connection gets its own buffer that collects bytes until
 * the blank line ending the headers and then the body announced by Content-Length have arrived.
 * The parsed request is then recorded, answered unless its path is held, and announced by
 * requestReceived. Tests set responses and held paths before the client sends, then call
 * waitForRequests, which runs the event loop so the read handlers can fire.
 */
#include "LocalHttpServer.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

LocalHttpServer::LocalHttpServer()
{
    // Port 0 lets the system choose a free port, which baseUrl reads back through serverPort.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &LocalHttpServer::accept);
}

QUrl LocalHttpServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
}

QUrl LocalHttpServer::url(const QString &path) const
{
    QUrl url = baseUrl();
    url.setPath(path);
    return url;
}

void LocalHttpServer::setResponse(const QByteArray &path, const Response &response)
{
    // A later call for the same path replaces the earlier response; the key must be the bare path,
    // since answer strips the query before looking up.
    m_responses.insert(path, response);
}

void LocalHttpServer::holdRequests(const QByteArray &path)
{
    m_held.append(path);
}

bool LocalHttpServer::waitForRequests(int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // qWait processes events, so the readyRead handlers run during the wait; the condition is
    // polled every 10 ms until the deadline.
    while (m_requests.size() < count && !deadline.hasExpired())
        QTest::qWait(10);
    return m_requests.size() >= count;
}

void LocalHttpServer::accept()
{
    // One newConnection signal can stand for several connections, so every pending socket is
    // taken.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // Shared so the buffer lives in the lambda's copies and keeps growing across readyRead
        // calls on the same socket.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            // Data may arrive in pieces, so nothing is parsed until the header terminator is in
            // the buffer.
            const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;
            Request request;
            // Splitting on '\n' leaves a trailing '\r' on each line, which the trimmed calls
            // remove.
            const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
            const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
            request.method = requestLine.value(0);
            request.target = requestLine.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            // Without a Content-Length header the body is empty; with headerEnd 100 and length 5,
            // at least 109 bytes must be buffered before the request counts.
            const qsizetype length = request.headers.value("content-length", "0").toLongLong();
            if (buffer->size() < headerEnd + 4 + length)
                return;
            request.body = buffer->mid(headerEnd + 4, length);
            buffer->clear();
            m_requests.append(request);
            answer(socket, request);
            // Emitted after the request is appended, so a listener already finds it in requests().
            Q_EMIT requestReceived();
        });
    }
}

void LocalHttpServer::answer(QTcpSocket *socket, const Request &request)
{
    const QByteArray path = request.target.split('?').value(0);
    if (m_held.contains(path))
        return;
    const Response response = m_responses.value(path, Response());
    static const QMap<int, QByteArray> reasons{{200, "OK"},    {201, "Created"},   {204, "No Content"},
                                               {302, "Found"}, {404, "Not Found"}, {500, "Internal Server Error"}};
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                      reasons.value(response.status, "Status") + "\r\nConnection: close\r\n";
    if (response.status != 204) {
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        head += "Content-Type: " + response.contentType + "\r\n";
    }
    socket->write(head + "\r\n");
    if (response.status != 204)
        socket->write(response.body);
    socket->disconnectFromHost();
}
