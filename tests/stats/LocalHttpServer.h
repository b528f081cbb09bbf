#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;
#include <QUrl>

// A minimal HTTP/1.1 server on 127.0.0.1 that records every request it gets
// and answers each with "204 No Content", or with the response set for its
// path.
class LocalHttpServer : public QObject
{
    Q_OBJECT

public:
    struct Response
    {
        int status = 204;
        QByteArray body;
        QByteArray contentType = "application/octet-stream";
    };

    struct Request
    {
        QByteArray method;
        QByteArray target;                    // path and query as sent
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    LocalHttpServer();

    QUrl baseUrl() const;
    // The address of a path on this server.
    QUrl url(const QString &path) const;
    // The answer to requests for this path (the query is ignored).
    void setResponse(const QByteArray &path, const Response &response);
    // Requests for this path are recorded but never answered: the connection
    // stays open and silent until the client gives up.
    void holdRequests(const QByteArray &path);
    const QList<Request> &requests() const { return m_requests; }
    // Waits up to timeoutMs until count requests have arrived.
    bool waitForRequests(int count, int timeoutMs = 5000);

Q_SIGNALS:
    void requestReceived();

private:
    void accept();

    void answer(QTcpSocket *socket, const Request &request);

    QTcpServer m_server;
    QList<Request> m_requests;
    QMap<QByteArray, Response> m_responses;
    QList<QByteArray> m_held;
};
