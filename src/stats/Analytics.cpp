/*
 * Decides whether to report usage, builds a Measurement Protocol POST and starts it without
 * waiting for the result. sendEvents gathers process values into an Environment. Once the switch,
 * the configuration and mayReport allow it, sendEvents adds the lazily created shared network
 * manager and hands everything to sendEventsIn. That path derives the client and session IDs, the
 * event names, the endpoint and finally the request; a URL that NetworkPolicy refuses stops
 * everything. The configuration comes from a string-only property list read once per process, and
 * the client ID is stored through UserDefaults on first use.
 */
#include "Analytics.h"

#include "app/AppEnvironment.h"
#include "app/CommandLine.h"
#include "app/PreferenceKeys.h"
#include "platform/MainThread.h"
#include "platform/NetworkPolicy.h"
#include "platform/StandardPaths.h"
#include "platform/UserDefaults.h"

#include "platform/SafeFiles.h"
#include <QCoreApplication>
#include <QDateTime>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUuid>
#include <QXmlStreamReader>

namespace Analytics {

namespace {

// Long-side buckets in the caller's units: up to 300 is small, up to 900 is medium, and anything
// longer is large.
constexpr double smallLongSide = 300;
constexpr double mediumLongSide = 900;

// Reads a <dict> whose values are all <string>s; the reader stands on the
// dict's start element. Nothing when any value is of another kind.
std::optional<QMap<QString, QString>> readStringDictionary(QXmlStreamReader &reader)
{
    // Entries must alternate key then string. Two keys in a row, a string with no key, any other
    // element, or a key left unpaired at the end each reject the whole dictionary. A repeated key
    // overwrites the earlier value.
    QMap<QString, QString> values;
    std::optional<QString> pendingKey;
    while (reader.readNextStartElement()) {
        const auto name = reader.name();
        if (name == QLatin1String("key")) {
            if (pendingKey)
                return std::nullopt;
            pendingKey = reader.readElementText();
        } else if (name == QLatin1String("string")) {
            if (!pendingKey)
                return std::nullopt;
            values.insert(*pendingKey, reader.readElementText());
            pendingKey.reset();
        } else {
            return std::nullopt;
        }
        if (reader.hasError())
            return std::nullopt;
    }
    if (reader.hasError() || pendingKey)
        return std::nullopt;
    return values;
}

QNetworkAccessManager &sharedNetwork()
{
    // Lives as long as the application object; created on first use on the
    // main thread.
    static QNetworkAccessManager *manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}

} // namespace

QStringList captureEventNames(double width, double height)
{
    // Example: a 1200 by 400 rectangle has a long side of 1200 and gives capture and
    // capture_size_large; 300 by 120 gives capture_size_small, because the bounds are inclusive.
    const double longSide = std::max(width, height);
    QString size;
    if (longSide <= smallLongSide)
        size = QStringLiteral("small");
    else if (longSide <= mediumLongSide)
        size = QStringLiteral("medium");
    else
        size = QStringLiteral("large");
    return {QStringLiteral("capture"), QStringLiteral("capture_size_") + size};
}

bool isValidConfiguration(const QString &measurementId, const QString &apiSecret)
{
    // The ID must begin with G- and differ from that exact literal, and the secret must be
    // non-empty and must not contain that phrase.
    return measurementId.startsWith(QLatin1String("G-")) && measurementId != QLatin1String("G-XXXXXXXXXX") &&
           !apiSecret.isEmpty() && !apiSecret.contains(QLatin1String("paste-the-secret"));
}

bool isValidEventName(const QString &name)
{
    // Uppercase letters, digits and spaces all fail, as does any name longer than 40 characters.
    if (name.isEmpty() || name.size() > 40)
        return false;
    for (const QChar c : name) {
        if (!((c >= u'a' && c <= u'z') || c == u'_'))
            return false;
    }
    return true;
}

std::optional<Configuration> parseConfiguration(const QByteArray &propertyList)
{
    QXmlStreamReader reader(propertyList);
    // The root must be plist and its first child element a dict; a document that starts any other
    // way gives nothing.
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("plist"))
        return std::nullopt;
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("dict"))
        return std::nullopt;
    const std::optional<QMap<QString, QString>> values = readStringDictionary(reader);
    if (!values)
        return std::nullopt;
    // Nothing but the one dictionary may follow.
    if (reader.readNextStartElement() || reader.hasError())
        return std::nullopt;
    // A missing key reads as an empty string. For the ID and the secret that fails the check
    // below; for the collection URL it leaves collectionEndpoint to choose another base.
    Configuration configuration{values->value(QStringLiteral("MeasurementID")),
                                values->value(QStringLiteral("APISecret")),
                                values->value(QStringLiteral("CollectionURL"))};
    if (!isValidConfiguration(configuration.measurementId, configuration.apiSecret))
        return std::nullopt;
    return configuration;
}

std::optional<Configuration> loadConfiguration(const QString &path)
{
    // This is the size limit handed to SafeFiles::readAll; an absent result means no
    // configuration.
    constexpr qint64 largestConfiguration = 64 * 1024;
    const std::optional<QByteArray> content = SafeFiles::readAll(path, largestConfiguration);
    if (!content)
        return std::nullopt;
    return parseConfiguration(*content);
}

const std::optional<Configuration> &statisticsConfiguration()
{
    // A function-local static, so the file is read on the first call only; a configuration added
    // or changed later is seen only after a restart.
    static const std::optional<Configuration> configuration =
        loadConfiguration(StandardPaths::installationDataFolder() + u'/' + QLatin1String(configurationFileName));
    return configuration;
}

QString statisticsClientID(UserDefaults &defaults)
{
    const QString key = QLatin1String(PreferenceKeys::analyticsClientID);
    const QString stored = defaults.stringValue(key);
    // An empty text would be refused by the collector as a client identifier,
    // so it is replaced like a missing one.
    if (!stored.isEmpty())
        return stored;
    // A new random UUID, uppercase and without braces, is stored at once, so later calls and later
    // runs return the same text.
    const QString created = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    defaults.setValue(key, created);
    return created;
}

QString statisticsSessionID()
{
    // Set on the first call, so every event of one process shares one session ID.
    static const QString session = QString::number(QDateTime::currentSecsSinceEpoch());
    return session;
}

bool mayReport(const QString &bundleIdentifier, const QStringList &arguments)
{
    // A .testing bundle never reports, even with the send-analytics argument; only the .dev branch
    // looks at that argument.
    if (bundleIdentifier.endsWith(QLatin1String(".testing")))
        return false;
    if (bundleIdentifier.endsWith(QLatin1String(".dev")))
        return CommandLine::has(arguments, CommandLine::sendAnalytics);
    return !CommandLine::has(arguments, CommandLine::selfTest);
}

QUrl collectionEndpoint(const Configuration &configuration, const QString &environmentOverride)
{
    QString base = !environmentOverride.isEmpty()           ? environmentOverride
                   : !configuration.collectionUrl.isEmpty() ? configuration.collectionUrl
                                                            : QString::fromLatin1(defaultCollectionUrl);
    while (base.endsWith(u'/'))
        base.chop(1);
    return QUrl(base + QLatin1String(collectPath), QUrl::StrictMode);
}

std::optional<CollectRequest> buildCollectRequest(const QStringList &eventNames, const Configuration &configuration,
                                                  const QString &clientId, const QString &sessionId,
                                                  const QString &appVersion, const QUrl &endpoint)
{
    QUrl url = endpoint;
    // Every character outside the unreserved set is percent-encoded, so a
    // value can never add or split query items.
    const QString query =
        QLatin1String("measurement_id=") + QString::fromLatin1(QUrl::toPercentEncoding(configuration.measurementId)) +
        QLatin1String("&api_secret=") + QString::fromLatin1(QUrl::toPercentEncoding(configuration.apiSecret));
    url.setQuery(query, QUrl::StrictMode);
    // The secret travels in the query: never over plain http off this computer.
    if (!NetworkPolicy::isAllowed(url))
        return std::nullopt;

    // Every event carries this same params object, with engagement_time_msec fixed at 100.
    const QJsonObject params{{QStringLiteral("app_version"), appVersion},
                             {QStringLiteral("session_id"), sessionId},
                             {QStringLiteral("engagement_time_msec"), engagementTimeMsec}};
    QJsonArray events;
    for (const QString &name : eventNames)
        events.append(QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("params"), params}});
    const QJsonObject body{{QStringLiteral("client_id"), clientId}, {QStringLiteral("events"), events}};

    // The body is compact JSON of the form {client_id, events: [{name, params}, ...]}. It is sent
    // as application/json with a 60-second transfer timeout.
    CollectRequest result{QNetworkRequest(url), QJsonDocument(body).toJson(QJsonDocument::Compact)};
    result.request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    result.request.setTransferTimeout(requestTimeoutMs);
    return result;
}

bool sendEventsIn(const Environment &environment, double width, double height, bool isAppOpen, bool shareUsageStats)
{
    // These checks repeat sendEvents' gates, so a caller that passes its own Environment gets the
    // same refusals. A null defaults or network pointer also refuses before any client ID is
    // created or stored.
    if (!shareUsageStats || !environment.configuration)
        return false;
    if (!mayReport(environment.bundleIdentifier, environment.arguments))
        return false;
    if (!environment.defaults || !environment.network)
        return false;

    const QString clientId = statisticsClientID(*environment.defaults);
    const QString sessionId = statisticsSessionID();
    const QStringList names = isAppOpen ? QStringList{QStringLiteral("app_open")} : captureEventNames(width, height);
    const QUrl endpoint = collectionEndpoint(*environment.configuration, environment.endpointOverride);
    const std::optional<CollectRequest> request =
        buildCollectRequest(names, *environment.configuration, clientId, sessionId, environment.appVersion, endpoint);
    if (!request)
        return false;

    // Fire and forget: the reply is only kept until it ends, then discarded
    // along with whatever status or error it carries.
    QNetworkReply *reply = environment.network->post(request->request, request->body);
    // deleteLater on finish frees the reply; true only means the POST was started, not that it
    // succeeded.
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    return true;
}

void sendEvents(double width, double height, bool isAppOpen, bool shareUsageStats)
{
    TACKLET_ASSERT_MAIN_THREAD();
    if (!shareUsageStats)
        return;
    // network stays null until the gates pass, so the shared manager is created only when a
    // request may actually be sent.
    Environment environment{statisticsConfiguration(),
                            AppEnvironment::bundleIdentifier(),
                            QCoreApplication::arguments(),
                            AppEnvironment::shortVersion(),
                            qEnvironmentVariable(collectionUrlVariable),
                            &UserDefaults::standard(),
                            nullptr};
    if (!environment.configuration || !mayReport(environment.bundleIdentifier, environment.arguments))
        return;
    environment.network = &sharedNetwork();
    sendEventsIn(environment, width, height, isAppOpen, shareUsageStats);
}

} // namespace Analytics
