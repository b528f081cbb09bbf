/*
 * Drives the settings window's capture-shortcut recorder on a real X server, sending keystrokes
 * and clicks through the shared test X session's xdotool. The fixture points the standard user
 * defaults at a JSON file in a temporary folder, so a simulated restart within one test can read
 * back what was stored. launch() builds the model and registers a key-up handler that only counts
 * captures, and openSettings() shows the view and waits for it to become active. The tests wait on
 * the capture counter, the recorder's state and the stored shortcut to tell what each keystroke
 * did.
 */
#include "KeyboardShortcuts/KeyboardShortcuts.h"
#include "KeyboardShortcuts/KeyboardShortcutsState.h"
#include "KeyboardShortcuts/Recorder.h"
#include "app/AppModel.h"
#include "menubar/StatusMenuController.h"
#include "platform/FakeScreenRecordingPermission.h"
#include "platform/JsonFileUserDefaults.h"
#include "support/XvfbSession.h"
#include "ui/SettingsView.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace KeyboardShortcuts;

namespace {

// Settings on a real X server: the recorder takes the combination from the
// keyboard through xdotool, and the X key grab moves with it.
class SettingsRecorderOnX11 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // ASSERT in SetUp stops the test before any defaults file is created in a folder that does
        // not exist.
        ASSERT_TRUE(folder.isValid());
        defaults = std::make_unique<JsonFileUserDefaults>(folder.filePath(QStringLiteral("defaults.json")));
        // Registered as the standard defaults so shortcut storage reads and writes the same file;
        // TearDown unregisters it.
        UserDefaults::setStandard(defaults.get());
    }

    void TearDown() override
    {
        // The view is built over *model, so it must go first; pending events then run before the
        // shortcut state is cleared for the next test.
        view.reset();
        model.reset();
        QCoreApplication::processEvents();
        detail::resetForTesting();
        UserDefaults::setStandard(nullptr);
    }

    // What the program does at launch: the capture shortcut's handler.
    void launch()
    {
        // The model keeps the defaults and permission objects, so both fixture fields must outlive
        // it, which TearDown's order ensures.
        model = std::make_unique<AppModel>(*defaults, permission);
        // The handler only counts; every later check of captures tells whether the grabbed
        // combination fired.
        onKeyUp(Name(QStringLiteral("captureScreen"), Name::captureScreen().defaultShortcut), model.get(),
                [this] { ++captures; });
    }

    void openSettings()
    {
        view = std::make_unique<SettingsView>(*model);
        view->resize(560, 820);
        view->show();
        view->activateWindow();
        // Keys and clicks from xdotool reach whichever window is active, so the test must not go
        // on until the view has the keyboard.
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get(), 10000));
    }

    // --clearmodifiers releases any held modifiers so only the given combination is sent; true
    // only when xdotool exits with 0.
    bool key(const QString &combination) const
    {
        return testXSession->xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), combination})
                   .exitCode == 0;
    }

    void clickOn(QWidget *widget) const
    {
        // xdotool works in screen coordinates, so the field's centre is mapped to global before
        // the pointer is moved there.
        const QPoint centre = widget->mapToGlobal(widget->rect().center());
        testXSession->xdotool({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
                               QStringLiteral("click"), QStringLiteral("1")});
    }

    // Lets the event loop run long enough for a key to arrive, if it does.
    static void settle() { QTest::qWait(400); }

    // The folder lives as long as the fixture, so defaults.json survives the model being torn down
    // and rebuilt inside a test.
    QTemporaryDir folder;
    std::unique_ptr<JsonFileUserDefaults> defaults;
    FakeScreenRecordingPermission permission;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<SettingsView> view;
    int captures = 0;
};

TEST_F(SettingsRecorderOnX11, RecordingAltShift9MovesTheCaptureShortcutForGood)
{
    launch();
    openSettings();
    // The option flag shows as Alt, so the field is expected to read "Alt+Shift+9" once this is
    // recorded.
    const Shortcut altShift9(Key::nine, ModifierFlags(ModifierFlags::option | ModifierFlags::shift));
    RecorderCocoa *field = view->findChild<Recorder *>(QStringLiteral("settings.captureShortcut"))->field();
    ASSERT_EQ(field->text(), QStringLiteral("Ctrl+Shift+2"));

    // Before any recording the default combination is grabbed and fires the handler once.
    ASSERT_TRUE(key(QStringLiteral("shift+ctrl+2")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return captures == 1; }, 5000));

    clickOn(field);
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->isRecording(); }, 5000));
    // While the field records, shortcut handling is paused.
    EXPECT_TRUE(isPaused());

    // While recording, the grab is let go: the current combination reaches
    // the field (and is taken again as it is) instead of starting a capture.
    QSignalSpy stored(&Notifications::instance(), &Notifications::shortcutByNameDidChange);
    ASSERT_TRUE(key(QStringLiteral("shift+ctrl+2")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return stored.size() == 1; }, 5000));
    // Recording the same combination ends recording, emits one change, and leaves captures at 1
    // because the grab was released.
    EXPECT_FALSE(field->isRecording());
    EXPECT_EQ(captures, 1);

    clickOn(field);
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->isRecording(); }, 5000));
    ASSERT_TRUE(key(QStringLiteral("alt+shift+9")));
    // Waits on the stored shortcut rather than the field text, since storage is what the grab and
    // a restart depend on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return getShortcut(Name::captureScreen()) == altShift9; }, 5000));
    EXPECT_FALSE(field->isRecording());
    EXPECT_FALSE(isPaused());
    EXPECT_EQ(field->text(), QStringLiteral("Alt+Shift+9"));

    // The new combination captures, the old one no longer does.
    ASSERT_TRUE(key(QStringLiteral("alt+shift+9")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return captures == 2; }, 5000));
    ASSERT_TRUE(key(QStringLiteral("shift+ctrl+2")));
    // A key that must not fire cannot be waited for, so the loop runs for a fixed time before
    // captures is checked.
    settle();
    EXPECT_EQ(captures, 2);

    // The tray's Capture row shows it.
    StatusMenuController tray(*model);
    tray.rebuildMenu();
    QAction *capture = nullptr;
    // The last action whose text begins with "Capture" is kept.
    for (QAction *action : tray.menu()->actions()) {
        if (action->text().startsWith(QStringLiteral("Capture")))
            capture = action;
    }
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(capture->shortcut(), QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_9));
    const std::optional<QString> shown = tray.currentState().captureShortcut;
    ASSERT_TRUE(shown.has_value());
    // Either the native or the descriptive form of the shortcut is accepted as the tray's text.
    EXPECT_TRUE(*shown == altShift9.nativeText() || *shown == altShift9.description()) << shown->toStdString();

    // A restart reads it back from the file and grabs it again.
    view.reset();
    model.reset();
    detail::resetForTesting();
    // A new defaults object over the same file, so only what was written to disk carries over.
    defaults = std::make_unique<JsonFileUserDefaults>(folder.filePath(QStringLiteral("defaults.json")));
    UserDefaults::setStandard(defaults.get());
    launch();
    ASSERT_TRUE(key(QStringLiteral("alt+shift+9")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return captures == 3; }, 5000));
    ASSERT_TRUE(key(QStringLiteral("shift+ctrl+2")));
    settle();
    EXPECT_EQ(captures, 3);
}

TEST_F(SettingsRecorderOnX11, ActivatingTheWindowDoesNotStartRecording)
{
    launch();
    openSettings();
    RecorderCocoa *field = view->findChild<Recorder *>(QStringLiteral("settings.captureShortcut"))->field();
    clickOn(field);
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->isRecording(); }, 5000));

    // Another window takes the keyboard: recording ends.
    QWidget other;
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !field->isRecording(); }, 5000));
    // Recording ended by losing focus also lifts the pause.
    EXPECT_FALSE(isPaused());

    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get(), 10000));
    // Gives a restart of recording time to happen before checking that none did.
    settle();
    EXPECT_FALSE(field->isRecording());
}

} // namespace
