#include "AppInfo.h"

#include "app/AppEnvironment.h"

#include <QSysInfo>

namespace AppInfo {

QString operatingSystemLine()
{
    return QSysInfo::prettyProductName() + QStringLiteral(", kernel ") + QSysInfo::kernelVersion();
}

std::optional<QString> buildDateFrom(const QString &buildNumber)
{
    if (buildNumber.size() != 12)
        return std::nullopt;
    for (QChar c : buildNumber)
        if (!c.isDigit() || c.unicode() > 127)
            return std::nullopt;
    return buildNumber.mid(0, 4) + QLatin1Char('-') + buildNumber.mid(4, 2) + QLatin1Char('-') + buildNumber.mid(6, 2) +
           QLatin1Char(' ') + buildNumber.mid(8, 2) + QLatin1Char(':') + buildNumber.mid(10, 2);
}

QString versionLineFor(const QString &appVersion, const QString &channel, const QString &buildNumber,
                       const QString &gitCommit)
{
    const QString version = appVersion.isEmpty() ? QStringLiteral("?") : appVersion;
    if (channel == QLatin1String("release")) {
        QString line = QStringLiteral("Version ") + version;
        if (const std::optional<QString> date = buildDateFrom(buildNumber))
            line += QStringLiteral(" (build ") + *date + QLatin1Char(')');
        return line;
    }
    QString line = QStringLiteral("Version ") + version + QStringLiteral(" · development build");
    const QString commit = gitCommit.trimmed();
    if (!commit.isEmpty())
        line += QLatin1Char(' ') + commit;
    return line;
}

QString versionLine()
{
    return versionLineFor(AppEnvironment::shortVersion(), AppEnvironment::channel(), AppEnvironment::buildNumber(),
                          AppEnvironment::gitCommit());
}

} // namespace AppInfo
