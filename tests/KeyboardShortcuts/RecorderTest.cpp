/*
 * Drives a real Recorder widget in a shown main window with simulated clicks and key presses. Each
 * test checks the shortcut store, the JSON kept in defaults, the grabs on the hot-key service, the
 * change callback and the alerts. SetUp gives the layout texts for keys 9 and T, creates the
 * capture-screen name with its default Ctrl+Shift+2, and appends every value passed to the change
 * callback to changes. Alerts are modal and run their own event loop, so answerNextAlert answers
 * them from a polling timer.
 */
#include "KeyboardShortcuts/Recorder.h"
#include "ShortcutFixture.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace KeyboardShortcuts;

namespace {

// X key codes of the keys these tests press.
constexpr quint32 x11Key9 = 18;
constexpr quint32 x11KeyEscape = 9;
constexpr quint32 x11KeyBackspace = 22;
constexpr quint32 x11KeyT = 28;

// A recorder for captureScreen in a window of its own, on Qt's offscreen
// platform, with the fake hot-key service of the fixture.
class RecorderField : public ShortcutFixture
{
protected:
    void SetUp() override
    {
        ShortcutFixture::SetUp();
        // Gives X key codes 18 and 28 the texts these tests need for 9 and T.
        layout.texts.insert(x11Key9, QStringLiteral("9"));
        layout.texts.insert(x11KeyT, QStringLiteral("t"));
        // The name exists before the recorder, so the field opens on the stored default
        // Ctrl+Shift+2.
        name = captureScreenName();
        window = std::make_unique<QMainWindow>();
        recorder = new Recorder(QStringLiteral("Capture shortcut"), name,
                                [this](const std::optional<Shortcut> &s) { changes.append(s); });
        window->setCentralWidget(recorder);
        window->show();
        window->activateWindow();
        // Waiting for activation lets focusWidget find the field for the key presses below.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    void TearDown() override
    {
        // The window, and the recorder it owns, is destroyed before the fixture's own teardown.
        window.reset();
        ShortcutFixture::TearDown();
    }

    RecorderCocoa *field() const { return recorder->field(); }

    void startRecording()
    {
        // A click on the field starts recording.
        QTest::mouseClick(field(), Qt::LeftButton);
        ASSERT_TRUE(field()->isRecording());
    }

    // A key press as the X server delivers it to the focused window.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers, quint32 x11KeyCode)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, x11KeyCode, 0, 0);
        // Falls back to the window when nothing has focus, so the event is still delivered.
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), &event);
    }

    // Answers the next alert with the button of the given title and returns
    // the alert's text.
    QString answerNextAlert(const QString &buttonTitle)
    {
        QString text;
        bool answered = false;
        QTimer poll;
        // Each tick looks for a modal message box; answered stops a second click once the button
        // has been pressed.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || answered)
                return;
            // Text and informative text are joined with '|', so "…menu item.|" means the
            // informative text is empty.
            text = box->text() + u'|' + box->informativeText();
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == buttonTitle) {
                    answered = true;
                    button->click();
                }
            }
        });
        poll.start(10);
        EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 5000));
        // Lets the recorder act on the answer after the dialog's own loop has returned.
        QCoreApplication::processEvents();
        return text;
    }

    Name name;
    std::unique_ptr<QMainWindow> window;
    Recorder *recorder = nullptr;
    QList<std::optional<Shortcut>> changes;
};

// Masks as X defines them, Shift 1 and Control 4: key code 11 with both is the grab for the
// default Ctrl+Shift+2.
const GlobalHotKeys::Combination x11ShiftControl2{11, 1 | 4};
// 8 is X's Mod1 mask, paired here with Shift for Alt+Shift+9.
const GlobalHotKeys::Combination x11AltShift9{x11Key9, 8 | 1};

TEST_F(RecorderField, RecordingPausesShortcutsReleasesTheGrabsAndAnnouncesItself)
{
    EXPECT_EQ(field()->text(), QStringLiteral("Ctrl+Shift+2"));
    EXPECT_EQ(field()->accessibleName(), QStringLiteral("Capture shortcut"));
    EXPECT_TRUE(field()->clearAction()->isVisible());
    // Before recording, the default is grabbed once and the clear action is shown.
    EXPECT_EQ(hotKeys.grabCount(x11ShiftControl2), 1);
    QSignalSpy active(&Notifications::instance(), &Notifications::recorderActiveStatusDidChange);

    startRecording();
    EXPECT_TRUE(isPaused());
    EXPECT_EQ(field()->placeholderText(), QStringLiteral("Press Shortcut"));
    // The current combination must reach the field, not the grab.
    EXPECT_EQ(hotKeys.grabCount(x11ShiftControl2), 0);

    // Escape ends recording without a change: the grab comes back, the stored value stays and the
    // callback is not called.
    press(Qt::Key_Escape, Qt::NoModifier, x11KeyEscape);
    EXPECT_FALSE(field()->isRecording());
    EXPECT_FALSE(isPaused());
    EXPECT_EQ(field()->placeholderText(), QStringLiteral("Record Shortcut"));
    EXPECT_EQ(hotKeys.grabCount(x11ShiftControl2), 1);
    EXPECT_EQ(getShortcut(name), shiftCommand2());
    EXPECT_TRUE(changes.isEmpty());
    // Recording announced itself twice, first true on start and then false on end.
    ASSERT_EQ(active.size(), 2);
    EXPECT_TRUE(active.at(0).first().toBool());
    EXPECT_FALSE(active.at(1).first().toBool());
}

TEST_F(RecorderField, AnAcceptedCombinationIsStoredGrabbedAndShown)
{
    startRecording();
    press(Qt::Key_A, Qt::NoModifier, x11KeyA); // rejected: recording goes on
    EXPECT_TRUE(field()->isRecording());
    press(Qt::Key_ParenLeft, Qt::AltModifier | Qt::ShiftModifier, x11Key9);

    const Shortcut altShift9(Key::nine, ModifierFlags(ModifierFlags::option | ModifierFlags::shift));
    EXPECT_FALSE(field()->isRecording());
    EXPECT_EQ(getShortcut(name), altShift9);
    // The store keeps the combination as Carbon key code and modifiers, not as X codes.
    EXPECT_EQ(defaults.value(name.defaultsKey()).toString(),
              QStringLiteral(R"({"carbonKeyCode":25,"carbonModifiers":2560})"));
    EXPECT_EQ(field()->text(), QStringLiteral("Alt+Shift+9"));
    EXPECT_EQ(changes, (QList<std::optional<Shortcut>>{altShift9}));
    EXPECT_EQ(hotKeys.grabCount(x11AltShift9), 1);
    // The new combination replaces the old grab rather than adding to it.
    EXPECT_EQ(hotKeys.grabCount(x11ShiftControl2), 0);
}

TEST_F(RecorderField, BackspaceClearsAndKeepsRecordingThenDoesNothingOnAnEmptyField)
{
    startRecording();
    // Backspace clears but recording goes on, and the clear action hides with the empty text.
    press(Qt::Key_Backspace, Qt::NoModifier, x11KeyBackspace);
    EXPECT_TRUE(field()->isRecording());
    EXPECT_EQ(field()->text(), QString());
    EXPECT_FALSE(field()->clearAction()->isVisible());
    // The default is not applied again: false is stored.
    EXPECT_EQ(defaults.value(name.defaultsKey()), QJsonValue(false));
    EXPECT_EQ(changes, (QList<std::optional<Shortcut>>{std::nullopt}));
    EXPECT_EQ(hotKeys.grabs.size(), 0);

    // A second Backspace on an empty field adds no change.
    press(Qt::Key_Backspace, Qt::NoModifier, x11KeyBackspace);
    EXPECT_TRUE(field()->isRecording());
    EXPECT_EQ(changes.size(), 1);
}

TEST_F(RecorderField, AMenuItemsCombinationIsRefusedByNameAndRecordingResumes)
{
    auto *go = window->menuBar()->addMenu(QStringLiteral("Go"));
    go->addAction(QStringLiteral("Captures"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_1));
    // The ampersand marks a mnemonic, and the alert names the item "Settings" without it.
    go->addAction(QStringLiteral("&Settings"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_2));
    int triggered = 0;
    QObject::connect(go->actions().at(1), &QAction::triggered, [&] { ++triggered; });

    startRecording();
    press(Qt::Key_2, Qt::ControlModifier, x11KeyTwo);
    const QString alert = answerNextAlert(QStringLiteral("OK"));
    EXPECT_EQ(alert, QStringLiteral("This keyboard shortcut cannot be used as it's already used by the “Settings” "
                                    "menu item.|"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return field()->isRecording(); }, 2000));
    EXPECT_EQ(getShortcut(name), shiftCommand2());
    // The press was kept from the menu action, which never fired.
    EXPECT_EQ(triggered, 0);
    EXPECT_TRUE(changes.isEmpty());
}

TEST_F(RecorderField, AnotherNamesCombinationIsRefusedAsItsMenuItem)
{
    const Name other(QStringLiteral("recorderTestOther"));
    setShortcut(Shortcut(Key::nine, ModifierFlags(ModifierFlags::option | ModifierFlags::shift)), other);
    // The field now refuses the other name's combination as if the item "Hide All Pins" used it.
    field()->refuseShortcutOf(other, QStringLiteral("Hide All Pins"));

    startRecording();
    press(Qt::Key_9, Qt::AltModifier | Qt::ShiftModifier, x11Key9);
    EXPECT_EQ(answerNextAlert(QStringLiteral("OK")),
              QStringLiteral("This keyboard shortcut cannot be used as it's already used by the “Hide All Pins” "
                             "menu item.|"));
    EXPECT_EQ(getShortcut(name), shiftCommand2());
    EXPECT_TRUE(changes.isEmpty());

    // Once the other name lets it go, the combination is free.
    setShortcut(std::optional<Shortcut>(), other);
    // OK on the alert resumes recording, which is awaited before the next press.
    ASSERT_TRUE(QTest::qWaitFor([&] { return field()->isRecording(); }, 2000));
    press(Qt::Key_9, Qt::AltModifier | Qt::ShiftModifier, x11Key9);
    EXPECT_EQ(getShortcut(name), Shortcut(Key::nine, ModifierFlags(ModifierFlags::option | ModifierFlags::shift)));
}

TEST_F(RecorderField, TheWindowMayCloseWhileAnAlertWaits)
{
    window->menuBar()
        ->addMenu(QStringLiteral("Go"))
        ->addAction(QStringLiteral("Settings"))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_2));
    startRecording();
    // The alert runs its own loop: close the window from inside it.
    QTimer poll;
    // Resets the window as soon as the alert is up, from inside the alert's own loop.
    QObject::connect(&poll, &QTimer::timeout, [this] {
        if (window && QApplication::activeModalWidget())
            window.reset();
    });
    poll.start(10);
    press(Qt::Key_2, Qt::ControlModifier, x11KeyTwo);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window; }, 5000));
    QCoreApplication::processEvents();
    // No alert remains, shortcuts are no longer paused and the stored value is unchanged.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(isPaused());
    EXPECT_EQ(getShortcut(name), shiftCommand2());
}

TEST_F(RecorderField, ACombinationTheSystemUsesIsTakenOnlyWhenForced)
{
    // Ctrl+Alt+T, held by another client.
    const GlobalHotKeys::Combination x11ControlAltT{x11KeyT, 4 | 8};
    // The combination is held by another client, so it counts as used by the system.
    hotKeys.heldElsewhere.append(x11ControlAltT);
    const Shortcut controlAltT(Key::t, ModifierFlags(ModifierFlags::command | ModifierFlags::option));

    startRecording();
    press(Qt::Key_T, Qt::ControlModifier | Qt::AltModifier, x11KeyT);
    EXPECT_EQ(answerNextAlert(QStringLiteral("OK")),
              QStringLiteral("This keyboard shortcut cannot be used as it's already used by the system or another "
                             "application.|Most system-wide keyboard shortcuts can be changed in your desktop's "
                             "keyboard settings."));
    EXPECT_TRUE(QTest::qWaitFor([&] { return field()->isRecording(); }, 2000));
    EXPECT_EQ(getShortcut(name), shiftCommand2());

    // The same press again, answered with Use Anyway this time, stores the combination.
    press(Qt::Key_T, Qt::ControlModifier | Qt::AltModifier, x11KeyT);
    answerNextAlert(QStringLiteral("Use Anyway"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return getShortcut(name) == controlAltT; }, 2000));
    EXPECT_FALSE(field()->isRecording());
    EXPECT_FALSE(isPaused());
    EXPECT_EQ(changes, (QList<std::optional<Shortcut>>{controlAltT}));
}

TEST_F(RecorderField, EveryRecorderOfTheNameFollowsAChange)
{
    // A second field for the same name, not placed in any window.
    RecorderCocoa other(name);
    setShortcut(Shortcut(Key::f5), name);
    EXPECT_EQ(other.text(), QStringLiteral("F5"));
    EXPECT_EQ(field()->text(), QStringLiteral("F5"));
    // Clearing empties every field of the name and hides its clear action.
    setShortcut(std::nullopt, name);
    EXPECT_EQ(other.text(), QString());
    EXPECT_FALSE(other.clearAction()->isVisible());
}

} // namespace
