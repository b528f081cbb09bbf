// The real program on desktops that change under it: monitors added and
// moved while it runs, drags across monitors, a Wayland session's variables.
#include "support/TackletProcess.h"
#include "support/TestPattern.h"
#include "support/XSession.h"

#include <QImage>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

QString number(int value)
{
    return QString::number(value);
}

XSession::Options wideDesktop()
{
    XSession::Options options;
    options.width = 3840;
    options.height = 800;
    return options;
}

class DesktopEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(session.start(&error)) << error.toStdString();
        // Two 1280-pixel monitors; the right third of the root is on none.
        setMonitors(
            {{QStringLiteral("L"), 0, QStringLiteral("screen")}, {QStringLiteral("R"), 1280, QStringLiteral("none")}});
        app = std::make_unique<TackletProcess>(session);
    }

    void TearDown() override
    {
        if (app)
            app->stop();
        patterns.kill();
        patterns.waitForFinished(5000);
    }

    struct Monitor
    {
        QString name;
        int x = 0;
        QString output;
    };

    // Replaces every monitor of the session with these, each 1280 pixels wide.
    void setMonitors(const QList<Monitor> &monitors)
    {
        for (const char *name : {"L", "R", "N"})
            session.run(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), QLatin1String(name)});
        for (const Monitor &monitor : monitors) {
            const QString geometry = QStringLiteral("1280/338x800/211+%1+0").arg(monitor.x);
            const XSession::Result set = session.run(
                QStringLiteral("xrandr"), {QStringLiteral("--setmonitor"), monitor.name, geometry, monitor.output});
            ASSERT_EQ(set.exitCode, 0) << set.err.toStdString() << set.out.toStdString();
        }
    }

    void showPattern(const QRect &r, int seed)
    {
        patterns.setProcessEnvironment(session.environment());
        patterns.start(
            QStringLiteral(TACKLET_TEST_PATTERN),
            {QStringLiteral("%1,%2,%3,%4,%5").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).arg(seed)});
        ASSERT_TRUE(XSession::waitFor([&] { return patterns.canReadLine() || patterns.waitForReadyRead(50); }, 10000));
    }

    int visibleOverlays() const
    {
        const XSession::Result found = session.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                        QStringLiteral("--name"), QStringLiteral("^Capture overlay$")});
        return QString::fromLatin1(found.out).split(u'\n', Qt::SkipEmptyParts).size();
    }

    void xdotool(const QStringList &arguments) { ASSERT_EQ(session.xdotool(arguments).exitCode, 0); }

    // Starts a capture with one overlay per monitor and drags over the
    // rectangle; the clipboard's picture once it holds one of that size.
    QImage capture(const QRect &drag, int monitors, const QSize &expectedPixels)
    {
        EXPECT_EQ(app->runAnother({QStringLiteral("--capture")}).exitCode, 0);
        EXPECT_TRUE(XSession::waitFor([&] { return visibleOverlays() == monitors; }, 10000))
            << visibleOverlays() << " overlays";
        const QPoint end = drag.topLeft() + QPoint(drag.width(), drag.height());
        EXPECT_TRUE(session.drag(drag.topLeft(), end));
        QImage copied;
        XSession::waitFor(
            [&] {
                copied = QImage::fromData(session.clipboard(QStringLiteral("image/png")), "PNG");
                return copied.size() == expectedPixels;
            },
            8000);
        return copied.convertToFormat(QImage::Format_RGB32);
    }

    XSession session{wideDesktop()};
    QProcess patterns;
    std::unique_ptr<TackletProcess> app;
};

TEST_F(DesktopEndToEnd, AMonitorAddedOnTheLeftWhileRunningIsCapturedExactly)
{
    ASSERT_TRUE(app->start());
    ASSERT_TRUE(app->waitForLog(QStringLiteral(" app opened, "))) << app->standardOutput().toStdString();
    // One capture before the change, so that everything is set up for the
    // desktop as it was.
    const QImage before = capture(QRect(100, 100, 120, 80), 2, QSize(120, 80));
    EXPECT_EQ(before.size(), QSize(120, 80));
    ASSERT_TRUE(app->waitForLog(QStringLiteral("capture 120x80 in ")));

    // A monitor comes in on the left: the two others move right, onto the
    // part of the root that no monitor showed before.
    setMonitors({{QStringLiteral("N"), 0, QStringLiteral("none")},
                 {QStringLiteral("L"), 1280, QStringLiteral("screen")},
                 {QStringLiteral("R"), 2560, QStringLiteral("none")}});
    const QRect picture(3000, 300, 320, 200);
    showPattern(picture, 4);
    const QImage copied = capture(picture, 3, picture.size());
    EXPECT_EQ(copied, testPattern(picture.size(), 4));
    EXPECT_TRUE(app->waitForLog(QStringLiteral("capture 320x200 in ")));
    EXPECT_TRUE(app->isRunning());
}

TEST_F(DesktopEndToEnd, ADragAcrossTwoMonitorsCapturesAllOfItAlsoWhenTheSessionAsksForWayland)
{
    // A desktop may tell every Qt program to use Wayland; Tacklet stays on X11,
    // where it can read the screen and grab its shortcut.
    app->setEnvironmentValue(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    ASSERT_TRUE(app->start());
    ASSERT_TRUE(app->waitForLog(QStringLiteral(" app opened, "))) << app->standardOutput().toStdString();
    // 400 x 200 pixels, 180 of them on the left monitor.
    const QRect picture(1100, 300, 400, 200);
    showPattern(picture, 5);
    const QImage copied = capture(picture, 2, picture.size());
    EXPECT_EQ(copied, testPattern(picture.size(), 5));
    EXPECT_TRUE(app->waitForLog(QStringLiteral("capture 400x200 in ")));
}

} // namespace
