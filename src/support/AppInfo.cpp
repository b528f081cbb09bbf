/*
 * Assembles the plain-text support report and delivers it either as a clipboard copy or inside a
 * support page link. On the main thread, reportInputs samples the model, the screens, the capture
 * shortcut and the preferences into a ReportInputs value. supportReportFrom turns that value into
 * fixed lines, so the formatting also works on inputs built by hand. The version line depends on
 * the release channel and on a build number read as a timestamp. supportURLFor places the
 * percent-encoded report in the fragment of the support page, and copySupportInfo appends recent
 * activity before replacing the clipboard.
 */
#include "AppInfo.h"

#include "KeyboardShortcuts/KeyboardShortcuts.h"
#include "app/ActivityLog.h"
#include "app/AppEnvironment.h"
#include "app/AppModel.h"
#include "app/PreferencesStorage.h"
#include "library/LibraryViewModel.h"
#include "platform/MainThread.h"
#include "platform/UserDefaults.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QStringList>
#include <QSysInfo>

namespace AppInfo {

namespace {

// The updater keeps its automatic-check switch under this key; on unless the
// user turned it off.
constexpr char automaticUpdatesKey[] = "automaticallyChecksForUpdates";

QString onOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

} // namespace

QString operatingSystemLine()
{
    return QSysInfo::prettyProductName() + QStringLiteral(", kernel ") + QSysInfo::kernelVersion();
}

std::optional<QString> buildDateFrom(const QString &buildNumber)
{
    // Accepts exactly 12 ASCII digits, read as year, month, day, hour and minute: 123456789012
    // becomes 1234-56-78 90:12, and no ranges are checked. isDigit also accepts digits of other
    // scripts, hence the ASCII bound.
    if (buildNumber.size() != 12)
        return std::nullopt;
    for (QChar c : buildNumber)
        if (!c.isDigit() || c.unicode() > 127)
            return std::nullopt;
    return buildNumber.mid(0, 4) + QLatin1Char('-') + buildNumber.mid(4, 2) + QLatin1Char('-') + buildNumber.mid(6, 2) +
           QLatin1Char(' ') + buildNumber.mid(8, 2) + QLatin1Char(':') + buildNumber.mid(10, 2);
}

bool isReleaseChannelName(const QString &channel)
{
    return channel == QLatin1String("release");
}

QString versionLineFor(const QString &appVersion, const QString &channel, const QString &buildNumber,
                       const QString &gitCommit)
{
    // An empty version shows as ?. A release line gets a build date only when the number parses;
    // any other channel is labelled a development build, followed by the trimmed commit when one
    // is given.
    const QString version = appVersion.isEmpty() ? QStringLiteral("?") : appVersion;
    if (isReleaseChannelName(channel)) {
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

bool isReleaseChannel()
{
    return isReleaseChannelName(AppEnvironment::channel());
}

QString supportReportFrom(const ReportInputs &in)
{
    QString screen = QStringLiteral("?");
    if (in.mainScreenSize) {
        // Pixels, truncated like any size in points times its scale.
        const auto width = static_cast<qint64>(in.mainScreenSize->width() * in.mainScreenScale);
        const auto height = static_cast<qint64>(in.mainScreenSize->height() * in.mainScreenScale);
        screen = QString::number(width) + QLatin1Char('x') + QString::number(height);
    }
    const QStringList lines{
        QStringLiteral("Tacklet ") + in.versionLine,
        in.operatingSystem,
        QStringLiteral("Screen ") + screen + QStringLiteral(", ") + QString::number(in.screenCount) +
            QStringLiteral(" display(s)"),
        QStringLiteral("Screen Recording: ") + onOff(in.screenRecordingAllowed),
        QStringLiteral("Capture shortcut: ") + in.captureShortcut.value_or(QStringLiteral("none")),
        QStringLiteral("Shutter sound: ") + onOff(in.shutterSoundEnabled),
        QStringLiteral("Usage stats: ") + onOff(in.shareUsageStats) + QStringLiteral("; automatic updates: ") +
            onOff(in.automaticallyChecksForUpdates),
        QStringLiteral("Library: ") +
            (in.libraryInSyncedFolder ? QStringLiteral("synced folder") : QStringLiteral("this computer")) +
            QStringLiteral(", ") + QString::number(in.captureCount) + QStringLiteral(" captures"),
    };
    return lines.join(u'\n');
}

QByteArray percentEncodedReport(const QString &report)
{
    // Letters, digits and "-._~" always stay; these marks stay as well.
    return report.toUtf8().toPercentEncoding(QByteArrayLiteral("!$'()*,/:;?@"));
}

QUrl supportURLFor(const QUrl &site, const QString &report)
{
    QUrl page = site;
    // Trailing slashes are stripped so the support path joins with a single slash, and any query
    // or fragment of the site is dropped.
    QString path = page.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    page.setPath(path + QLatin1String(supportPath));
    page.setQuery(QString());
    page.setFragment(QString());

    // The report goes in the fragment after #app=, which browsers keep on the client and do not
    // send in the HTTP request. If the assembled link fails strict parsing, the bare support page
    // is returned instead.
    const QByteArray link = page.toEncoded(QUrl::RemoveQuery | QUrl::RemoveFragment) + QByteArrayLiteral("#app=") +
                            percentEncodedReport(report);
    const QUrl withReport = QUrl::fromEncoded(link, QUrl::StrictMode);
    return withReport.isValid() ? withReport : page;
}

QString supportInfoText(const QString &report, const QString &recentActivity)
{
    // The heading is added only when there is activity to follow it.
    if (recentActivity.isEmpty())
        return report;
    return report + QLatin1String(recentActivityHeading) + recentActivity;
}

ReportInputs reportInputs(AppModel &model)
{
    TACKLET_ASSERT_MAIN_THREAD();
    ReportInputs in;
    in.versionLine = versionLine();
    in.operatingSystem = operatingSystemLine();
    // The size is in device-independent pixels and the scale is the device pixel ratio;
    // supportReportFrom multiplies the two.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        in.mainScreenSize = QSizeF(screen->size());
        in.mainScreenScale = screen->devicePixelRatio();
    }
    in.screenCount = int(QGuiApplication::screens().size());
    in.screenRecordingAllowed = model.screenRecordingAllowed();
    if (const std::optional<KeyboardShortcuts::Shortcut> shortcut =
            KeyboardShortcuts::getShortcut(KeyboardShortcuts::Name::captureScreen()))
        in.captureShortcut = shortcut->nativeText();
    in.shutterSoundEnabled = model.prefs().shutterSoundEnabled();
    in.shareUsageStats = model.prefs().shareUsageStats();
    // true is the fallback, which matches the on-by-default switch described above.
    in.automaticallyChecksForUpdates = model.prefs().defaults().strictBool(QLatin1String(automaticUpdatesKey), true);
    in.libraryInSyncedFolder = model.library().isICloudAvailable();
    in.captureCount = model.library().captures().size();
    return in;
}

QString supportReport(AppModel &model)
{
    return supportReportFrom(reportInputs(model));
}

QUrl supportURL(AppModel &model)
{
    return supportURLFor(AppEnvironment::siteUrl(), supportReport(model));
}

void copySupportInfo(AppModel &model)
{
    TACKLET_ASSERT_MAIN_THREAD();
    const QString text = supportInfoText(supportReport(model), recentActivity(recentActivityLineCount));
    // The clipboard takes ownership of the QMimeData passed to setMimeData, so it is not deleted
    // here.
    auto *data = new QMimeData;
    data->setText(text);
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setMimeData(data);
}

} // namespace AppInfo
