// The main window of the real program under a window manager, on two
// monitors side by side with the right one at 2x, where no tray host runs.
#include "support/TackletProcess.h"
#include "support/XSession.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr QRect leftMonitor{0, 0, 1280, 800};
constexpr QRect rightMonitor{1280, 0, 1280, 800};

class MainWindowEndToEnd : public ::testing::Test
{
protected:
    virtual XSession::TrayHost trayHost() const { return XSession::TrayHost::None; }

    void SetUp() override
    {
        XSession::Options options;
        options.windowManager = XSession::WindowManager::Openbox;
        options.trayHost = trayHost();
        session = std::make_unique<XSession>(options);
        QString error;
        ASSERT_TRUE(session->start(&error)) << error.toStdString();
        app = std::make_unique<TackletProcess>(*session);
        app->setEnvironmentValue(QStringLiteral("QT_SCREEN_SCALE_FACTORS"), QStringLiteral("L=1;R=2"));
        // The guide has been seen: only the main window may open.
        QDir().mkpath(app->configFolder());
        QFile defaults(app->configFolder() + QStringLiteral("/defaults.json"));
        ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
        defaults.write("{\"hasSeenOnboarding\": true}");
    }

    void pointAt(const QPoint &position)
    {
        session->xdotool({"mousemove", QString::number(position.x()), QString::number(position.y())});
    }

    // The main window's content area on the root window, while it is shown.
    std::optional<QRect> mainWindow() const
    {
        const XSession::Result found = session->xdotool({"search", "--onlyvisible", "--name", "^Tacklet$"});
        for (const QString &id : QString::fromLatin1(found.out).split(u'\n', Qt::SkipEmptyParts)) {
            const XSession::Result info = session->run(QStringLiteral("xwininfo"), {"-id", id});
            const QString text = QString::fromUtf8(info.out);
            if (!text.contains(QStringLiteral("IsViewable")))
                continue;
            const auto number = [&](const char *label) {
                const QRegularExpression line(QStringLiteral("%1:\\s+(-?\\d+)").arg(QLatin1String(label)));
                return line.match(text).captured(1).toInt();
            };
            const QRect content(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"),
                                number("Height"));
            if (content.width() > 200)
                return content;
        }
        return std::nullopt;
    }

    // Waits for the window and checks that it lies on the monitor, centred
    // there (the title bar above it shifts the content down a little).
    void expectCentredOn(const QRect &monitor, const QSize &minimumPixels)
    {
        std::optional<QRect> window;
        ASSERT_TRUE(XSession::waitFor([&] { return (window = mainWindow()).has_value(); }, 15000, 100))
            << "the main window did not open";
        // Let the window manager finish framing it.
        QTest::qWait(500);
        window = mainWindow();
        ASSERT_TRUE(window.has_value());
        EXPECT_TRUE(monitor.contains(*window))
            << window->x() << "," << window->y() << " " << window->width() << "x" << window->height();
        EXPECT_NEAR(window->center().x(), monitor.center().x(), 4);
        EXPECT_NEAR(window->center().y(), monitor.center().y(), 24);
        EXPECT_GE(window->width(), minimumPixels.width());
        EXPECT_GE(window->height(), minimumPixels.height());
    }

    std::unique_ptr<XSession> session;
    std::unique_ptr<TackletProcess> app;
};

TEST_F(MainWindowEndToEnd, OpensWithoutATrayComesBackOnReopenAndFitsTheDoubleScaleMonitor)
{
    // No tray host: the launch itself opens the window, on the monitor under
    // the pointer, at 820 x 560.
    pointAt(QPoint(300, 200));
    ASSERT_TRUE(app->start());
    ASSERT_TRUE(app->waitForLog(QStringLiteral("app opened")));
    ASSERT_NO_FATAL_FAILURE(expectCentredOn(leftMonitor, QSize(820, 560)));
    EXPECT_EQ(mainWindow()->size(), QSize(820, 560));

    // Seen from another virtual desktop, a reopen brings it over there.
    const QString windowId =
        QString::fromLatin1(session->xdotool({"search", "--onlyvisible", "--name", "^Tacklet$"}).out)
            .split(u'\n', Qt::SkipEmptyParts)
            .value(0);
    ASSERT_FALSE(windowId.isEmpty());
    ASSERT_EQ(session->xdotool({"set_desktop", "1"}).exitCode, 0);
    ASSERT_TRUE(XSession::waitFor([&] { return !mainWindow().has_value(); }, 5000, 100));
    EXPECT_EQ(app->runAnother({}).exitCode, 0);
    EXPECT_TRUE(XSession::waitFor(
        [&] {
            return session->xdotool({"get_desktop_for_window", windowId}).out.trimmed() == "1";
        },
        10000, 100));
    ASSERT_TRUE(XSession::waitFor([&] { return mainWindow().has_value(); }, 10000, 100));
    EXPECT_EQ(mainWindow()->size(), QSize(820, 560)) << "a shown window keeps its size";

    // Ctrl+W closes it; the process stays.
    session->xdotool({"key", "--clearmodifiers", "ctrl+w"});
    ASSERT_TRUE(XSession::waitFor([&] { return !mainWindow().has_value(); }, 10000, 100)) << "Ctrl+W did not close it";
    EXPECT_TRUE(app->isRunning());

    // Launching tacklet again brings it back, now on the 2x monitor under the
    // pointer: 640 x 400 points there, so it is shrunk to what fits.
    pointAt(QPoint(1900, 500));
    EXPECT_EQ(app->runAnother({}).exitCode, 0);
    ASSERT_NO_FATAL_FAILURE(expectCentredOn(rightMonitor, QSize(1200, 700)));
    EXPECT_TRUE(app->isRunning());
}

class MainWindowFromTheTray : public MainWindowEndToEnd
{
protected:
    XSession::TrayHost trayHost() const override { return XSession::TrayHost::Trayer; }
};

TEST_F(MainWindowFromTheTray, ShowAllCapturesOpensNoWindowAtLaunchThenTheMainWindowOnTheMonitorOfTheTray)
{
    ASSERT_TRUE(app->start());
    ASSERT_TRUE(app->waitForLog(QStringLiteral("app opened")));
    std::optional<QPoint> icon;
    ASSERT_TRUE(XSession::waitFor([&] { return (icon = session->trayIconCentre()).has_value(); }, 10000, 100))
        << "no tray icon";
    QTest::qWait(500);
    EXPECT_FALSE(mainWindow().has_value()) << "with a tray the launch opens no window";

    session->xdotool({"mousemove", QString::number(icon->x()), QString::number(icon->y()), "click", "1"});
    // The menu is up once a window of the program shows its rows.
    ASSERT_TRUE(XSession::waitFor(
        [&] {
            const XSession::Result tree = session->run(QStringLiteral("xwininfo"), {"-root", "-tree"});
            static const QRegularExpression menu(QStringLiteral(R"(\("tacklet" "Tacklet"\)\s+(\d{3})x(\d{3})\+)"));
            for (const QString &text : QString::fromUtf8(tree.out).split(u'\n')) {
                const QRegularExpressionMatch match = menu.match(text);
                if (match.hasMatch() && match.captured(2).toInt() < 600 && !text.contains(QStringLiteral("overlay")))
                    return true;
            }
            return false;
        },
        5000, 50))
        << "the tray menu did not open";
    QTest::qWait(300);
    // Capture, Recent, into its submenu, up to its last row.
    for (const char *key : {"Down", "Down", "Right", "Up", "Return"}) {
        session->xdotool({"key", key});
        QTest::qWait(120);
    }
    // Wherever the window manager docked the tray, the pointer is there now.
    if (rightMonitor.contains(*icon))
        ASSERT_NO_FATAL_FAILURE(expectCentredOn(rightMonitor, QSize(1200, 700)));
    else
        ASSERT_NO_FATAL_FAILURE(expectCentredOn(leftMonitor, QSize(820, 560)));
}

} // namespace
