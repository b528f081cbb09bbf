/*
 * Decides which URLs the program may request: HTTPS to any host, plain HTTP only to localhost or a
 * loopback IP address, and never a URL that carries user info. Redirects are checked against the
 * same rule.
 */
#include "NetworkPolicy.h"

#include <QHostAddress>
#include <QNetworkReply>

namespace NetworkPolicy {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    // Host names other than localhost give a null address here, so plain HTTP to them is refused.
    return !address.isNull() && address.isLoopback();
}

bool isAllowed(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

void guardRedirects(QNetworkReply *reply)
{
    // The reply is also the context object, so the connection ends when the reply is destroyed.
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl &target) {
        if (isAllowed(target))
            Q_EMIT reply->redirectAllowed();
        else
            reply->abort();
    });
}

} // namespace NetworkPolicy
