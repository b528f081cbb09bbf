#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

// Values fixed for the life of the process, computed once on first use and
// safe to read from any thread.
namespace AppEnvironment {

inline constexpr char fallbackBundleIdentifier[] = "com.brindlex.Tacklet";

QString bundleIdentifier();
bool isDevBuild();
bool isRunningTests();
QUrl ratingEndpoint();
// The running build's short version ("1.2.0"), or "?" when it has none.
QString shortVersion();
QString buildNumber();
QString channel();
QString gitCommit();
// The product web site; TACKLET_SITE_URL in the environment overrides the
// value the installation was built with.
QUrl siteUrl();

// The update feed. TACKLET_UPDATE_FEED_URL in the environment overrides the
// built-in address; the test suite points it at a local server.
QUrl updateFeedUrl();
// The base64 Ed25519 key that update downloads must be signed with; empty when
// the installation has none. Only development builds accept another key from
// TACKLET_UPDATE_PUBLIC_KEY, so a release trusts nothing but its own key.
QByteArray updatePublicKey();

// The rules behind the values, for any input.
QString resolveBundleIdentifier(const QString &configured);
bool isDevBuildIdentifier(const QString &identifier);
bool isRunningTestsIn(const QProcessEnvironment &environment);
QUrl ratingEndpointFor(const QUrl &site);
QByteArray updatePublicKeyFor(const QByteArray &builtIn, const QString &channel, const QByteArray &environmentValue);

} // namespace AppEnvironment
