// The tray icon and its menu, driven like a user would: the real program on
// a private X server with a tray host, the pointer and keyboard through
// xdotool.
#include "library/CaptureItem.h"
#include "library/CaptureStore.h"
#include "support/TackletProcess.h"
#include "support/XSession.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct WindowInfo
{
    QString id;
    QRect frame; // absolute, in root coordinates
};

class TrayEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(session.start(&error)) << error.toStdString();
    }

    // The program's top-level and embedded windows as the server lists them.
    QList<WindowInfo> programWindows(bool onlyViewable) const
    {
        QList<WindowInfo> windows;
        const XSession::Result tree = session.run(QStringLiteral("xwininfo"), {"-root", "-tree"});
        static const QRegularExpression line(QStringLiteral(
            R"((0x[0-9a-f]+) "[^"]*": \("tacklet" "Tacklet"\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))"));
        for (const QString &text : QString::fromUtf8(tree.out).split(u'\n')) {
            const QRegularExpressionMatch match = line.match(text);
            if (!match.hasMatch())
                continue;
            const WindowInfo window{match.captured(1), QRect(match.captured(4).toInt(), match.captured(5).toInt(),
                                                             match.captured(2).toInt(), match.captured(3).toInt())};
            if (onlyViewable) {
                const XSession::Result info = session.run(QStringLiteral("xwininfo"), {"-id", window.id});
                if (!info.out.contains("IsViewable"))
                    continue;
            }
            windows << window;
        }
        return windows;
    }

    // The tray icon: the program's small window embedded in the tray host's
    // panel along the top edge.
    std::optional<WindowInfo> trayIcon() const
    {
        for (const WindowInfo &window : programWindows(true)) {
            if (window.frame.width() <= 48 && window.frame.height() <= 48 && window.frame.top() < 32)
                return window;
        }
        return std::nullopt;
    }

    std::optional<WindowInfo> openMenu() const
    {
        for (const WindowInfo &window : programWindows(true)) {
            if (window.frame.top() >= 20 && window.frame.width() > 100 && window.frame.height() > 100 &&
                window.frame.height() < 600)
                return window;
        }
        return std::nullopt;
    }

    // Clicks the tray icon and waits for the menu.
    void openTrayMenu()
    {
        std::optional<WindowInfo> icon;
        ASSERT_TRUE(XSession::waitFor([&] { return (icon = trayIcon()).has_value(); }, 10000, 100)) << "no tray icon";
        const QPoint centre = icon->frame.center();
        session.xdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"});
        ASSERT_TRUE(XSession::waitFor([&] { return openMenu().has_value(); }, 5000, 50)) << "the menu did not open";
        // The menu takes the keyboard right after it appears.
        QTest::qWait(150);
    }

    void keys(const QStringList &names)
    {
        for (const QString &name : names) {
            session.xdotool({"key", name});
            QTest::qWait(80);
        }
    }

    XSession session{XSession::Options{XSession::Monitors::One, XSession::WindowManager::None,
                                       XSession::TrayHost::Trayer, 1280, 800}};
};

TEST_F(TrayEndToEnd, IconOpensTheMenuAndQuitEndsTheProgram)
{
    TackletProcess app(session);
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForLog(QStringLiteral("app opened")));
    ASSERT_NO_FATAL_FAILURE(openTrayMenu());
    // Up from the top wraps to the last row: Quit Tacklet.
    keys({"Up", "Return"});
    EXPECT_EQ(app.waitForExit(10000), 0);
}

TEST_F(TrayEndToEnd, CaptureRowStartsTheSelectionOverlay)
{
    TackletProcess app(session);
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForLog(QStringLiteral("app opened")));
    ASSERT_NO_FATAL_FAILURE(openTrayMenu());
    // The first row that can be chosen is Capture.
    keys({"Down", "Return"});
    const bool overlay = XSession::waitFor(
        [&] {
            for (const WindowInfo &window : programWindows(true)) {
                if (window.frame == QRect(0, 0, 1280, 800))
                    return true;
            }
            return false;
        },
        5000, 50);
    EXPECT_TRUE(overlay) << "no window covers the screen";
    keys({"Escape"});
    EXPECT_TRUE(app.isRunning());
}

TEST_F(TrayEndToEnd, RecentRowPinsAStoredCaptureAgain)
{
    TackletProcess app(session);
    // A stored capture of 160 x 90 points whose top-left corner was at (300,
    // 200) on the screen (desktop y counts up from the bottom: 800 - 290).
    QImage image(160, 90, QImage::Format_ARGB32);
    image.fill(QColor(20, 140, 220));
    CaptureItem item;
    item.id = QUuid::createUuid();
    item.date = QDateTime::currentDateTimeUtc().addSecs(-86400 - 60);
    item.originX = 300;
    item.originY = 800 - 200 - 90;
    item.width = 160;
    item.height = 90;
    const QString folder = app.applicationSupportFolder() + QStringLiteral("/Captures");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(CaptureStore::saveCaptureIn(folder, image, item).succeeded());

    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForLog(QStringLiteral("app opened")));
    QTest::qWait(1000); // the library reads its folder in the background at start-up
    ASSERT_NO_FATAL_FAILURE(openTrayMenu());
    // Capture, Recent, into the submenu (its first row is the hint, not
    // choosable), then the newest capture.
    keys({"Down", "Down", "Right", "Return"});

    // On the clipboard as PNG, and pinned exactly where it was taken.
    EXPECT_TRUE(XSession::waitFor([&] { return !session.clipboard().isEmpty(); }, 5000, 50));
    const QImage copied = QImage::fromData(session.clipboard());
    EXPECT_EQ(copied.size(), image.size());
    EXPECT_EQ(copied.pixelColor(80, 45), QColor(20, 140, 220));
    const bool pinned = XSession::waitFor(
        [&] {
            const QImage screen = session.screenshot();
            return screen.pixelColor(300 + 40, 200 + 60) == QColor(20, 140, 220) &&
                   screen.pixelColor(300 + 150, 200 + 80) == QColor(20, 140, 220);
        },
        5000, 100);
    EXPECT_TRUE(pinned) << "the capture is not on the screen where it was taken";
    EXPECT_TRUE(app.isRunning());
}

} // namespace
