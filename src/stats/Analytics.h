#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

class QNetworkAccessManager;
class UserDefaults;

// Anonymous usage counts sent to Google Analytics 4 through its Measurement
// Protocol: one event when the app opens, two for every capture. Only the app
// version, a session number and a random installation identifier go with them.
// Every failure is silent; nothing is retried.
namespace Analytics {

// The installation's measurement ID and API secret. The secret is never
// written to a log or to standard output.
struct Configuration
{
    QString measurementId;
    QString apiSecret;
    // Where the requests go: scheme, host and optional port (the path is
    // fixed). Empty means the public GA4 collection host.
    QString collectionUrl;
};

inline constexpr char configurationFileName[] = "GA4.plist";
inline constexpr char defaultCollectionUrl[] = "https://www.google-analytics.com";
inline constexpr char collectPath[] = "/mp/collect";
// Environment variable that overrides the collection host (scheme, host, port).
inline constexpr char collectionUrlVariable[] = "TACKLET_ANALYTICS_URL";
inline constexpr int requestTimeoutMs = 60000;
inline constexpr int engagementTimeMsec = 100;

// Launch: width 0, height 0, isAppOpen true. Capture: the rectangle in points.
// Returns at once; the request, if any, runs in the background.
void sendEvents(double width, double height, bool isAppOpen, bool shareUsageStats);

// "capture" followed by the size bucket of the long side.
QStringList captureEventNames(double width, double height);
bool isValidConfiguration(const QString &measurementId, const QString &apiSecret);
// True when the name holds only a-z and "_" and is 1 to 40 characters long.
bool isValidEventName(const QString &name);

// The configuration from XML property-list text: a dictionary of strings with
// "MeasurementID" and "APISecret" (a missing key reads as empty) and the
// optional "CollectionURL". Nothing when the text is not such a dictionary or
// the values fail isValidConfiguration.
std::optional<Configuration> parseConfiguration(const QByteArray &propertyList);
std::optional<Configuration> loadConfiguration(const QString &path);
// Read once per process from the installation's data folder.
const std::optional<Configuration> &statisticsConfiguration();

// The installation's random identifier, created and stored on first use.
QString statisticsClientID(UserDefaults &defaults);
// Seconds since 1970 at the first call in this process; fixed after that.
QString statisticsSessionID();

// The gate after the switch and the configuration: never from a test bundle,
// from a development build only when asked with --send-analytics, and never
// while the self-check runs.
bool mayReport(const QString &bundleIdentifier, const QStringList &arguments);

struct CollectRequest
{
    QNetworkRequest request;
    QByteArray body;
};

// The collection endpoint of a configuration: its own URL, else the
// environment's override, else the public host; always with the collect path.
QUrl collectionEndpoint(const Configuration &configuration, const QString &environmentOverride);

// The POST for these events, or nothing when the URL or the body cannot be
// formed. endpoint is the collect URL without a query.
std::optional<CollectRequest> buildCollectRequest(const QStringList &eventNames, const Configuration &configuration,
                                                  const QString &clientId, const QString &sessionId,
                                                  const QString &appVersion, const QUrl &endpoint);

// Everything sendEvents takes from the process, so the whole path can run
// against other values.
struct Environment
{
    std::optional<Configuration> configuration;
    QString bundleIdentifier;
    QStringList arguments;
    QString appVersion;
    QString endpointOverride;
    UserDefaults *defaults = nullptr;
    QNetworkAccessManager *network = nullptr;
};

// sendEvents with explicit process values. True when a request was started.
bool sendEventsIn(const Environment &environment, double width, double height, bool isAppOpen, bool shareUsageStats);

} // namespace Analytics
