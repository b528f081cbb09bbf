#include "support/TackletProcess.h"
#include "support/XSession.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// The capture shortcut on a real X server: grabbed by the running program,
// pressed with xdotool while another application has the keyboard.
class ShortcutEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(session.start(&error)) << error.toStdString();
        // Every hot-key event the program handles shows on its output.
        app.setEnvironmentValue(QStringLiteral("TACKLET_DEBUG_HOTKEYS"), QStringLiteral("1"));
        ASSERT_TRUE(app.markGuideSeen());
    }

    // Another application, with the keyboard focus.
    void focusAnotherApplication()
    {
        session.startClient(QStringLiteral("xlogo"), {QStringLiteral("-geometry"), QStringLiteral("200x200+50+50")});
        QString window;
        ASSERT_TRUE(XSession::waitFor(
            [&] {
                window = QString::fromLatin1(session
                                                 .xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                           QStringLiteral("--class"), QStringLiteral("xlogo")})
                                                 .out.trimmed());
                return !window.isEmpty();
            },
            10000));
        ASSERT_EQ(session.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}).exitCode, 0);
    }

    int overlays() const
    {
        const XSession::Result found = session.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                        QStringLiteral("--name"), QStringLiteral("^Capture overlay$")});
        return int(QString::fromLatin1(found.out).split(u'\n', Qt::SkipEmptyParts).size());
    }

    int releases() { return app.standardOutput().count(QStringLiteral("hotkey released ⇧⌘2\n")); }
    int presses() { return app.standardOutput().count(QStringLiteral("hotkey pressed ⇧⌘2\n")); }

    // With a tray host the launch opens no window of its own.
    XSession session{XSession::Options{XSession::Monitors::TwoSideBySide, XSession::WindowManager::None,
                                       XSession::TrayHost::Trayer}};
    TackletProcess app{session};
};

TEST_F(ShortcutEndToEnd, EachReleaseWhileAnotherApplicationHasFocusStartsOneCapture)
{
    focusAnotherApplication();
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForLog(QStringLiteral("app opened")));

    // The first launch stored the default shortcut.
    QFile defaults(app.configFolder() + QStringLiteral("/defaults.json"));
    ASSERT_TRUE(defaults.open(QIODevice::ReadOnly));
    EXPECT_EQ(
        QJsonDocument::fromJson(defaults.readAll()).object().value(QStringLiteral("KeyboardShortcuts_captureScreen")),
        QJsonValue(QStringLiteral(R"({"carbonKeyCode":19,"carbonModifiers":768})")));

    ASSERT_EQ(
        session.xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("shift+ctrl+2")})
            .exitCode,
        0);
    EXPECT_TRUE(XSession::waitFor([&] { return releases() == 1; }, 5000)) << app.standardOutput().toStdString();
    // The release put the capture overlay up, which holds the keyboard until
    // Escape takes it down again.
    EXPECT_TRUE(XSession::waitFor([&] { return overlays() == 2; }, 5000));
    session.xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(XSession::waitFor([&] { return overlays() == 0; }, 5000));

    // Pressed and released in steps, the modifiers let go last.
    session.xdotool({QStringLiteral("keydown"), QStringLiteral("shift+ctrl+2")});
    session.xdotool({QStringLiteral("keyup"), QStringLiteral("2")});
    session.xdotool({QStringLiteral("keyup"), QStringLiteral("shift+ctrl")});
    EXPECT_TRUE(XSession::waitFor([&] { return releases() == 2; }, 5000)) << app.standardOutput().toStdString();
    EXPECT_TRUE(XSession::waitFor([&] { return overlays() == 2; }, 5000));
    session.xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(XSession::waitFor([&] { return overlays() == 0; }, 5000));

    // Nothing more comes: one capture per release.
    XSession::waitFor([] { return false; }, 300);
    EXPECT_EQ(overlays(), 0);
    EXPECT_EQ(releases(), 2);
    EXPECT_EQ(presses(), 2);
    EXPECT_TRUE(app.isRunning());
}

TEST_F(ShortcutEndToEnd, ACombinationAnotherClientHoldsIsReportedAndTheProgramRunsOn)
{
    // Shift+Ctrl (mask 5) with the "2" key (X key code 11), taken first.
    QProcess holder;
    holder.setProcessEnvironment(session.environment());
    holder.start(QStringLiteral(GRAB_KEY_HELPER), {QStringLiteral("11"), QStringLiteral("5")});
    ASSERT_TRUE(holder.waitForReadyRead(5000));
    ASSERT_EQ(holder.readAllStandardOutput(), QByteArray("grabbed\n"));

    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForLog(QStringLiteral("app opened")));
    EXPECT_TRUE(XSession::waitFor(
        [&] { return app.standardOutput().contains(QStringLiteral("Error registering hotkey ⇧⌘2: 10\n")); }, 5000))
        << app.standardOutput().toStdString();

    session.xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("shift+ctrl+2")});
    XSession::waitFor([] { return false; }, 300);
    EXPECT_EQ(releases(), 0);
    EXPECT_EQ(overlays(), 0);
    EXPECT_TRUE(app.isRunning());

    holder.kill();
    holder.waitForFinished(5000);
}

} // namespace
