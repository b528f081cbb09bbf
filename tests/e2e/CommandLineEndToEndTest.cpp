#include "support/TackletProcess.h"
#include "support/XSession.h"

#include <gtest/gtest.h>

namespace {

int visibleCaptureOverlays(const XSession &session)
{
    const XSession::Result found = session.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                    QStringLiteral("--name"), QStringLiteral("^Capture overlay$")});
    return QString::fromLatin1(found.out).split(u'\n', Qt::SkipEmptyParts).size();
}

// A desktop shortcut bound to `tacklet --capture` works before Tacklet runs:
// the process becomes Tacklet and puts the selection up on every monitor.
TEST(CaptureFromTheCommandLine, StartsTackletAndTheCaptureWhenNoneRuns)
{
    XSession session;
    QString error;
    ASSERT_TRUE(session.start(&error)) << error.toStdString();
    TackletProcess app(session);
    ASSERT_TRUE(app.start({QStringLiteral("--capture")}));
    ASSERT_TRUE(app.waitForLog(QStringLiteral(" app opened, "))) << app.standardOutput().toStdString();
    EXPECT_TRUE(XSession::waitFor([&] { return visibleCaptureOverlays(session) == 2; }, 15000))
        << app.standardOutput().toStdString();
    EXPECT_TRUE(app.isRunning());
    EXPECT_EQ(app.stop(), 0);
}

} // namespace
