#pragma once

#include <QUrl>

class QNetworkReply;

// Where the program may send requests and fetch code from: HTTPS anywhere,
// plain HTTP only to this computer's own loopback addresses (local test
// servers), so nothing leaves the machine unencrypted.
namespace NetworkPolicy {

bool isLoopbackHost(const QString &host);
bool isAllowed(const QUrl &url);

// Follows a redirect only when its target is allowed too; any other redirect
// ends the reply with an error. The request must use
// QNetworkRequest::UserVerifiedRedirectPolicy.
void guardRedirects(QNetworkReply *reply);

} // namespace NetworkPolicy
