#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>

class PreferencesStorage;
class QNetworkAccessManager;

// The rating sent to the product web site: a POST of one compact JSON object
// with the stars, the comment and this copy's version, build and system.
namespace Rating {

inline constexpr int commentLimit = 2000;
inline constexpr std::chrono::milliseconds requestTimeout{15000};

// White space and line breaks removed from both ends, then cut to its first
// 2000 characters as a reader counts them (a character made of several code
// points is never split).
QString preparedComment(const QString &comment);

// {"build":…,"comment":…,"macos":…,"stars":…,"version":…}, compact. The system
// line goes in "macos", the member the server reads.
QByteArray requestBody(int stars, const QString &comment, const QString &version, const QString &build,
                       const QString &operatingSystem);

// The POST to the endpoint, or nothing when the endpoint is not HTTPS (plain
// HTTP only to this computer's loopback address). Redirects are not followed,
// so the rating never goes anywhere else.
std::optional<QNetworkRequest> request(const QUrl &endpoint, std::chrono::milliseconds timeout = requestTimeout);

// Only an HTTP answer of exactly 200, received whole, counts as sent.
bool isAccepted(QNetworkReply::NetworkError error, const QVariant &httpStatus);

// One rating on its way. It lives on its own, not in the form, so closing the
// form does not stop it: the result still reaches the log and, when the server
// took it, the preference of the rated version.
class Sender : public QObject
{
    Q_OBJECT

public:
    // Starts the POST; finished() follows on the main thread in every case,
    // after which the sender deletes itself.
    static Sender *send(QNetworkAccessManager &network, const QUrl &endpoint, const QByteArray &body,
                        PreferencesStorage *prefs, const QString &ratedVersion,
                        std::chrono::milliseconds timeout = requestTimeout);

Q_SIGNALS:
    void finished(bool sent);

private:
    Sender(PreferencesStorage *prefs, QString ratedVersion);
    void complete(bool sent);

    QPointer<PreferencesStorage> m_prefs;
    QString m_ratedVersion;
};

// The process's network access for ratings.
QNetworkAccessManager &sharedNetwork();

} // namespace Rating
