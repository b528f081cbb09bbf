/*
 * Turns a rating into a compact JSON POST and follows its reply. requestBody shapes the body,
 * request builds the POST only for endpoints that NetworkPolicy allows, and Sender::send posts it
 * and reports the outcome once through complete(). complete logs the result, stores the rated
 * version in the preferences on success, emits finished and schedules its own deletion. Each
 * Sender is parented to the application object, not to the form that started it.
 */
#include "RatingRequest.h"

#include "app/ActivityLog.h"
#include "app/PreferencesStorage.h"
#include "platform/MainThread.h"
#include "platform/NetworkPolicy.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTextBoundaryFinder>
#include <QTimer>

namespace Rating {

QString preparedComment(const QString &comment)
{
    const QString trimmed = comment.trimmed();
    // Counts grapheme clusters, not UTF-16 units: each boundary found ends one character, so at
    // the 2000th boundary position() is the end of the 2000th character and the cut never splits a
    // combined one.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, trimmed);
    int count = 0;
    while (graphemes.toNextBoundary() >= 0) {
        if (++count == commentLimit)
            return trimmed.left(graphemes.position());
    }
    return trimmed;
}

QByteArray requestBody(int stars, const QString &comment, const QString &version, const QString &build,
                       const QString &operatingSystem)
{
    const QJsonObject body{
        {QStringLiteral("stars"), stars},           {QStringLiteral("comment"), preparedComment(comment)},
        {QStringLiteral("version"), version},       {QStringLiteral("build"), build},
        {QStringLiteral("macos"), operatingSystem},
    };
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

std::optional<QNetworkRequest> request(const QUrl &endpoint, std::chrono::milliseconds timeout)
{
    if (!NetworkPolicy::isAllowed(endpoint))
        return std::nullopt;
    QNetworkRequest result(endpoint);
    result.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // The timeout is in milliseconds, 15000 by default; a transfer that stalls that long ends as a
    // network error and so counts as not sent.
    result.setTransferTimeout(int(timeout.count()));
    // With manual redirects a 3xx answer finishes as it is, and isAccepted rejects it because its
    // status is not 200.
    result.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return result;
}

bool isAccepted(QNetworkReply::NetworkError error, const QVariant &httpStatus)
{
    // The status attribute is invalid when no HTTP answer arrived, so a failed connection is
    // rejected even before its error is checked.
    return error == QNetworkReply::NoError && httpStatus.isValid() && httpStatus.toInt() == 200;
}

Sender::Sender(PreferencesStorage *prefs, QString ratedVersion)
    : QObject(QCoreApplication::instance()), m_prefs(prefs), m_ratedVersion(std::move(ratedVersion))
{}

Sender *Sender::send(QNetworkAccessManager &network, const QUrl &endpoint, const QByteArray &body,
                     PreferencesStorage *prefs, const QString &ratedVersion, std::chrono::milliseconds timeout)
{
    TACKLET_ASSERT_MAIN_THREAD();
    auto *sender = new Sender(prefs, ratedVersion);
    const std::optional<QNetworkRequest> post = request(endpoint, timeout);
    if (!post || body.isEmpty()) {
        // Reported on the next turn, like any other failure, so the caller
        // can connect first.
        QTimer::singleShot(0, sender, [sender] { sender->complete(false); });
        return sender;
    }
    QNetworkReply *reply = network.post(*post, body);
    // The sender is the connection's context; the reply is released later, after its error and
    // status have been read.
    connect(reply, &QNetworkReply::finished, sender, [sender, reply] {
        reply->deleteLater();
        sender->complete(isAccepted(reply->error(), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute)));
    });
    return sender;
}

void Sender::complete(bool sent)
{
    if (sent) {
        if (m_prefs)
            m_prefs->setRatedVersion(m_ratedVersion);
        logActivity(QStringLiteral("rating sent"));
    } else {
        logActivity(QStringLiteral("rating failed"));
    }
    Q_EMIT finished(sent);
    // Deleted later rather than now, so slots connected to finished can still use the sender while
    // the signal runs.
    deleteLater();
}

QNetworkAccessManager &sharedNetwork()
{
    TACKLET_ASSERT_MAIN_THREAD();
    // Created on the first call only and owned by the application object; the main-thread check
    // keeps the first call from racing.
    static QNetworkAccessManager *manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}

} // namespace Rating
