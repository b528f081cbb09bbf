/*
 * Checks how AppInfo turns version, build, system and preference facts into the one-line version
 * text, the eight-line support report, the percent-encoded support link and the clipboard text
 * that adds recent log lines. Most tests feed fixed inputs through the pure functions and compare
 * exact strings. The last two go through a real ActivityLog file and a real AppModel and
 * clipboard. AppInfo's output is checked against its own constants here, so renaming one side
 * alone does not break these tests.
 */
#include "support/AppInfo.h"
#include "app/ActivityLog.h"
#include "app/AppModel.h"
#include "app/PreferencesStorage.h"
#include "platform/FakeScreenRecordingPermission.h"
#include "platform/InMemoryUserDefaults.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using AppInfo::ReportInputs;

// A build date comes only from exactly twelve ASCII digits, read as yyyyMMddhhmm: "202503071422"
// gives "2025-03-07 14:22". The digits are not checked as a real date, so all zeros still pass.
// Eleven or thirteen digits, a letter, a sign or an empty string give no date.
TEST(AppInfoVersion, BuildDateOnlyFromTwelveDigits)
{
    const struct
    {
        const char *buildNumber;
        std::optional<QString> date;
    } cases[] = {
        {"202503071422", QStringLiteral("2025-03-07 14:22")},
        {"000000000000", QStringLiteral("0000-00-00 00:00")},
        {"2025", std::nullopt},
        {"20250307142", std::nullopt},
        {"2025030714220", std::nullopt},
        {"2025030714a2", std::nullopt},
        {"+20250307142", std::nullopt},
        {"٢٠٢٥٠٣٠٧١٤٢٢", std::nullopt}, // digits, but not ASCII ones
        {"", std::nullopt},
    };
    // The build number is streamed after a failure so the failing case can be named.
    for (const auto &c : cases)
        EXPECT_EQ(AppInfo::buildDateFrom(QString::fromUtf8(c.buildNumber)), c.date) << c.buildNumber;
}

// The channel counts as a release only when it is exactly "release", so "Release" and an empty
// channel both give a development line. A release line adds the build date only when the build
// number yields one. A development line shows the commit trimmed of spaces and line breaks, or
// nothing when it is blank. An empty version shows as "?".
TEST(AppInfoVersion, ReleaseAndDevelopmentLines)
{
    const struct
    {
        QString version, channel, build, commit, line;
    } cases[] = {
        {"1.4", "release", "202503071422", "3f2a9c1", "Version 1.4 (build 2025-03-07 14:22)"},
        {"1.4", "release", "2025", "3f2a9c1", "Version 1.4"},
        {"", "release", "", "", "Version ?"},
        {"1.4", "dev", "202503071422", " 3f2a9c1\n", "Version 1.4 · development build 3f2a9c1"},
        {"1.4", "Release", "", "", "Version 1.4 · development build"},
        {"1.4", "", "", "  ", "Version 1.4 · development build"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AppInfo::versionLineFor(c.version, c.channel, c.build, c.commit), c.line) << c.line.toStdString();
    EXPECT_TRUE(AppInfo::isReleaseChannelName(QStringLiteral("release")));
    EXPECT_FALSE(AppInfo::isReleaseChannelName(QStringLiteral("beta")));
}

// The report's line order is fixed. The first case leaves shutter sound, usage stats and updates
// at their defaults, so those defaults are on. The second leaves screen size, count, shortcut and
// capture count at their defaults, which print as "?", 0, "none" and 0.
TEST(AppInfoReport, EightLinesInOrder)
{
    ReportInputs everythingOn;
    everythingOn.versionLine = QStringLiteral("Version 1.4 (build 2025-03-07 14:22)");
    everythingOn.operatingSystem = QStringLiteral("Debian GNU/Linux 12 (bookworm), kernel 6.1.0-18-amd64");
    everythingOn.mainScreenSize = QSizeF(1512, 982);
    everythingOn.mainScreenScale = 2;
    everythingOn.screenCount = 2;
    everythingOn.screenRecordingAllowed = true;
    everythingOn.captureShortcut = QStringLiteral("Ctrl+Shift+2");
    everythingOn.libraryInSyncedFolder = true;
    everythingOn.captureCount = 1;
    // Screen pixels are the point size times the scale: 1512x982 at scale 2 gives 3024x1964.
    EXPECT_EQ(AppInfo::supportReportFrom(everythingOn),
              QStringLiteral("Tacklet Version 1.4 (build 2025-03-07 14:22)\n"
                             "Debian GNU/Linux 12 (bookworm), kernel 6.1.0-18-amd64\n"
                             "Screen 3024x1964, 2 display(s)\n"
                             "Screen Recording: on\n"
                             "Capture shortcut: Ctrl+Shift+2\n"
                             "Shutter sound: on\n"
                             "Usage stats: on; automatic updates: on\n"
                             "Library: synced folder, 1 captures"));

    ReportInputs everythingOff;
    everythingOff.versionLine = QStringLiteral("Version 1.0.0 · development build");
    everythingOff.operatingSystem = QStringLiteral("Linux");
    everythingOff.shutterSoundEnabled = false;
    everythingOff.shareUsageStats = false;
    everythingOff.automaticallyChecksForUpdates = false;
    EXPECT_EQ(AppInfo::supportReportFrom(everythingOff), QStringLiteral("Tacklet Version 1.0.0 · development build\n"
                                                                        "Linux\n"
                                                                        "Screen ?, 0 display(s)\n"
                                                                        "Screen Recording: off\n"
                                                                        "Capture shortcut: none\n"
                                                                        "Shutter sound: off\n"
                                                                        "Usage stats: off; automatic updates: off\n"
                                                                        "Library: this computer, 0 captures"));
}

// Scaled pixels are truncated, not rounded: 1366x767 at 1.5 is 2049x1150.5, which prints as
// 2049x1150. The leading and trailing line breaks in the expected text pin this to the screen line
// alone.
TEST(AppInfoReport, ScreenPixelsAreTruncated)
{
    ReportInputs in;
    in.mainScreenSize = QSizeF(1280, 800);
    in.mainScreenScale = 1.25;
    in.screenCount = 1;
    EXPECT_TRUE(AppInfo::supportReportFrom(in).contains(QStringLiteral("\nScreen 1600x1000, 1 display(s)\n")));
    in.mainScreenSize = QSizeF(1366, 767);
    in.mainScreenScale = 1.5;
    EXPECT_TRUE(AppInfo::supportReportFrom(in).contains(QStringLiteral("\nScreen 2049x1150, 1 display(s)\n")));
}

// Text is encoded as UTF-8 bytes, and every byte outside the unreserved set shown here becomes a
// percent escape. The ampersand, equals, plus, hash and percent signs are escaped so they cannot
// end or split the link's fragment. An empty report gives an empty result.
TEST(AppInfoSupportLink, PercentEncodingTable)
{
    const struct
    {
        const char *text;
        const char *encoded;
    } cases[] = {
        {"Tacklet 1.4", "Tacklet%201.4"},
        {"a\nb", "a%0Ab"},
        {"·", "%C2%B7"},
        {"é€😀", "%C3%A9%E2%82%AC%F0%9F%98%80"},
        {"&=+#%", "%26%3D%2B%23%25"},
        {"!$'()*,-./:;?@_~", "!$'()*,-./:;?@_~"},
        {"\"<>[]{}|\\^`\t", "%22%3C%3E%5B%5D%7B%7D%7C%5C%5E%60%09"},
        {"AZaz09", "AZaz09"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AppInfo::percentEncodedReport(QString::fromUtf8(c.text)), QByteArray(c.encoded)) << c.text;
}

// The link keeps the site's scheme, host, port and path, collapses trailing slashes into one and
// drops any query or fragment. It then adds "support" and puts the encoded report in a fragment
// starting "app=".
TEST(AppInfoSupportLink, FragmentCarriesTheWholeReportOnTheSitesSupportPage)
{
    const QString report = QStringLiteral("Tacklet Version 1.4 · development build\nScreen Recording: on\n"
                                          "Usage stats: on; automatic updates: off\nA&B=C+D#E");
    const QByteArray encoded = "Tacklet%20Version%201.4%20%C2%B7%20development%20build%0AScreen%20Recording:%20on%0A"
                               "Usage%20stats:%20on;%20automatic%20updates:%20off%0AA%26B%3DC%2BD%23E";
    const struct
    {
        const char *site;
        QByteArray link;
    } cases[] = {
        {"https://tacklet.app", "https://tacklet.app/support#app=" + encoded},
        {"https://tacklet.app/", "https://tacklet.app/support#app=" + encoded},
        {"http://127.0.0.1:8080/help//", "http://127.0.0.1:8080/help/support#app=" + encoded},
        {"https://tacklet.app/?ref=x#top", "https://tacklet.app/support#app=" + encoded},
    };
    for (const auto &c : cases) {
        const QUrl link = AppInfo::supportURLFor(QUrl(QString::fromLatin1(c.site)), report);
        EXPECT_EQ(link.toEncoded(), c.link) << c.site;
        // Decoding the fragment must give back the report's exact UTF-8, so nothing is lost
        // between the report and the support page.
        EXPECT_EQ(QByteArray::fromPercentEncoding(link.fragment(QUrl::FullyEncoded).toLatin1()),
                  "app=" + report.toUtf8());
    }
}

// With an empty log the text is the report alone, with no heading. Otherwise the heading, which
// begins with a blank line, sits between the report and the log lines.
TEST(AppInfoSupportInfo, EmptyLogGivesExactlyTheReport)
{
    EXPECT_EQ(AppInfo::supportInfoText(QStringLiteral("line 1\nline 2"), QString()), QStringLiteral("line 1\nline 2"));
    EXPECT_EQ(AppInfo::supportInfoText(QStringLiteral("r"), QStringLiteral("a\nb")),
              QStringLiteral("r\n\nRecent activity (times and counts only):\na\nb"));
}

// 250 events are written and only the last 200 are asked for, so events 51 to 250 remain.
// Splitting at the heading and then at line breaks gives exactly 200 lines only because nothing is
// left between the heading's end and the first log line.
TEST(AppInfoSupportInfo, OnlyTheLastTwoHundredLogLinesFollowTheHeading)
{
    QTemporaryDir folder;
    ActivityLog log(folder.filePath(QStringLiteral("tacklet.log")));
    for (int i = 1; i <= 250; ++i)
        log.log(QStringLiteral("event %1").arg(i));
    const QString text =
        AppInfo::supportInfoText(QStringLiteral("report"), log.recent(AppInfo::recentActivityLineCount));
    const QStringList lines = text.split(QLatin1String(AppInfo::recentActivityHeading)).last().split(u'\n');
    ASSERT_EQ(lines.size(), 200);
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral(" event 51")));
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral(" event 250")));
}

// One setting goes through the preferences object and one is written straight into the defaults
// store, and both must show in the report. The line logged just before the copy must end the
// copied text. The clipboard must hold plain text and no other format.
TEST(AppInfoSupportInfo, CopyPutsOnlyTextWithLinesLoggedJustBefore)
{
    InMemoryUserDefaults defaults;
    FakeScreenRecordingPermission permission;
    AppModel model(defaults, permission);
    model.prefs().setShutterSoundEnabled(false);
    defaults.setValue(QStringLiteral("automaticallyChecksForUpdates"), false);
    logActivity(QStringLiteral("just before the copy"));

    AppInfo::copySupportInfo(model);

    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->formats(), QStringList{QStringLiteral("text/plain")});
    const QString text = data->text();
    const QString report = AppInfo::supportReport(model);
    EXPECT_TRUE(text.startsWith(report + QLatin1String(AppInfo::recentActivityHeading)));
    EXPECT_TRUE(text.endsWith(QStringLiteral(" just before the copy")));
    EXPECT_TRUE(report.contains(QStringLiteral("\nShutter sound: off\n")));
    EXPECT_TRUE(report.contains(QStringLiteral("; automatic updates: off\n")));
    EXPECT_TRUE(report.endsWith(QStringLiteral("\nLibrary: this computer, 0 captures")));
}

} // namespace
