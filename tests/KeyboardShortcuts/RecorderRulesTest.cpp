/*
 * Table-driven checks of the recorder's decision rules, which run without any widget. evaluate
 * turns one input event and two lookups, a menu-item title and system use, into an Outcome and
 * possibly a Shortcut. afterSystemAlert turns the answer to the system alert into a new decision,
 * and eventFromKeyPress maps Qt key presses to events by X key code. Each case is named through
 * SCOPED_TRACE so a failure points at its row.
 */
#include "KeyboardShortcuts/RecorderRules.h"

#include <QKeyEvent>
#include <gtest/gtest.h>

using namespace KeyboardShortcuts;
using namespace KeyboardShortcuts::RecorderRules;

namespace {

// Raw flag values, so rows can join them with | before wrapping them in ModifierFlags.
constexpr quint64 shift = ModifierFlags::shift;
constexpr quint64 command = ModifierFlags::command; // Ctrl
constexpr quint64 control = ModifierFlags::control; // Super
constexpr quint64 option = ModifierFlags::option;   // Alt
constexpr quint64 function = ModifierFlags::function;
constexpr quint64 capsLock = ModifierFlags::capsLock;
constexpr quint64 numericPad = ModifierFlags::numericPad;

// One case: the event, what the menu and system lookups answer, the expected outcome, and the
// shortcut it should carry, which stays nullopt for outcomes that carry none.
struct Row
{
    const char *what;
    Event event;
    // Where the combination is already used.
    bool inMenu = false;
    bool bySystem = false;
    Outcome outcome;
    std::optional<Shortcut> shortcut = std::nullopt;
};

// Every key row is a key-down; flags default to none.
Event key(Key k, quint64 flags = 0)
{
    return Event::keyDown(k, ModifierFlags(flags));
}

Shortcut combination(Key k, quint64 flags = 0)
{
    return Shortcut(k, ModifierFlags(flags));
}

// Letters need a real modifier, and Shift, Caps Lock and keypad flags do not count. Function keys
// may stand alone, and Fn and Caps Lock are dropped from the stored combination. Bare Escape ends
// recording, bare Tab ends and passes the key on, and bare Backspace or Delete clears, but with
// Ctrl each becomes an ordinary combination. The menu is asked before the system, and a bare F12
// skips the system check. A click ends recording unless it lands on the field.
const Row rows[] = {
    {"a letter alone beeps", key(Key::a), false, false, Outcome::Reject},
    {"Shift is not enough", key(Key::a, shift), false, false, Outcome::Reject},
    {"Caps Lock and keypad flags are not enough", key(Key::a, capsLock | numericPad), false, false, Outcome::Reject},
    {"a function key alone is taken", key(Key::f5), false, false, Outcome::Accept, combination(Key::f5)},
    {"with Shift too", key(Key::f5, shift), false, false, Outcome::Accept, combination(Key::f5, shift)},
    {"Fn is dropped", key(Key::f5, function), false, false, Outcome::Accept, combination(Key::f5)},
    {"Ctrl+A", key(Key::a, command), false, false, Outcome::Accept, combination(Key::a, command)},
    {"Super+A", key(Key::a, control), false, false, Outcome::Accept, combination(Key::a, control)},
    {"Alt+Shift+9", key(Key::nine, option | shift), false, false, Outcome::Accept,
     combination(Key::nine, option | shift)},
    {"Caps Lock does not spoil a combination", key(Key::a, command | capsLock), false, false, Outcome::Accept,
     combination(Key::a, command)},
    {"Escape ends recording", key(Key::escape), false, false, Outcome::End},
    {"Escape on the keypad flag still ends", key(Key::escape, numericPad), false, false, Outcome::End},
    {"Ctrl+Escape is a combination", key(Key::escape, command), false, false, Outcome::Accept,
     combination(Key::escape, command)},
    {"Tab moves on", key(Key::tab), false, false, Outcome::EndAndPassOn},
    {"Shift+Tab is a rejected combination", key(Key::tab, shift), false, false, Outcome::Reject},
    {"Backspace clears", key(Key::deleteKey), false, false, Outcome::Clear},
    {"Delete clears", key(Key::deleteForward), false, false, Outcome::Clear},
    {"Backspace with Caps Lock on clears", key(Key::deleteKey, capsLock), false, false, Outcome::Clear},
    {"Ctrl+Backspace is a combination", key(Key::deleteKey, command), false, false, Outcome::Accept,
     combination(Key::deleteKey, command)},
    {"a key without a stored code", Event::keyDown(std::nullopt, ModifierFlags(command)), false, false,
     Outcome::Reject},
    {"a menu item has it", key(Key::two, command), true, false, Outcome::MenuConflict, combination(Key::two, command)},
    {"the menu is asked before the system", key(Key::two, command), true, true, Outcome::MenuConflict,
     combination(Key::two, command)},
    {"the system has it", key(Key::t, command | option), false, true, Outcome::SystemConflict,
     combination(Key::t, command | option)},
    {"F12 alone is never compared with the system", key(Key::f12), false, true, Outcome::Accept, combination(Key::f12)},
    {"Shift+F12 is", key(Key::f12, shift), false, true, Outcome::SystemConflict, combination(Key::f12, shift)},
    {"a click elsewhere ends recording", Event::mouseUp(Event::Kind::LeftMouseUp, false), false, false,
     Outcome::EndAndPassOn},
    {"so does a right click", Event::mouseUp(Event::Kind::RightMouseUp, false), false, false, Outcome::EndAndPassOn},
    {"a click on the field is swallowed", Event::mouseUp(Event::Kind::LeftMouseUp, true), false, false,
     Outcome::Swallow},
    {"anything else is swallowed", Event{Event::Kind::Other, std::nullopt, {}, false}, false, false, Outcome::Swallow},
};

TEST(RecorderRules, DecideEachEventInOrder)
{
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        QList<Shortcut> asked;
        // The menu lookup records every combination it is asked about, so the test can prove which
        // ones reached the lookups.
        const Lookups lookups{[&](const Shortcut &s) -> std::optional<QString> {
                                  asked.append(s);
                                  // "Settings" is the title the menu lookup answers with when the
                                  // row says the menu holds the combination.
                                  return row.inMenu ? std::optional(QStringLiteral("Settings")) : std::nullopt;
                              },
                              [&](const Shortcut &) { return row.bySystem; }};
        const Decision decision = evaluate(row.event, lookups);
        EXPECT_EQ(int(decision.outcome), int(row.outcome));
        EXPECT_EQ(decision.shortcut, row.shortcut);
        // A menu-item title comes back only with MenuConflict and is empty for every other
        // outcome.
        EXPECT_EQ(decision.menuItemTitle,
                  row.outcome == Outcome::MenuConflict ? QStringLiteral("Settings") : QString());
        // Only a combination that passed the rules is looked up, as itself.
        if (row.shortcut)
            EXPECT_EQ(asked, QList<Shortcut>{*row.shortcut});
        else
            EXPECT_TRUE(asked.isEmpty());
    }
}

TEST(RecorderRules, UseAnywayTakesASystemCombinationAndOkKeepsRecording)
{
    // Decision fields in order: outcome, shortcut, menu-item title.
    const Decision conflict{Outcome::SystemConflict, combination(Key::t, command | option), {}};
    EXPECT_EQ(afterSystemAlert(conflict, SystemAlertChoice::UseAnyway),
              (Decision{Outcome::Accept, combination(Key::t, command | option), {}}));
    // OK turns the conflict into Swallow with no shortcut, so recording goes on.
    EXPECT_EQ(afterSystemAlert(conflict, SystemAlertChoice::Ok).outcome, Outcome::Swallow);
    EXPECT_FALSE(afterSystemAlert(conflict, SystemAlertChoice::Ok).shortcut);
}

TEST(RecorderRules, KeyPressesBecomeEventsByKeyPosition)
{
    struct Press
    {
        const char *what;
        Qt::Key qtKey;
        Qt::KeyboardModifiers modifiers;
        quint32 x11KeyCode;
        Event::Kind kind;
        std::optional<Key> key;
        quint64 flags;
    };
    // Alt+Shift+9 reaches Qt as Key_ParenLeft but is recorded as Key::nine from X code 18, so key
    // position decides, not the character typed. KeypadModifier becomes the numericPad flag. A
    // modifier key pressed on its own is Other, even while another modifier is held.
    const Press presses[] = {
        {"Alt+Shift+9", Qt::Key_ParenLeft, Qt::AltModifier | Qt::ShiftModifier, 18, Event::Kind::KeyDown, Key::nine,
         option | shift},
        {"Backspace", Qt::Key_Backspace, Qt::NoModifier, 22, Event::Kind::KeyDown, Key::deleteKey, 0},
        {"keypad 1", Qt::Key_1, Qt::KeypadModifier, 87, Event::Kind::KeyDown, Key::keypad1, numericPad},
        {"Shift pressed on its own", Qt::Key_Shift, Qt::NoModifier, 50, Event::Kind::Other, std::nullopt, 0},
        {"Alt pressed with Ctrl down", Qt::Key_Alt, Qt::ControlModifier, 64, Event::Kind::Other, std::nullopt, 0},
        {"Super", Qt::Key_Super_L, Qt::NoModifier, 133, Event::Kind::Other, std::nullopt, 0},
    };
    for (const Press &press : presses) {
        SCOPED_TRACE(press.what);
        const QKeyEvent event(QEvent::KeyPress, press.qtKey, press.modifiers, press.x11KeyCode, 0, 0);
        const Event recorded = eventFromKeyPress(event);
        EXPECT_EQ(int(recorded.kind), int(press.kind));
        EXPECT_EQ(recorded.key, press.key);
        // Flags are compared only for key-downs, because the other events carry none worth
        // checking.
        if (press.kind == Event::Kind::KeyDown)
            EXPECT_EQ(recorded.flags.rawValue, press.flags);
    }
}

} // namespace
