/*
 * Runs the shortcut code against a real X server reached through testXSession, typing keys with
 * xdotool and switching layouts with setxkbmap; only the defaults store is replaced by an
 * in-memory one. The tests check that a grabbed combination fires once per keystroke despite key
 * repeat and Num Lock, and that it still fires while a QMenu holds the keyboard. They also check
 * that a combination held by another client is reported, and that descriptions follow the active
 * layout. Key events arrive asynchronously, so checks wait with XSession::waitFor up to a timeout.
 */
#include "KeyboardShortcuts/CarbonKeyboardShortcuts.h"
#include "KeyboardShortcuts/HeldShortcuts.h"
#include "KeyboardShortcuts/KeyboardShortcuts.h"
#include "KeyboardShortcuts/KeyboardShortcutsState.h"
#include "KeyboardShortcuts/ShortcutDisplay.h"
#include "platform/InMemoryUserDefaults.h"
#include "support/XvfbSession.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QProcess>
#include <gtest/gtest.h>

using namespace KeyboardShortcuts;

namespace {

// The real X server: its key grabs, driven by xdotool, and its layouts.
class ShortcutsOnX11 : public ::testing::Test
{
protected:
    void SetUp() override { UserDefaults::setStandard(&defaults); }

    // Queued removals finish before the shortcut state is reset.
    void TearDown() override
    {
        QCoreApplication::processEvents();
        detail::resetForTesting();
        UserDefaults::setStandard(nullptr);
    }

    static Shortcut shiftCommand2()
    {
        return Shortcut(Key::two, ModifierFlags(ModifierFlags::shift | ModifierFlags::command));
    }

    InMemoryUserDefaults defaults;
};

TEST_F(ShortcutsOnX11, OnePressAndOneReleasePerKeystroke)
{
    const Name name(QStringLiteral("grabbed"), shiftCommand2());
    int presses = 0;
    int releases = 0;
    onKeyDown(name, [&] { ++presses; });
    onKeyUp(name, [&] { ++releases; });

    // --clearmodifiers keeps modifiers already held from mixing into the typed combination.
    ASSERT_EQ(testXSession
                  ->xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("shift+ctrl+2")})
                  .exitCode,
              0);
    EXPECT_TRUE(XSession::waitFor([&] { return releases == 1; }, 5000));
    EXPECT_EQ(presses, 1);

    // Held down with the key repeating, then released: still one of each.
    testXSession->xdotool({QStringLiteral("keydown"), QStringLiteral("shift+ctrl+2")});
    testXSession->xdotool({QStringLiteral("keydown"), QStringLiteral("2")});
    testXSession->xdotool({QStringLiteral("keyup"), QStringLiteral("2")});
    testXSession->xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl+shift")});
    EXPECT_TRUE(XSession::waitFor([&] { return releases == 2; }, 5000));
    EXPECT_EQ(presses, 2);

    // Num Lock on changes nothing; other combinations are not taken.
    testXSession->xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")});
    testXSession->xdotool({QStringLiteral("key"), QStringLiteral("shift+ctrl+2")});
    testXSession->xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")});
    // Ctrl+2 lacks Shift, so it is not grabbed and must not add a release.
    testXSession->xdotool({QStringLiteral("key"), QStringLiteral("ctrl+2")});
    EXPECT_TRUE(XSession::waitFor([&] { return releases == 3; }, 5000));
    // The short wait gives any extra release time to arrive before the count is checked.
    XSession::waitFor([] { return false; }, 200);
    EXPECT_EQ(releases, 3);
}

TEST_F(ShortcutsOnX11, WhileAMenuIsOpenTheShortcutStillWorksAndTheMenuDoesNotSeeIt)
{
    const Name name(QStringLiteral("throughMenu"), shiftCommand2());
    int releases = 0;
    onKeyUp(name, [&] { ++releases; });

    QMenu menu;
    QAction *capture = menu.addAction(QStringLiteral("Capture"));
    setShortcut(capture, std::optional<Name>(name));
    int triggered = 0;
    QObject::connect(capture, &QAction::triggered, [&] { ++triggered; });
    menu.popup(QPoint(100, 100));
    // isMenuOpen has to report the open menu before any key is sent.
    ASSERT_TRUE(XSession::waitFor([&] { return menu.isVisible() && isMenuOpen(); }, 5000));
    XSession::waitFor([] { return false; }, 200); // the menu takes the keyboard

    // The handler must fire while the action bound to the same name stays untriggered and the menu
    // stays open.
    testXSession->xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("shift+ctrl+2")});
    EXPECT_TRUE(XSession::waitFor([&] { return releases == 1; }, 5000));
    EXPECT_EQ(triggered, 0) << "the menu's own shortcut handling did not get the key";
    EXPECT_TRUE(menu.isVisible());

    // Hiding the menu clears isMenuOpen at once, and the grab must work again afterwards.
    menu.hide();
    EXPECT_FALSE(isMenuOpen());
    testXSession->xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("shift+ctrl+2")});
    EXPECT_TRUE(XSession::waitFor([&] { return releases == 2; }, 5000)) << "grabbed again after the menu";
}

TEST_F(ShortcutsOnX11, ACombinationHeldByAnotherClientIsReportedWithoutHarm)
{
    // A helper process grabs Shift+Ctrl+3 on the server and prints grabbed once it holds it.
    QProcess holder;
    holder.setProcessEnvironment(testXSession->environment());
    // Shift+Ctrl (mask 5) with the "3" key (X key code 12).
    holder.start(QStringLiteral(GRAB_KEY_HELPER), {QStringLiteral("12"), QStringLiteral("5")});
    ASSERT_TRUE(holder.waitForReadyRead(5000));
    ASSERT_EQ(holder.readAllStandardOutput(), QByteArray("grabbed\n"));

    const Shortcut shiftCommand3(Key::three, ModifierFlags(ModifierFlags::shift | ModifierFlags::command));
    // The combination the helper holds counts as used by the system, and the free one does not.
    EXPECT_TRUE(CarbonKeyboardShortcuts::isUsedBySystem(shiftCommand3));
    EXPECT_FALSE(CarbonKeyboardShortcuts::isUsedBySystem(shiftCommand2()));

    // Registration of the held combination fails and prints the description with a code to stdout,
    // but the name still keeps its shortcut.
    testing::internal::CaptureStdout();
    const Name name(QStringLiteral("contested"), shiftCommand3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error registering hotkey ⇧⌘3: 10\n");
    EXPECT_EQ(getShortcut(name), shiftCommand3);
    // Kept for the tray and Settings to say why the shortcut does nothing.
    EXPECT_TRUE(HeldShortcuts::shared().contains(shiftCommand3));

    // Another shortcut for the name: the old one is no longer anyone's concern.
    setShortcut(shiftCommand2(), name);
    EXPECT_TRUE(HeldShortcuts::shared().all().isEmpty());

    // Killing the helper ends its client, which releases its grab on the server.
    holder.kill();
    holder.waitForFinished(5000);
}

TEST_F(ShortcutsOnX11, KeysShowWhatTheCurrentLayoutPutsOnThem)
{
    // Each switch runs setxkbmap on the test server, and later lookups follow the new layout.
    const auto setLayout = [](const QString &layout) {
        return testXSession->run(QStringLiteral("setxkbmap"), {layout}).exitCode == 0;
    };
    ASSERT_TRUE(setLayout(QStringLiteral("us")));
    EXPECT_EQ(keyToCharacter(Key::y.rawValue), QStringLiteral("y"));
    EXPECT_EQ(Shortcut(Key::two, ModifierFlags(ModifierFlags::shift | ModifierFlags::command)).description(),
              QStringLiteral("⇧⌘2"));

    ASSERT_TRUE(setLayout(QStringLiteral("de")));
    // Keys are named by position but shown by what the layout prints, so on de Key::y gives z and
    // Key::z shows as Y.
    EXPECT_EQ(keyToCharacter(Key::y.rawValue), QStringLiteral("z"));
    EXPECT_EQ(keyToCharacter(Key::semicolon.rawValue), QStringLiteral("ö"));
    // Descriptions upper-case the layout's text, while the menu key keeps it as printed.
    EXPECT_EQ(Shortcut(Key::z, ModifierFlags(ModifierFlags::command)).description(), QStringLiteral("⌘Y"));
    EXPECT_EQ(Shortcut(Key::semicolon, ModifierFlags(ModifierFlags::command)).description(), QStringLiteral("⌘Ö"));
    EXPECT_EQ(Shortcut(Key::semicolon, {}).menuItemKeyEquivalent(), QStringLiteral("ö"));
    // The key left of 1 is a dead circumflex there.
    EXPECT_FALSE(keyToCharacter(Key::backtick.rawValue));
    EXPECT_EQ(Shortcut(Key::backtick, ModifierFlags(ModifierFlags::command)).description(), QStringLiteral("⌘\uFFFD"));

    ASSERT_TRUE(setLayout(QStringLiteral("fr")));
    EXPECT_EQ(Shortcut(Key::two, ModifierFlags(ModifierFlags::shift | ModifierFlags::command)).description(),
              QStringLiteral("⇧⌘É"));
    // On fr the a position gives q and the 2 key shows as É.
    EXPECT_EQ(keyToCharacter(Key::a.rawValue), QStringLiteral("q"));

    // The layout goes back to us so later tests find the layout they expect.
    ASSERT_TRUE(setLayout(QStringLiteral("us")));
    EXPECT_EQ(keyToCharacter(Key::a.rawValue), QStringLiteral("a"));
}

} // namespace
