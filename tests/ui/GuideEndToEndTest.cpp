#include "support/TackletProcess.h"
#include "support/XSession.h"

#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <QThread>
#include <gtest/gtest.h>

namespace {

QString number(int value)
{
    return QString::number(value);
}

// The real program started from a home that has never run it, on two
// monitors side by side without a window manager, with a tray to live in.
class GuideEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(session.start(&error)) << error.toStdString();
        // Every hot-key event the program handles shows on its output.
        app.setEnvironmentValue(QStringLiteral("TACKLET_DEBUG_HOTKEYS"), QStringLiteral("1"));
        // The guide opens on the monitor under the pointer: the left one.
        xdotool({QStringLiteral("mousemove"), QStringLiteral("300"), QStringLiteral("300")});
    }

    void xdotool(const QStringList &arguments) { ASSERT_EQ(session.xdotool(arguments).exitCode, 0); }

    void launch()
    {
        ASSERT_TRUE(app.start());
        ASSERT_TRUE(app.waitForLog(QStringLiteral(" app opened, "))) << app.standardOutput().toStdString();
    }

    // The guide window's frame on the root window, or an empty one while none is shown.
    QRect guideFrame() const
    {
        const XSession::Result found =
            session.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                             QStringLiteral("^Welcome to Tacklet$")});
        const QStringList ids = QString::fromLatin1(found.out).split(u'\n', Qt::SkipEmptyParts);
        if (ids.size() != 1)
            return {};
        const XSession::Result geometry =
            session.xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), ids.first()});
        QHash<QString, int> values;
        for (const QString &line : QString::fromLatin1(geometry.out).split(u'\n', Qt::SkipEmptyParts)) {
            const QStringList pair = line.split(u'=');
            if (pair.size() == 2)
                values.insert(pair[0], pair[1].toInt());
        }
        return QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")),
                     values.value(QStringLiteral("WIDTH")), values.value(QStringLiteral("HEIGHT")));
    }

    QRect waitForGuide()
    {
        QRect frame;
        XSession::waitFor(
            [&] {
                frame = guideFrame();
                return !frame.isEmpty();
            },
            15000, 100);
        return frame;
    }

    QJsonObject storedDefaults() const
    {
        QFile file(app.configFolder() + QStringLiteral("/defaults.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    bool waitForStoredPage(int page)
    {
        return XSession::waitFor(
            [&] { return storedDefaults().value(QStringLiteral("onboardingPage")) == QJsonValue(page); }, 5000, 50);
    }

    // The primary button sits at the bottom right of the button bar.
    void clickPrimary(const QRect &guide)
    {
        const QPoint target = guide.bottomRight() - QPoint(30, 30);
        xdotool({QStringLiteral("mousemove"), number(target.x()), number(target.y()), QStringLiteral("click"),
                 QStringLiteral("1")});
    }

    // Pixels of the success green anywhere in the guide window.
    int greenPixels(const QRect &guide) const
    {
        const QImage shot = session.screenshot().copy(guide);
        int count = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (qAbs(c.red() - 26) < 12 && qAbs(c.green() - 127) < 12 && qAbs(c.blue() - 55) < 12)
                    ++count;
            }
        return count;
    }

    int visibleOverlays() const
    {
        const XSession::Result found = session.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                        QStringLiteral("--name"), QStringLiteral("^Capture overlay$")});
        return QString::fromLatin1(found.out).split(u'\n', Qt::SkipEmptyParts).size();
    }

    // Windows of the program big enough to be more than its tray icon.
    int visibleWindows() const
    {
        const XSession::Result found = session.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                        QStringLiteral("--pid"), number(app.processId())});
        int count = 0;
        for (const QString &id : QString::fromLatin1(found.out).split(u'\n', Qt::SkipEmptyParts)) {
            const XSession::Result geometry =
                session.xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
            const QString text = QString::fromLatin1(geometry.out);
            const auto value = [&](const char *name) {
                const qsizetype at = text.indexOf(QLatin1String(name) + u'=');
                return at < 0 ? 0 : text.mid(at + qstrlen(name) + 1).section(u'\n', 0, 0).toInt();
            };
            if (value("WIDTH") > 100 && value("HEIGHT") > 100)
                ++count;
        }
        return count;
    }

    XSession session{XSession::Options{XSession::Monitors::TwoSideBySide, XSession::WindowManager::None,
                                       XSession::TrayHost::Trayer}};
    TackletProcess app{session, TackletProcess::Home::Fresh};
};

TEST_F(GuideEndToEnd, FirstCaptureThroughTheGuideThenNoWindowAtTheNextLaunch)
{
    launch();
    QRect guide = waitForGuide();
    ASSERT_FALSE(guide.isEmpty()) << app.standardOutput().toStdString();
    EXPECT_EQ(guide.size(), QSize(560, 680));
    EXPECT_EQ(visibleWindows(), 1);
    EXPECT_TRUE(QRect(0, 0, 1280, 800).contains(guide));
    // Page 0 on a first launch: nothing stored yet, or 0.
    EXPECT_EQ(storedDefaults().value(QStringLiteral("onboardingPage")).toInt(0), 0);

    clickPrimary(guide);
    ASSERT_TRUE(waitForStoredPage(1));
    clickPrimary(guide);
    ASSERT_TRUE(waitForStoredPage(2));

    // Start Capturing is disabled until a capture is made.
    clickPrimary(guide);
    QThread::msleep(300);
    EXPECT_FALSE(guideFrame().isEmpty());
    EXPECT_EQ(greenPixels(guide), 0);

    // A real capture: the shortcut, then a drag on the other monitor.
    xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("shift+ctrl+2")});
    ASSERT_TRUE(XSession::waitFor([&] { return visibleOverlays() == 2; }, 10000)) << app.standardOutput().toStdString();
    xdotool({QStringLiteral("mousemove"), QStringLiteral("1500"), QStringLiteral("200"), QStringLiteral("mousedown"),
             QStringLiteral("1")});
    xdotool({QStringLiteral("mousemove"), QStringLiteral("1600"), QStringLiteral("280")});
    xdotool({QStringLiteral("mousemove"), QStringLiteral("1700"), QStringLiteral("350"), QStringLiteral("mouseup"),
             QStringLiteral("1")});
    ASSERT_TRUE(app.waitForLog(QStringLiteral(" capture 200x150 in "))) << app.logText().toStdString();

    // "It works. Tacklet is ready." in green, and Start Capturing closes the guide.
    EXPECT_TRUE(XSession::waitFor([&] { return greenPixels(guide) > 40; }, 5000));
    clickPrimary(guide);
    EXPECT_TRUE(XSession::waitFor([&] { return guideFrame().isEmpty(); }, 5000));
    EXPECT_TRUE(XSession::waitFor(
        [&] {
            const QJsonObject stored = storedDefaults();
            return stored.value(QStringLiteral("hasSeenOnboarding")) == QJsonValue(true) &&
                   stored.value(QStringLiteral("onboardingPage")) == QJsonValue(0);
        },
        5000));
    EXPECT_TRUE(app.isRunning());
    EXPECT_EQ(app.stop(), 0);

    // The next launch opens no window at all.
    launch();
    QThread::msleep(1500);
    EXPECT_EQ(visibleWindows(), 0);
    EXPECT_TRUE(guideFrame().isEmpty());
}

TEST_F(GuideEndToEnd, QuittingOnThePermissionPageComesBackThere)
{
    launch();
    QRect guide = waitForGuide();
    ASSERT_FALSE(guide.isEmpty());
    clickPrimary(guide);
    ASSERT_TRUE(waitForStoredPage(1));
    EXPECT_EQ(app.stop(), 0);

    launch();
    guide = waitForGuide();
    ASSERT_FALSE(guide.isEmpty());
    EXPECT_EQ(storedDefaults().value(QStringLiteral("onboardingPage")), QJsonValue(1));
    // One Continue from the permission page reaches the capture page.
    clickPrimary(guide);
    EXPECT_TRUE(waitForStoredPage(2));
    EXPECT_FALSE(storedDefaults().value(QStringLiteral("hasSeenOnboarding")).toBool());
}

} // namespace
