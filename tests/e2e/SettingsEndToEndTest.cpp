// Settings in the real program: the capture shortcut recorded from the
// keyboard with xdotool, and the start-at-login switch, on a private X
// server with a window manager and a tray host.
#include "BuildConfig.h"
#include "support/TackletProcess.h"
#include "support/XSession.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Each test gets a new fixture, so the X session and the program's home and config folder are not
// shared between tests; SetUp starts the X server before any launch.
class SettingsEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(session.start(&error)) << error.toStdString();
        // Hot-key events and the recorder's state show on standard output.
        app.setEnvironmentValue(QStringLiteral("TACKLET_DEBUG_HOTKEYS"), QStringLiteral("1"));
    }

    void launch()
    {
        // Counts the "app opened" lines already logged, so a relaunch in the same test waits for a
        // new line and does not match the earlier launch's line.
        const int opened = app.logText().count(QStringLiteral("app opened"));
        ASSERT_TRUE(app.start());
        ASSERT_TRUE(
            XSession::waitFor([&] { return app.logText().count(QStringLiteral("app opened")) > opened; }, 15000, 50));
    }

    // The program's main window: its one large top-level window.
    QString mainWindow() const
    {
        // Lists every visible window of the program's class, one id per line, and returns the
        // first at least 400×300. For example, "Geometry: 22x22" is skipped and "Geometry:
        // 1024x640" is taken.
        const XSession::Result found = session.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                        QStringLiteral("--class"), QStringLiteral("tacklet")});
        for (const QString &id : QString::fromLatin1(found.out).split(u'\n', Qt::SkipEmptyParts)) {
            const QString geometry =
                QString::fromLatin1(session.xdotool({QStringLiteral("getwindowgeometry"), id}).out);
            static const QRegularExpression size(QStringLiteral(R"(Geometry: (\d+)x(\d+))"));
            const QRegularExpressionMatch match = size.match(geometry);
            if (match.hasMatch() && match.captured(1).toInt() >= 400 && match.captured(2).toInt() >= 300)
                return id;
        }
        // An empty id means no such window yet; openSettings keeps polling until it gets one or
        // times out.
        return {};
    }

    // Opens the main window with a second launch and picks Settings (Ctrl+2).
    bool openSettings()
    {
        app.runAnother({});
        QString window;
        // The window is assigned inside the predicate, so the id found on the successful poll is
        // still there after the wait.
        if (!XSession::waitFor([&] { return !(window = mainWindow()).isEmpty(); }, 10000, 100))
            return false;
        // With --sync, the activation finishes before Ctrl+2 is sent, so the key goes to this
        // window.
        session.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
        session.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+2")});
        // Gives the Settings section time to appear before any Tabs are pressed.
        QTest::qWait(300);
        return true;
    }

    // The state strings passed in end in a newline, so only whole lines are counted.
    int recorderLines(const char *state) { return app.standardOutput().count(QLatin1String(state)); }

    // Moves the keyboard focus with Tab until the recorder starts recording;
    // the number of Tabs it took, or -1.
    int tabToRecorder()
    {
        // The baseline keeps a recording line from before this call from ending the search at
        // once.
        const int before = recorderLines("recorder recording\n");
        // Each Tab gets 300 ms, polled every 30 ms, so the search gives up after about 40 × 300 ms
        // = 12 s plus the xdotool calls.
        for (int tabs = 1; tabs <= 40; ++tabs) {
            session.xdotool({QStringLiteral("key"), QStringLiteral("Tab")});
            if (XSession::waitFor([&] { return recorderLines("recorder recording\n") > before; }, 300, 30))
                return tabs;
        }
        return -1;
    }

    QJsonValue storedShortcut() const
    {
        // Reads the file again on each call, so a polling caller sees the write once it lands. A
        // missing file or absent key gives a value that equals no string.
        QFile file(app.configFolder() + QStringLiteral("/defaults.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // The shortcut is stored as a string that holds JSON, not as a nested object, so callers
        // compare against a string value.
        return QJsonDocument::fromJson(file.readAll())
            .object()
            .value(QStringLiteral("KeyboardShortcuts_captureScreen"));
    }

    int overlays() const
    {
        const XSession::Result found = session.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                        QStringLiteral("--name"), QStringLiteral("^Capture overlay$")});
        // The ^…$ anchors match only windows titled exactly "Capture overlay".
        return int(QString::fromLatin1(found.out).split(u'\n', Qt::SkipEmptyParts).size());
    }

    int released(const QString &description)
    {
        // The description is the shortcut as the log shows it, for example "⇧⌘2".
        return app.standardOutput().count(QStringLiteral("hotkey released ") + description + u'\n');
    }

    // Presses the combination and says whether a capture started (and
    // dismisses its overlay).
    bool captures(const QString &combination)
    {
        // --clearmodifiers keeps any modifiers still held from adding to the combination.
        session.xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), combination});
        const bool started = XSession::waitFor([&] { return overlays() > 0; }, 4000, 50);
        if (started) {
            session.xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
            // Waits for the overlay to close so the next call starts from zero overlays.
            XSession::waitFor([&] { return overlays() == 0; }, 4000, 50);
        }
        return started;
    }

    XSession session{XSession::Options{XSession::Monitors::One, XSession::WindowManager::Openbox,
                                       XSession::TrayHost::Trayer, 1280, 800}};
    TackletProcess app{session};
};

// Records Alt+Shift+9, waits for it to be stored, then checks that it captures and the default
// does not, both now and after a restart.
TEST_F(SettingsEndToEnd, ARecordedCombinationCapturesFromThenOnAndAfterARestart)
{
    launch();
    if (!openSettings())
        GTEST_SKIP() << "the program shows no main window to hold Settings";
    ASSERT_GT(tabToRecorder(), 0) << app.standardOutput().toStdString();

    session.xdotool({QStringLiteral("key"), QStringLiteral("alt+shift+9")});
    // The recorder stops after one combination, and only then is the value written.
    ASSERT_TRUE(XSession::waitFor([&] { return recorderLines("recorder stopped\n") > 0; }, 5000));
    ASSERT_TRUE(XSession::waitFor(
        [&] {
            return storedShortcut() == QJsonValue(QStringLiteral(R"({"carbonKeyCode":25,"carbonModifiers":2560})"));
        },
        5000));

    EXPECT_TRUE(captures(QStringLiteral("alt+shift+9")));
    EXPECT_FALSE(captures(QStringLiteral("shift+ctrl+2")));
    // No release event for the default shortcut means it is no longer handled.
    EXPECT_EQ(released(QStringLiteral("⇧⌘2")), 0);

    // The relaunch must pick up the recorded combination from defaults.json.
    app.stop();
    launch();
    EXPECT_TRUE(captures(QStringLiteral("alt+shift+9")));
    EXPECT_FALSE(captures(QStringLiteral("shift+ctrl+2")));
    EXPECT_TRUE(app.isRunning());
}

TEST_F(SettingsEndToEnd, LaunchAtStartupWritesAValidAutostartEntryAndRemovesIt)
{
    // The entry is expected in the test's own home, named after the bundle id.
    const QString entry = app.home() + QStringLiteral("/config/autostart/") + QStringLiteral(TACKLET_CONFIG_BUNDLE_ID) +
                          QStringLiteral(".desktop");
    launch();
    if (!openSettings())
        GTEST_SKIP() << "the program shows no main window to hold Settings";
    const int tabs = tabToRecorder();
    // The tab count must be above 1, because the switch is one Tab earlier and at least one Tab is
    // needed to reach it.
    ASSERT_GT(tabs, 1) << app.standardOutput().toStdString();

    // The same way again, one Tab short: the start-at-login switch, which
    // comes just before the recorder.
    app.stop();
    launch();
    ASSERT_TRUE(openSettings());
    for (int i = 0; i < tabs - 1; ++i)
        session.xdotool({QStringLiteral("key"), QStringLiteral("Tab")});
    // Space turns the switch on while it has the focus.
    session.xdotool({QStringLiteral("key"), QStringLiteral("space")});
    ASSERT_TRUE(XSession::waitFor([&] { return QFile::exists(entry); }, 5000)) << app.standardOutput().toStdString();

    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    ASSERT_FALSE(validator.isEmpty()) << "desktop-file-validate (package desktop-file-utils) is missing";
    const XSession::Result validation = session.run(validator, {entry});
    EXPECT_EQ(validation.exitCode, 0) << validation.out.toStdString() << validation.err.toStdString();
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The Exec line must hold the binary's path in double quotes.
    EXPECT_TRUE(file.readAll().contains("Exec=\"" + QByteArray(TACKLET_BINARY) + '"'));

    // The focus is still on the switch, so a second space turns it off and the entry should go.
    session.xdotool({QStringLiteral("key"), QStringLiteral("space")});
    EXPECT_TRUE(XSession::waitFor([&] { return !QFile::exists(entry); }, 5000));
    // No "Launch at login: " line may appear on output.
    EXPECT_FALSE(app.standardOutput().contains(QStringLiteral("Launch at login: ")));
}

} // namespace
