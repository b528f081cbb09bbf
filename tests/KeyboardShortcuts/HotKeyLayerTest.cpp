/*
 * Tests the layer that turns stored shortcuts into global hot keys, using the fixture's hot-key
 * service whose fields set what the server answers and record what was asked. The tests cover
 * refused grabs and their error lines on standard output, the identifiers handed out, and the
 * filtering of incoming events by signature. They also cover the suspension of grabs while an
 * application menu is open, switching all shortcuts off and on, and what counts as used by the
 * system.
 */
#include "ShortcutFixture.h"

#include "KeyboardShortcuts/CarbonKeyboardShortcuts.h"

#include <QKeyEvent>
#include <QMenu>

using namespace KeyboardShortcuts;

namespace {

class HotKeyLayer : public ShortcutFixture
{
protected:
    // The Qt key is always Key_At, so any match the tests see comes from the native key code and
    // modifier state.
    static void sendKey(QWidget *target, QEvent::Type type, quint32 keyCode, quint32 state)
    {
        QKeyEvent event(type, Qt::Key_At, Qt::NoModifier, keyCode, 0, state);
        QCoreApplication::sendEvent(target, &event);
    }
};

TEST_F(HotKeyLayer, ARefusedCombinationIsReportedAndStillUsesUpAnIdentifier)
{
    hotKeys.heldElsewhere = {{x11KeyTwo, shiftControlMask}};
    testing::internal::CaptureStdout();
    const Name name = captureScreenName();
    const std::string out = testing::internal::GetCapturedStdout();
    // The line shows the combination in ⇧⌘ notation followed by the refusal's code.
    EXPECT_EQ(out, "Error registering hotkey ⇧⌘2: 10\n");
    EXPECT_TRUE(CarbonKeyboardShortcuts::registeredIdentifiers().isEmpty());
    EXPECT_EQ(hotKeys.installCalls, 0) << "no handler before the first registration that works";
    // The model does not learn of the refusal: the value stays stored.
    EXPECT_EQ(getShortcut(name), shiftCommand2());

    setShortcut(Shortcut(Key::a, ModifierFlags(ModifierFlags::command)), name);
    EXPECT_EQ(CarbonKeyboardShortcuts::registeredIdentifiers(), QList<qint64>{2});
    EXPECT_EQ(hotKeys.installCalls, 1);
    // Installing the handler also turns event delivery on.
    EXPECT_TRUE(hotKeys.eventsEnabled);
}

TEST_F(HotKeyLayer, FunctionCannotBeRegisteredOnX11)
{
    testing::internal::CaptureStdout();
    CarbonKeyboardShortcuts::registerShortcut(
        Shortcut(Key::f5, ModifierFlags(ModifierFlags::function)), [](const Shortcut &) {}, [](const Shortcut &) {});
    // The Fn combination is turned down before any request reaches the service, so registerCalls
    // stays 0.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error registering hotkey 🌐︎F5: 2\n");
    EXPECT_EQ(hotKeys.registerCalls, 0);
}

TEST_F(HotKeyLayer, EventsOfOtherSignaturesOrRemovedIdentifiersArePassedOn)
{
    const Name name = captureScreenName();
    int releases = 0;
    onKeyUp(name, [&] { ++releases; });
    ASSERT_TRUE(hotKeys.handler);
    const GlobalHotKeys::Identifier ours{CarbonKeyboardShortcuts::hotKeySignature, 1};
    // A foreign signature and an identifier that was never handed out both return false so the
    // event is passed on; only the layer's own signature with a live identifier is handled.
    EXPECT_FALSE(hotKeys.handler(GlobalHotKeys::EventKind::Released, {0x41424344, 1}));
    EXPECT_FALSE(hotKeys.handler(GlobalHotKeys::EventKind::Released, {ours.signature, 7}));
    EXPECT_TRUE(hotKeys.handler(GlobalHotKeys::EventKind::Released, ours));
    EXPECT_EQ(releases, 1);
}

TEST_F(HotKeyLayer, AnOpenMenuSuspendsHotKeysAndMatchesTheApplicationsOwnKeys)
{
    const Name name = captureScreenName();
    int presses = 0;
    int releases = 0;
    onKeyDown(name, [&] { ++presses; });
    onKeyUp(name, [&] { ++releases; });
    const QList<qint64> identifiers = CarbonKeyboardShortcuts::registeredIdentifiers();

    QMenu menu;
    menu.addAction(QStringLiteral("Capture"));
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(isMenuOpen());
    // Opening the menu releases every grab and stops hot-key events, so keys typed in the menu
    // reach the application.
    EXPECT_EQ(hotKeys.grabs.size(), 0);
    EXPECT_FALSE(hotKeys.eventsEnabled);

    // Shift+Ctrl+2 typed into the menu: dispatched, and kept from the menu;
    // the release matches by key even with the modifiers already up. An
    // auto-repeated press is not a second press.
    sendKey(&menu, QEvent::KeyPress, x11KeyTwo, shiftControlMask);
    // The second identical press is an auto-repeat and does not count again.
    sendKey(&menu, QEvent::KeyPress, x11KeyTwo, shiftControlMask);
    // The release carries no modifier state yet still matches, because it is matched by key code.
    sendKey(&menu, QEvent::KeyRelease, x11KeyTwo, 0);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(releases, 1);
    // Other keys reach the menu untouched.
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, x11KeyA, 0, 0);
    QCoreApplication::sendEvent(&menu, &other);
    EXPECT_EQ(presses, 1);

    menu.hide();
    EXPECT_FALSE(isMenuOpen());
    // Closing the menu grabs the combination again exactly once and turns events back on.
    EXPECT_EQ(hotKeys.grabCount({x11KeyTwo, shiftControlMask}), 1);
    EXPECT_TRUE(hotKeys.eventsEnabled);
    EXPECT_EQ(CarbonKeyboardShortcuts::registeredIdentifiers(), identifiers) << "the old identifier comes back";
    sendKey(&menu, QEvent::KeyPress, x11KeyTwo, shiftControlMask);
    // With the menu closed, only the grab dispatches, so a key sent to the widget does nothing.
    EXPECT_EQ(presses, 1) << "no menu, no matching of the application's keys";
}

TEST_F(HotKeyLayer, SwitchingShortcutsOffTakesEveryHotKeyAway)
{
    const Name name = captureScreenName();
    onKeyUp(name, [] {});
    setEnabled(false);
    EXPECT_FALSE(isEnabled());
    EXPECT_FALSE(isEnabled(name));
    // Switching off leaves no grabs and no event delivery.
    EXPECT_EQ(hotKeys.grabs.size(), 0);
    EXPECT_FALSE(hotKeys.eventsEnabled);

    // Refused on the way back: reported once, and dropped for good.
    hotKeys.heldElsewhere = {{x11KeyTwo, shiftControlMask}};
    testing::internal::CaptureStdout();
    setEnabled(true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error registering hotkey ⇧⌘2: 10\n");
    // The refused registration is dropped, so later switching back on has nothing to restore.
    EXPECT_TRUE(CarbonKeyboardShortcuts::registeredIdentifiers().isEmpty());

    hotKeys.heldElsewhere.clear();
    setEnabled(false);
    setEnabled(true);
    EXPECT_EQ(hotKeys.grabs.size(), 0) << "only a new registration brings it back";
    enable({name});
    EXPECT_EQ(hotKeys.grabs.size(), 0) << "the model still believes it registered";
    setShortcut(shiftCommand2(), name);
    EXPECT_EQ(hotKeys.grabs.size(), 1);
}

TEST_F(HotKeyLayer, SystemUseIsTheDesktopListOrAGrabHeldElsewhere)
{
    const Name name = captureScreenName();
    const Shortcut commandA(Key::a, ModifierFlags(ModifierFlags::command));
    const Shortcut commandZ(Key::z, ModifierFlags(ModifierFlags::command));
    // 4 is X's Control mask, which this library names command: A is on the desktop's list and Z is
    // held by another client, and both count as system use.
    hotKeys.system = {{x11KeyA, 4}};
    hotKeys.heldElsewhere = {{x11KeyZ, 4}};
    EXPECT_EQ(CarbonKeyboardShortcuts::systemShortcuts(), QList<Shortcut>{commandA});
    EXPECT_TRUE(CarbonKeyboardShortcuts::isUsedBySystem(commandA));
    EXPECT_TRUE(CarbonKeyboardShortcuts::isUsedBySystem(commandZ));
    // The capture shortcut's own grab is not reported as a conflict with itself.
    EXPECT_FALSE(CarbonKeyboardShortcuts::isUsedBySystem(*getShortcut(name))) << "our own is no conflict";
}

} // namespace
