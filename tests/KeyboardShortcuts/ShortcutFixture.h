/*
 * Gives each test its own in-memory defaults store, fake hot-key service and fake keyboard layout,
 * installed as the process-wide instances in SetUp. TearDown runs pending events, resets the
 * shortcut state and then removes them. Tests drive the fake service through press and release,
 * which deliver Shift+Ctrl+2 by default. captureScreenName builds the standard name whose default
 * is Shift+Command+2.
 */
#pragma once

#include "KeyboardShortcuts/KeyboardShortcuts.h"
#include "KeyboardShortcuts/KeyboardShortcutsState.h"
#include "platform/FakeGlobalHotKeys.h"
#include "platform/InMemoryUserDefaults.h"
#include "platform/KeyboardLayout.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

// A fresh defaults store, hot-key service and US keyboard layout per test,
// and the shortcut subsystem's process-wide state forgotten after it.
class ShortcutFixture : public ::testing::Test
{
protected:
    // X key codes (evdev + 8) of a few keys.
    static constexpr quint32 x11KeyTwo = 11;
    static constexpr quint32 x11KeyA = 38;
    static constexpr quint32 x11KeyZ = 52;
    // X modifier bits: 1 is Shift and 4 is Control, the X form of Shift+Command.
    static constexpr quint32 shiftControlMask = 1 | 4;

    void SetUp() override
    {
        UserDefaults::setStandard(&defaults);
        GlobalHotKeys::setShared(&hotKeys);
        layout.texts = {
            {x11KeyTwo, QStringLiteral("2")}, {x11KeyA, QStringLiteral("a")}, {x11KeyZ, QStringLiteral("z")}};
        KeyboardLayout::setCurrent(&layout);
    }

    void TearDown() override
    {
        // Queued work runs while the fakes are still installed, and the state reset comes before
        // they are taken away.
        QCoreApplication::processEvents();
        KeyboardShortcuts::detail::resetForTesting();
        KeyboardLayout::setCurrent(nullptr);
        GlobalHotKeys::setShared(nullptr);
        UserDefaults::setStandard(nullptr);
    }

    static KeyboardShortcuts::Shortcut shiftCommand2()
    {
        using namespace KeyboardShortcuts;
        return Shortcut(Key::two, ModifierFlags(ModifierFlags::shift | ModifierFlags::command));
    }

    static KeyboardShortcuts::Name captureScreenName()
    {
        return KeyboardShortcuts::Name(QStringLiteral("captureScreen"), shiftCommand2());
    }

    bool press(quint32 keyCode = x11KeyTwo, quint32 modifiers = shiftControlMask)
    {
        // Tests read a false result as no registration matching the delivered combination.
        return hotKeys.deliver(GlobalHotKeys::EventKind::Pressed, {keyCode, modifiers});
    }
    bool release(quint32 keyCode = x11KeyTwo, quint32 modifiers = shiftControlMask)
    {
        return hotKeys.deliver(GlobalHotKeys::EventKind::Released, {keyCode, modifiers});
    }

    InMemoryUserDefaults defaults;
    FakeGlobalHotKeys hotKeys;
    FakeKeyboardLayout layout;
};
