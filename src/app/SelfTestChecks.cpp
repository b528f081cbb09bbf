// The list of self-check cases. Each subsystem adds the checks of its own pure
// rules here.
#include "app/ActivityLog.h"
#include "app/AppEnvironment.h"
#include "app/SelfTest.h"
#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QJsonValue>

namespace SelfTest {

namespace {

QString yesNo(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QList<Check> applicationCoreChecks()
{
    using namespace AppEnvironment;
    return {
        expectEqual(QStringLiteral("empty identifier falls back to com.brindlex.Tacklet"),
                    [] { return resolveBundleIdentifier(QString()); }, QStringLiteral("com.brindlex.Tacklet")),
        expectEqual(QStringLiteral("identifier ending in .dev is a development build"),
                    [] { return yesNo(isDevBuildIdentifier(QStringLiteral("com.brindlex.Tacklet.dev"))); },
                    QStringLiteral("true")),
        expectEqual(QStringLiteral(".dev followed by more characters is not a development build"),
                    [] { return yesNo(isDevBuildIdentifier(QStringLiteral("com.brindlex.Tacklet.devel"))); },
                    QStringLiteral("false")),
        expectEqual(QStringLiteral("rating endpoint path is /api/rating"),
                    [] { return ratingEndpointFor(QUrl(QStringLiteral("https://example.org/"))).toString(); },
                    QStringLiteral("https://example.org/api/rating")),
        expectEqual(QStringLiteral("log line is a UTC timestamp, a space and the message"),
                    [] {
                        const QDateTime time(QDate(2025, 3, 9), QTime(13, 5, 33), Qt::UTC);
                        return QString::fromUtf8(ActivityLog::formatLine(time, QStringLiteral("app opened, 1.0")));
                    },
                    QStringLiteral("2025-03-09T13:05:33Z app opened, 1.0\n")),
        expectEqual(QStringLiteral("log trim keeps whole lines"),
                    [] { return QString::fromUtf8(ActivityLog::trimmedContent("aaaa\nbb\ncc\n", 7)); },
                    QStringLiteral("bb\ncc\n")),
        expectEqual(QStringLiteral("text \"YES\" reads as a true boolean"),
                    [] { return yesNo(lenientBoolean(QJsonValue(QStringLiteral("YES")))); }, QStringLiteral("true")),
    };
}

} // namespace

QList<Check> allChecks()
{
    QList<Check> checks;
    checks += applicationCoreChecks();
    return checks;
}

} // namespace SelfTest
