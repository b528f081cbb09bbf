/*
 * Turns the application's key presses into recorder events and decides, one event at a time, what
 * a recording field does with each. The field calls eventFromKeyPress, passes the result with its
 * Lookups to evaluate, and after a system-conflict alert passes that earlier decision and the
 * user's answer to afterSystemAlert. The functions keep no state of their own between calls.
 */
#include "RecorderRules.h"

#include "KeyboardShortcuts/X11KeyCodes.h"

#include <QKeyEvent>

namespace KeyboardShortcuts::RecorderRules {

bool isFunctionKey(Key key)
{
    static constexpr Key functionKeys[] = {Key::f1,  Key::f2,  Key::f3,  Key::f4,  Key::f5,  Key::f6,  Key::f7,
                                           Key::f8,  Key::f9,  Key::f10, Key::f11, Key::f12, Key::f13, Key::f14,
                                           Key::f15, Key::f16, Key::f17, Key::f18, Key::f19, Key::f20};
    // A linear scan over the twenty F keys; any other key, keypad keys included, gives false.
    for (const Key functionKey : functionKeys) {
        if (functionKey == key)
            return true;
    }
    return false;
}

Event eventFromKeyPress(const QKeyEvent &event)
{
    // Lone modifier and lock keys come out as Other, which evaluate swallows, so pressing Ctrl
    // before the letter neither rejects the press nor ends recording.
    switch (event.key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch:
        return {Event::Kind::Other, std::nullopt, {}, false};
    default:
        break;
    }
    // The key comes from the native scan code rather than Qt's key value; a scan code with no
    // stored code gives an empty key, which evaluate always rejects, with or without modifiers.
    return Event::keyDown(X11KeyCodes::keyForX11KeyCode(event.nativeScanCode()),
                          ModifierFlags::fromQt(event.modifiers()));
}

Decision evaluate(const Event &event, const Lookups &lookups)
{
    const bool mouseUp = event.kind == Event::Kind::LeftMouseUp || event.kind == Event::Kind::RightMouseUp;
    // A click released away from the field ends recording and lets the click through; one near the
    // field falls to the next check and is swallowed like every other non-key event.
    if (mouseUp && !event.nearField)
        return {Outcome::EndAndPassOn, std::nullopt, {}};
    if (event.kind != Event::Kind::KeyDown)
        return {Outcome::Swallow, std::nullopt, {}};

    // Caps Lock or the keypad flag on their own still count as no modifiers here, so Escape with
    // Caps Lock on still ends recording.
    const bool noPlainModifiers = (event.flags.rawValue & plainModifierMask) == 0;
    if (noPlainModifiers && event.key == Key::tab)
        return {Outcome::EndAndPassOn, std::nullopt, {}};
    if (noPlainModifiers && event.key == Key::escape)
        return {Outcome::End, std::nullopt, {}};
    // Backspace sits where the backward Delete key is.
    if (noPlainModifiers && (event.key == Key::deleteKey || event.key == Key::deleteForward))
        return {Outcome::Clear, std::nullopt, {}};

    // A combination needs Control, Alt or Super (Ctrl here is Command); a
    // function key may stand alone or with Shift.
    if ((event.flags.rawValue & requiredModifierMask) == 0 && !(event.key && isFunctionKey(*event.key)))
        return {Outcome::Reject, std::nullopt, {}};
    // Reached only with a required modifier held and no key, from a scan code that has no stored
    // code.
    if (!event.key)
        return {Outcome::Reject, std::nullopt, {}};

    ModifierFlags flags = event.flags;
    // Function is dropped so that a press carrying it stores the same shortcut as one without it.
    flags.rawValue &= ~ModifierFlags::function;
    const Shortcut shortcut(*event.key, flags);

    // Menu conflicts are checked first, so a combination held both by a menu item and by the
    // desktop shows the menu item's title.
    if (lookups.menuItemTitle) {
        if (const std::optional<QString> title = lookups.menuItemTitle(shortcut))
            return {Outcome::MenuConflict, shortcut, *title};
    }
    // F12 alone is left to the user whatever the desktop says.
    const bool f12Alone = shortcut.key() == Key::f12 && shortcut.carbonModifiers == 0;
    // The exemption needs no modifiers at all: Shift+F12 is still checked against the desktop.
    if (!f12Alone && lookups.isUsedBySystem && lookups.isUsedBySystem(shortcut))
        return {Outcome::SystemConflict, shortcut, {}};
    return {Outcome::Accept, shortcut, {}};
}

Decision afterSystemAlert(const Decision &conflict, SystemAlertChoice choice)
{
    // Any decision other than SystemConflict, or the OK answer, becomes Swallow and recording goes
    // on; Use Anyway accepts the shortcut kept in the conflict without asking the lookups again.
    if (conflict.outcome != Outcome::SystemConflict || choice != SystemAlertChoice::UseAnyway)
        return {Outcome::Swallow, std::nullopt, {}};
    return {Outcome::Accept, conflict.shortcut, {}};
}

} // namespace KeyboardShortcuts::RecorderRules
