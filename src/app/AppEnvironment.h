#pragma once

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

// The rules behind the values, for any input.
QString resolveBundleIdentifier(const QString &configured);
bool isDevBuildIdentifier(const QString &identifier);
bool isRunningTestsIn(const QProcessEnvironment &environment);
QUrl ratingEndpointFor(const QUrl &site);

} // namespace AppEnvironment
