/*
 * Derives the process-wide build and environment values. Pure functions hold each rule, and the
 * parameterless accessors apply them once to the built-in configuration and the environment,
 * caching each result in a function-local static. Build number, channel and commit are read
 * straight from the configuration on each call.
 */
#include "AppEnvironment.h"

#include "BuildConfig.h"
#include "BuildStamp.h"

namespace AppEnvironment {

QString resolveBundleIdentifier(const QString &configured)
{
    // Surrounding whitespace is ignored, so a blank or all-space setting falls back to the
    // built-in identifier.
    const QString trimmed = configured.trimmed();
    return trimmed.isEmpty() ? QString::fromLatin1(fallbackBundleIdentifier) : trimmed;
}

bool isDevBuildIdentifier(const QString &identifier)
{
    // A case-sensitive suffix test on the resolved identifier.
    return identifier.endsWith(QLatin1String(".dev"));
}

bool isRunningTestsIn(const QProcessEnvironment &environment)
{
    // Set by the test runner that hosts the program's code inside a test
    // process; presence alone counts.
    return environment.contains(QStringLiteral("TACKLET_TEST_HOST"));
}

QUrl ratingEndpointFor(const QUrl &site)
{
    QUrl endpoint = site;
    QString path = endpoint.path();
    // Trailing slashes are removed first so the suffix never doubles them: a path of "/" becomes
    // "/api/rating", and "/tacklet//" becomes "/tacklet/api/rating".
    while (path.endsWith(u'/'))
        path.chop(1);
    endpoint.setPath(path + QStringLiteral("/api/rating"));
    return endpoint;
}

QByteArray updatePublicKeyFor(const QByteArray &builtIn, const QString &channel, const QByteArray &environmentValue)
{
    // The override is honoured only when the channel string is exactly "dev" and the variable is
    // not blank; otherwise the built-in key is used, trimmed.
    if (channel == QLatin1String("dev") && !environmentValue.trimmed().isEmpty())
        return environmentValue.trimmed();
    return builtIn.trimmed();
}

QString bundleIdentifier()
{
    static const QString value = resolveBundleIdentifier(QStringLiteral(TACKLET_CONFIG_BUNDLE_ID));
    return value;
}

bool isDevBuild()
{
    static const bool value = isDevBuildIdentifier(bundleIdentifier());
    return value;
}

bool isRunningTests()
{
    static const bool value = isRunningTestsIn(QProcessEnvironment::systemEnvironment());
    return value;
}

QUrl siteUrl()
{
    static const QUrl value = [] {
        // An empty variable counts as unset and leaves the built-in address.
        const QString overridden = qEnvironmentVariable("TACKLET_SITE_URL");
        return QUrl(overridden.isEmpty() ? QStringLiteral(TACKLET_CONFIG_SITE_URL) : overridden);
    }();
    return value;
}

QUrl ratingEndpoint()
{
    static const QUrl value = ratingEndpointFor(siteUrl());
    return value;
}

QUrl updateFeedUrl()
{
    static const QUrl value = [] {
        const QString overridden = qEnvironmentVariable("TACKLET_UPDATE_FEED_URL");
        return QUrl(overridden.isEmpty() ? QStringLiteral(TACKLET_CONFIG_UPDATE_FEED_URL) : overridden);
    }();
    return value;
}

QByteArray updatePublicKey()
{
    // The environment is read once, at the first call; later changes to the variable have no
    // effect.
    static const QByteArray value = updatePublicKeyFor(QByteArrayLiteral(TACKLET_CONFIG_UPDATE_PUBLIC_KEY), channel(),
                                                       qgetenv("TACKLET_UPDATE_PUBLIC_KEY"));
    return value;
}

QString shortVersion()
{
    static const QString value = [] {
        const QString version = QStringLiteral(TACKLET_CONFIG_SHORT_VERSION);
        return version.isEmpty() ? QStringLiteral("?") : version;
    }();
    return value;
}

QString buildNumber()
{
    return QStringLiteral(TACKLET_CONFIG_BUILD_NUMBER);
}

QString channel()
{
    return QStringLiteral(TACKLET_CONFIG_CHANNEL);
}

QString gitCommit()
{
    return QStringLiteral(TACKLET_CONFIG_GIT_COMMIT);
}

} // namespace AppEnvironment
