/*
 * Clicks the support view's copy button and reads the X clipboard through a separate xclip
 * process, the way another program would. The test checks that the text served is exactly the
 * support report, a fixed heading and the recent activity lines, and that every target offered is
 * a text form or an X selection bookkeeping target. readClipboard waits with QTest::qWaitFor,
 * which keeps this process's event loop running so it can answer xclip's request as the clipboard
 * owner.
 */
#include "app/ActivityLog.h"
#include "app/AppModel.h"
#include "platform/FakeScreenRecordingPermission.h"
#include "platform/InMemoryUserDefaults.h"
#include "support/AppInfo.h"
#include "support/CopySupportInfoButton.h"
#include "support/SupportView.h"
#include "support/XvfbSession.h"

#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Reads the X clipboard the way another program would, while this process
// keeps serving it.
QByteArray readClipboard(const QStringList &arguments)
{
    QProcess xclip;
    // xclip must use the test X session's environment to reach the same display as this process.
    xclip.setProcessEnvironment(testXSession->environment());
    xclip.start(QStringLiteral("xclip"),
                QStringList{QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")} +
                    arguments);
    // A blocking wait here would leave this process unable to serve the clipboard while xclip
    // waits for it; after 10 s xclip is killed and an empty result makes the comparison fail.
    if (!QTest::qWaitFor([&] { return xclip.state() == QProcess::NotRunning; }, 10000)) {
        xclip.kill();
        xclip.waitForFinished(2000);
        return {};
    }
    return xclip.readAllStandardOutput();
}

TEST(SupportClipboard, CopySupportInfoServesExactlyTheReportAndRecentActivityAsText)
{
    InMemoryUserDefaults defaults;
    UserDefaults::setStandard(&defaults);
    FakeScreenRecordingPermission permission;
    AppModel model(defaults, permission);
    // Two known lines, so the expected text can be checked to end with the latest one.
    logActivity(QStringLiteral("app opened, 1.0.0"));
    logActivity(QStringLiteral("capture 200x150 in 41 ms"));

    SupportView support(model);
    support.resize(640, 720);
    support.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&support));
    QTest::mouseClick(support.copyButton(), Qt::LeftButton);
    EXPECT_EQ(support.copyButton()->text(), QStringLiteral("Copied"));

    // Built from the same report and activity functions the button uses, so the check is on
    // assembly and exact serving rather than on the report's wording.
    const QString expected = AppInfo::supportReport(model) +
                             QStringLiteral("\n\nRecent activity (times and counts only):\n") +
                             recentActivity(AppInfo::recentActivityLineCount);
    // Confirms the most recent activity line closes the text, so the activity part is not empty.
    EXPECT_TRUE(expected.endsWith(QStringLiteral(" capture 200x150 in 41 ms")));
    EXPECT_EQ(QString::fromUtf8(readClipboard({QStringLiteral("-t"), QStringLiteral("UTF8_STRING")})), expected);

    const QStringList targets = QString::fromLatin1(readClipboard({QStringLiteral("-t"), QStringLiteral("TARGETS")}))
                                    .split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(targets.isEmpty());
    // Any target that is neither text nor bookkeeping, an image type for instance, fails with its
    // name printed.
    for (const QString &target : targets) {
        const bool text = target.startsWith(QStringLiteral("text/plain")) || target == QStringLiteral("UTF8_STRING") ||
                          target == QStringLiteral("STRING") || target == QStringLiteral("TEXT") ||
                          target == QStringLiteral("COMPOUND_TEXT");
        const bool bookkeeping = target == QStringLiteral("TARGETS") || target == QStringLiteral("MULTIPLE") ||
                                 target == QStringLiteral("TIMESTAMP") || target == QStringLiteral("SAVE_TARGETS");
        EXPECT_TRUE(text || bookkeeping) << target.toStdString();
    }
    support.close();
    UserDefaults::setStandard(nullptr);
}

} // namespace
