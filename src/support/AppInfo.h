#pragma once

#include <QSizeF>
#include <QString>
#include <QUrl>
#include <optional>

class AppModel;

// What a support request needs to know about this copy of Tacklet and this
// computer, as plain text the user can read before sending it. Nothing here
// ever names a capture, a file or the user.
namespace AppInfo {

// How many of the newest activity-log lines the support copy carries.
inline constexpr int recentActivityLineCount = 200;
inline constexpr char recentActivityHeading[] = "\n\nRecent activity (times and counts only):\n";
inline constexpr char supportPath[] = "/support";

// The operating system as Qt names it, with the kernel:
// "Debian GNU/Linux 12 (bookworm), kernel 6.1.0-18-amd64".
QString operatingSystemLine();

// The rules behind the version line, for any input.
std::optional<QString> buildDateFrom(const QString &buildNumber);
bool isReleaseChannelName(const QString &channel);
QString versionLineFor(const QString &appVersion, const QString &channel, const QString &buildNumber,
                       const QString &gitCommit);
// The running build's version line.
QString versionLine();
// True only for a build made for the release channel.
bool isReleaseChannel();

// Everything the eight report lines are made of.
struct ReportInputs
{
    QString versionLine;
    QString operatingSystem;
    // The primary screen in device-independent pixels and its scale; none
    // without a screen.
    std::optional<QSizeF> mainScreenSize;
    qreal mainScreenScale = 1;
    int screenCount = 0;
    bool screenRecordingAllowed = false;
    // The capture shortcut as the user reads it; none when unset.
    std::optional<QString> captureShortcut;
    bool shutterSoundEnabled = true;
    bool shareUsageStats = true;
    bool automaticallyChecksForUpdates = true;
    bool libraryInSyncedFolder = false;
    qsizetype captureCount = 0;
};

// The eight lines joined by line feeds, without a final one.
QString supportReportFrom(const ReportInputs &inputs);
// The report for the support link's fragment: letters, digits and
// !$'()*,-./:;?@_~ stay; every other byte of the UTF-8 text becomes %XX with
// upper-case hexadecimal digits.
QByteArray percentEncodedReport(const QString &report);
// site + "/support#app=" + the encoded report; the plain support page when
// that is not a valid link.
QUrl supportURLFor(const QUrl &site, const QString &report);
// What "Copy Support Info" puts on the clipboard.
QString supportInfoText(const QString &report, const QString &recentActivity);

// The same for the running program and its model (main thread).
ReportInputs reportInputs(AppModel &model);
QString supportReport(AppModel &model);
QUrl supportURL(AppModel &model);
// Puts the report and the recent activity on the clipboard as plain text and
// nothing else. Waits for every earlier log line to be written first.
void copySupportInfo(AppModel &model);

} // namespace AppInfo
