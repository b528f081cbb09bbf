/*
 * Tests the Analytics helpers: event names from capture size, name validation, configuration rules
 * and property-list parsing, the persistent client id, the gate on bundle identifier and
 * arguments, which endpoints may receive the secret, and the exact request sent. Send tests post
 * to a LocalHttpServer on loopback through a QNetworkAccessManager with no proxy, using in-memory
 * defaults so the stored client id can be read back. sendEventsIn returns whether it sent
 * anything; the server is then waited on for the recorded requests.
 */
#include "LocalHttpServer.h"

#include "platform/InMemoryUserDefaults.h"
#include "stats/Analytics.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace Analytics;

namespace {

// Wraps dictionary entries in a property-list header and a plist/dict root, so each case writes
// only its keys and values.
QByteArray propertyList(const QByteArray &dictionaryContent)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\"><dict>" +
           dictionaryContent + "</dict></plist>\n";
}

} // namespace

// Buckets follow the long side: up to 300 is small, up to 900 medium, above that large; e.g.
// 300.1x150.05 has long side 300.1, just past 300, so medium, and 100x1000 is large by its height;
// 0x0 is small.
TEST(AnalyticsTest, SizeBucketFollowsTheLongSideInPoints)
{
    struct Case
    {
        double width, height;
        const char *size;
    } cases[] = {
        {300, 150, "capture_size_small"},    {300.1, 150.05, "capture_size_medium"},
        {900, 450, "capture_size_medium"},   {900.1, 450.05, "capture_size_large"},
        {10, 5, "capture_size_small"},       {100, 1000, "capture_size_large"},
        {150, 300.1, "capture_size_medium"}, {0, 0, "capture_size_small"},
    };
    for (const Case &c : cases) {
        // A capture gives two names, the plain capture event first and then its size bucket.
        EXPECT_EQ(captureEventNames(c.width, c.height), (QStringList{"capture", c.size})) << c.width << "x" << c.height;
    }
}

TEST(AnalyticsTest, EveryEventNameIsLowerCaseLettersAndUnderscoresUpTo40)
{
    QStringList names{QStringLiteral("app_open")};
    for (double side : {1.0, 500.0, 2000.0})
        names += captureEventNames(side, side);
    names += QStringList{"app_version", "session_id", "engagement_time_msec"};
    for (const QString &name : names)
        EXPECT_TRUE(isValidEventName(name)) << name.toStdString();
    // Upper case, a hyphen and 41 characters each make a name invalid.
    EXPECT_FALSE(isValidEventName(QStringLiteral("Capture")));
    EXPECT_FALSE(isValidEventName(QStringLiteral("capture-size")));
    EXPECT_FALSE(isValidEventName(QString(41, u'a')));
}

TEST(AnalyticsTest, ConfigurationTable)
{
    struct Case
    {
        const char *id, *secret;
        bool valid;
    } cases[] = {
        {"G-XXXXXXXXXX", "s3cr3t", false},
        {"UA-12345", "s3cr3t", false},
        {"g-ABC123", "s3cr3t", false},
        {"G-ABC123", "", false},
        {"G-ABC123", "paste-the-secret-here", false},
        {"G-ABC123", "xx-paste-the-secret", false},
        {"G-ABC123", "s3cr3t", true},
        {"G-", "x", true},
    };
    // The id must start with upper-case "G-" and must not be the placeholder, and the secret must
    // be non-empty and not carry the placeholder wording; "G-" with nothing after it still passes.
    for (const Case &c : cases)
        EXPECT_EQ(isValidConfiguration(c.id, c.secret), c.valid) << c.id << " / " << c.secret;
}

TEST(AnalyticsTest, PropertyListIsADictionaryOfStrings)
{
    const auto valid = parseConfiguration(propertyList("<key>MeasurementID</key><string>G-ABC123</string>"
                                                       "<key>APISecret</key><string>s3cr3t</string>"));
    ASSERT_TRUE(valid);
    EXPECT_EQ(valid->measurementId, QStringLiteral("G-ABC123"));
    EXPECT_EQ(valid->apiSecret, QStringLiteral("s3cr3t"));
    // With no CollectionURL key the collection URL is empty.
    EXPECT_TRUE(valid->collectionUrl.isEmpty());

    const auto withHost = parseConfiguration(
        propertyList("<key>MeasurementID</key><string>G-ABC123</string><key>APISecret</key><string>s</string>"
                     "<key>CollectionURL</key><string>https://collector.example</string>"));
    ASSERT_TRUE(withHost);
    EXPECT_EQ(withHost->collectionUrl, QStringLiteral("https://collector.example"));

    const QByteArray refused[] = {
        propertyList("<key>MeasurementID</key><string>G-ABC123</string>"), // missing secret reads as empty
        propertyList("<key>MeasurementID</key><string>G-ABC123</string><key>APISecret</key><integer>5</integer>"),
        propertyList("<key>MeasurementID</key><string>G-ABC123</string><key>APISecret</key><string>s</string>"
                     "<key>Extra</key><true/>"),
        "<plist><array><string>G-ABC123</string></array></plist>",
        "<plist><dict><key>MeasurementID</key><string>G-ABC",
        "not xml at all",
        "",
    };
    // Refused: a missing key, a non-string value, an extra key, a root other than a dict,
    // truncated XML, text that is not XML, and empty input.
    for (const QByteArray &text : refused)
        EXPECT_FALSE(parseConfiguration(text)) << text.constData();
}

TEST(AnalyticsTest, ShippedConfigurationSendsNothingAndMissingFileIsAbsent)
{
    EXPECT_FALSE(loadConfiguration(QStringLiteral(TACKLET_DATA_SOURCE_DIR "/GA4.plist")));
    // A missing file gives no configuration rather than an error.
    EXPECT_FALSE(loadConfiguration(QStringLiteral(TACKLET_DATA_SOURCE_DIR "/no-such-file.plist")));
    // The placeholders are refused for their values, not because the file
    // fails to parse: with real values the same file is accepted.
    QFile shipped(QStringLiteral(TACKLET_DATA_SOURCE_DIR "/GA4.plist"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    QByteArray text = shipped.readAll();
    // Putting real-looking values in place of both placeholders makes the same text parse.
    text.replace("G-XXXXXXXXXX", "G-REAL1").replace("paste-the-secret-here", "real");
    EXPECT_TRUE(parseConfiguration(text));
}

TEST(AnalyticsTest, ClientIdIsCreatedOnceAndKept)
{
    InMemoryUserDefaults defaults;
    const QString created = statisticsClientID(defaults);
    // A new id is a 36-character upper-case UUID string, stored under analyticsClientID and
    // returned again on the next call.
    EXPECT_EQ(created.size(), 36);
    EXPECT_EQ(created, created.toUpper());
    EXPECT_FALSE(QUuid::fromString(created).isNull());
    EXPECT_EQ(defaults.stringValue(QStringLiteral("analyticsClientID")), created);
    EXPECT_EQ(statisticsClientID(defaults), created);

    InMemoryUserDefaults existing(QJsonObject{{"analyticsClientID", "KEEP-ME"}});
    EXPECT_EQ(statisticsClientID(existing), QStringLiteral("KEEP-ME"));
    // A stored string is returned as it is, with no write; a stored value that is not a string
    // gives a fresh UUID.
    EXPECT_EQ(existing.writeCount, 0);

    InMemoryUserDefaults wrongKind(QJsonObject{{"analyticsClientID", 42}});
    EXPECT_EQ(statisticsClientID(wrongKind).size(), 36);
}

TEST(AnalyticsTest, GateByBundleIdentifierAndArguments)
{
    struct Case
    {
        const char *identifier;
        QStringList arguments;
        bool reports;
    } cases[] = {
        {"com.brindlex.Tacklet", {"tacklet"}, true},
        {"com.brindlex.Tacklet", {"tacklet", "--self-test"}, false},
        {"com.brindlex.Tacklet", {"--self-test"}, true}, // the program name is not an argument
        {"com.brindlex.Tacklet.testing", {"tacklet"}, false},
        {"com.brindlex.Tacklet.testing", {"tacklet", "--send-analytics"}, false},
        {"com.brindlex.Tacklet.dev", {"tacklet"}, false},
        {"com.brindlex.Tacklet.dev", {"tacklet", "--send-analytics"}, true},
        {"com.brindlex.Tacklet.dev", {"tacklet", "--send-analytics=1"}, false},
        {"com.brindlex.Tacklet.dev", {"tacklet", "--send-analytics", "--self-test"}, true},
        {"", {"tacklet"}, true},
    };
    // The first argument is the program name and is ignored. The release identifier reports unless
    // --self-test follows; the testing identifier never does; the dev identifier reports only with
    // exactly --send-analytics, which wins over --self-test; an empty identifier reports.
    for (const Case &c : cases)
        EXPECT_EQ(mayReport(c.identifier, c.arguments), c.reports)
            << c.identifier << " " << c.arguments.join(' ').toStdString();
}

TEST(AnalyticsTest, UnusableEndpointGivesNoRequest)
{
    const Configuration configuration{"G-ABC123", "s3cr3t", {}};
    // Plain http would carry the secret over the network: only loopback.
    for (const char *endpoint :
         {"", "ftp://host/mp/collect", "http:///mp/collect", "file:///tmp/x", "http://collector.example/mp/collect",
          "http://10.0.0.1/mp/collect", "http://127.0.0.1.example/mp/collect", "http://[::2]/mp/collect"}) {
        // Refused: empty, other schemes, http with no host, and plain http to any host that is not
        // loopback, including look-alike names and [::2].
        EXPECT_FALSE(buildCollectRequest({"app_open"}, configuration, "C", "1", "1.0", QUrl(endpoint))) << endpoint;
    }
    for (const char *endpoint :
         {"https://collector.example/mp/collect", "http://127.0.0.1:9/mp/collect", "http://127.8.9.10/mp/collect",
          "http://[::1]:9/mp/collect", "http://localhost:9/mp/collect"}) {
        EXPECT_TRUE(buildCollectRequest({"app_open"}, configuration, "C", "1", "1.0", QUrl(endpoint))) << endpoint;
    }
    // With no configured URL and no override the default collector is used; a configured base gets
    // /mp/collect appended without doubling the slash; an override wins over the configured URL.
    EXPECT_EQ(collectionEndpoint(configuration, {}), QUrl("https://www.google-analytics.com/mp/collect"));
    EXPECT_EQ(collectionEndpoint({"G-A", "s", "https://c.example/"}, {}), QUrl("https://c.example/mp/collect"));
    EXPECT_EQ(collectionEndpoint({"G-A", "s", "https://c.example"}, "http://127.0.0.1:9"),
              QUrl("http://127.0.0.1:9/mp/collect"));
}

class AnalyticsSendTest : public ::testing::Test
{
protected:
    // No proxy, so requests reach the local server directly.
    void SetUp() override { network.setProxy(QNetworkProxy::NoProxy); }

    // Release identifier, only the program name as argument, version 1.4.2, the local server as
    // endpoint override, and the fixture's defaults and network; the configuration can be replaced
    // or left out.
    Environment environment(std::optional<Configuration> configuration = Configuration{"G-ABC123", "s3cr3t", {}})
    {
        return Environment{configuration, "com.brindlex.Tacklet",      {"tacklet"},
                           "1.4.2",       server.baseUrl().toString(), &defaults,
                           &network};
    }

    LocalHttpServer server;
    InMemoryUserDefaults defaults;
    QNetworkAccessManager network;
};

TEST_F(AnalyticsSendTest, NothingIsSentWhenTheGateCloses)
{
    Environment testing = environment();
    testing.bundleIdentifier = "com.brindlex.Tacklet.testing";
    Environment dev = environment();
    dev.bundleIdentifier = "com.brindlex.Tacklet.dev";
    Environment selfTest = environment();
    selfTest.arguments << "--self-test";

    // The last flag is the user's switch: with it off nothing goes out, though everything else
    // allows it.
    EXPECT_FALSE(sendEventsIn(environment(), 10, 10, false, false)); // switch off
    EXPECT_FALSE(sendEventsIn(environment(std::nullopt), 10, 10, false, true));
    EXPECT_FALSE(sendEventsIn(testing, 10, 10, false, true));
    EXPECT_FALSE(sendEventsIn(dev, 10, 10, false, true));
    EXPECT_FALSE(sendEventsIn(selfTest, 10, 10, false, true));
    // The 200 ms wait gives any request sent by mistake time to reach the server before the check.
    QTest::qWait(200);
    EXPECT_TRUE(server.requests().isEmpty());
    // Nothing is stored either when nothing is sent.
    EXPECT_FALSE(defaults.contains(QStringLiteral("analyticsClientID")));

    // --send-analytics opens the gate for the dev identifier, and then one request arrives.
    dev.arguments << "--send-analytics";
    EXPECT_TRUE(sendEventsIn(dev, 10, 10, false, true));
    EXPECT_TRUE(server.waitForRequests(1));
}

TEST_F(AnalyticsSendTest, ServerReceivesExactlyTheDocumentedRequest)
{
    // The fourth argument true sends app_open; 640.5x480 falls in medium and 1200x20 in large.
    ASSERT_TRUE(sendEventsIn(environment(), 0, 0, true, true));
    ASSERT_TRUE(sendEventsIn(environment(), 640.5, 480, false, true));
    ASSERT_TRUE(sendEventsIn(environment(), 1200, 20, false, true));
    ASSERT_TRUE(server.waitForRequests(3));

    const QString clientId = defaults.stringValue(QStringLiteral("analyticsClientID"));
    ASSERT_EQ(clientId.size(), 36);
    const QList<QStringList> expectedNames{
        {"app_open"}, {"capture", "capture_size_medium"}, {"capture", "capture_size_large"}};

    QStringList sessionIds;
    for (qsizetype i = 0; i < 3; ++i) {
        const LocalHttpServer::Request &request = server.requests()[i];
        EXPECT_EQ(request.method, "POST");
        // Measurement id and secret travel in the query string, in this order.
        EXPECT_EQ(request.target, "/mp/collect?measurement_id=G-ABC123&api_secret=s3cr3t");
        EXPECT_EQ(request.headers.value("content-type"), "application/json");

        const QJsonDocument document = QJsonDocument::fromJson(request.body);
        ASSERT_TRUE(document.isObject()) << request.body.constData();
        EXPECT_FALSE(request.body.contains(' ')) << "compact JSON";
        const QJsonObject body = document.object();
        EXPECT_EQ(body.keys(), (QStringList{"client_id", "events"}));
        EXPECT_EQ(body.value("client_id").toString(), clientId);
        const QJsonArray events = body.value("events").toArray();
        ASSERT_EQ(events.size(), expectedNames[i].size());
        for (qsizetype e = 0; e < events.size(); ++e) {
            const QJsonObject event = events[e].toObject();
            EXPECT_EQ(event.keys(), (QStringList{"name", "params"}));
            EXPECT_EQ(event.value("name").toString(), expectedNames[i][e]);
            const QJsonObject params = event.value("params").toObject();
            // QJsonObject keys come back sorted, so this checks the set of parameters, not their
            // order in the body.
            EXPECT_EQ(params.keys(), (QStringList{"app_version", "engagement_time_msec", "session_id"}));
            EXPECT_EQ(params.value("app_version"), QJsonValue("1.4.2"));
            EXPECT_TRUE(params.value("engagement_time_msec").isDouble());
            EXPECT_EQ(params.value("engagement_time_msec").toDouble(), 100);
            EXPECT_TRUE(params.value("session_id").isString());
            sessionIds << params.value("session_id").toString();
        }
    }
    // One session for the whole process, a whole number of seconds.
    sessionIds.removeDuplicates();
    ASSERT_EQ(sessionIds.size(), 1);
    bool isNumber = false;
    const qint64 seconds = sessionIds[0].toLongLong(&isNumber);
    EXPECT_TRUE(isNumber);
    // The session id is a whole number of seconds within 600 of the current time.
    EXPECT_NEAR(double(seconds), double(QDateTime::currentSecsSinceEpoch()), 600);
}

TEST_F(AnalyticsSendTest, QueryValuesAreEncodedAsSingleItems)
{
    // The id and secret hold &, +, =, a space, / and a non-ASCII letter; each must still come out
    // as one query item.
    Environment odd = environment(Configuration{"G-A&B", "a+b=c&d e/é", {}});
    ASSERT_TRUE(sendEventsIn(odd, 1, 1, false, true));
    ASSERT_TRUE(server.waitForRequests(1));
    const QUrl received(QString::fromLatin1(server.requests()[0].target));
    const QUrlQuery query(received);
    const auto items = query.queryItems(QUrl::FullyDecoded);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0], (std::pair<QString, QString>{"measurement_id", "G-A&B"}));
    EXPECT_EQ(items[1], (std::pair<QString, QString>{"api_secret", QStringLiteral("a+b=c&d e/é")}));
    // A raw plus could be read as a space, so the + in the secret must arrive percent-encoded.
    EXPECT_FALSE(server.requests()[0].target.contains('+'));
}
