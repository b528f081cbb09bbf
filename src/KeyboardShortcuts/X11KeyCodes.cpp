/*
 * Translates between stored Key values and the key codes of Linux (evdev) and X11, and between
 * stored modifier flags and X11 modifier masks. The position table is folded into two hash maps,
 * one for each direction, held by a function-local static that every lookup shares. The X11 key
 * functions go through the evdev ones, adding or removing the offset of 8 and staying within
 * 8..255. The modifier functions are plain bit translations with no shared state.
 */
#include "X11KeyCodes.h"

#include "KeyboardShortcuts/ModifierFlags.h"

#include <QHash>

namespace KeyboardShortcuts::X11KeyCodes {

namespace {

// One row of the table: a stored key and the evdev code of the key at the same place.
struct Entry
{
    Key key;
    int evdev;
};

// Positions of <linux/input-event-codes.h>.
const Entry table[] = {
    {Key::a, 30},
    {Key::b, 48},
    {Key::c, 46},
    {Key::d, 32},
    {Key::e, 18},
    {Key::f, 33},
    {Key::g, 34},
    {Key::h, 35},
    {Key::i, 23},
    {Key::j, 36},
    {Key::k, 37},
    {Key::l, 38},
    {Key::m, 50},
    {Key::n, 49},
    {Key::o, 24},
    {Key::p, 25},
    {Key::q, 16},
    {Key::r, 19},
    {Key::s, 31},
    {Key::t, 20},
    {Key::u, 22},
    {Key::v, 47},
    {Key::w, 17},
    {Key::x, 45},
    {Key::y, 21},
    {Key::z, 44},

    {Key::one, 2},
    {Key::two, 3},
    {Key::three, 4},
    {Key::four, 5},
    {Key::five, 6},
    {Key::six, 7},
    {Key::seven, 8},
    {Key::eight, 9},
    {Key::nine, 10},
    {Key::zero, 11},

    // The modifier keys follow the modifier convention: Command is the Ctrl
    // key, Option the Alt key, Control the Super key.
    {Key::capsLock, 58},
    {Key::shift, 42},
    {Key::rightShift, 54},
    {Key::command, 29},
    {Key::rightCommand, 97},
    {Key::option, 56},
    {Key::rightOption, 100},
    {Key::control, 125},
    {Key::rightControl, 126},

    {Key::returnKey, 28},
    {Key::backslash, 43},
    {Key::backtick, 41},
    {Key::comma, 51},
    {Key::equal, 13},
    {Key::minus, 12},
    {Key::period, 52},
    {Key::quote, 40},
    {Key::semicolon, 39},
    {Key::slash, 53},
    {Key::space, 57},
    {Key::tab, 15},
    {Key::leftBracket, 26},
    {Key::rightBracket, 27},

    // Help sits where PC keyboards have Insert.
    {Key::pageUp, 104},
    {Key::pageDown, 109},
    {Key::home, 102},
    {Key::end, 107},
    {Key::upArrow, 103},
    {Key::rightArrow, 106},
    {Key::downArrow, 108},
    {Key::leftArrow, 105},
    {Key::escape, 1},
    {Key::deleteKey, 14},
    {Key::deleteForward, 111},
    {Key::help, 110},

    {Key::mute, 113},
    {Key::volumeDown, 114},
    {Key::volumeUp, 115},

    {Key::f1, 59},
    {Key::f2, 60},
    {Key::f3, 61},
    {Key::f4, 62},
    {Key::f5, 63},
    {Key::f6, 64},
    {Key::f7, 65},
    {Key::f8, 66},
    {Key::f9, 67},
    {Key::f10, 68},
    {Key::f11, 87},
    {Key::f12, 88},
    {Key::f13, 183},
    {Key::f14, 184},
    {Key::f15, 185},
    {Key::f16, 186},
    {Key::f17, 187},
    {Key::f18, 188},
    {Key::f19, 189},
    {Key::f20, 190},

    // Keypad Clear sits where PC keypads have Num Lock.
    {Key::keypad0, 82},
    {Key::keypad1, 79},
    {Key::keypad2, 80},
    {Key::keypad3, 81},
    {Key::keypad4, 75},
    {Key::keypad5, 76},
    {Key::keypad6, 77},
    {Key::keypad7, 71},
    {Key::keypad8, 72},
    {Key::keypad9, 73},
    {Key::keypadClear, 69},
    {Key::keypadDecimal, 83},
    {Key::keypadDivide, 98},
    {Key::keypadEnter, 96},
    {Key::keypadEquals, 117},
    {Key::keypadMinus, 74},
    {Key::keypadMultiply, 55},
    {Key::keypadPlus, 78},

    // Keys without a named constant that still have a stored code: the key
    // between left Shift and Z on ISO keyboards, and the Japanese keys.
    {Key(10), 86},
    {Key(93), 124},
    {Key(94), 89},
    {Key(95), 95},
    {Key(102), 94},
    {Key(104), 92},
};

// Both lookup directions, built from the table; because QHash::insert overwrites, a repeated key
// or code keeps the row listed last.
struct Maps
{
    QHash<qint64, int> toEvdev;
    QHash<int, qint64> fromEvdev;

    Maps()
    {
        for (const Entry &entry : table) {
            toEvdev.insert(entry.key.rawValue, entry.evdev);
            // Reverse map from evdev code to raw key value. The extra code added below only feeds
            // this direction, so evdevCode(Key::help) still gives the table's code.
            fromEvdev.insert(entry.evdev, entry.key.rawValue);
        }
        // A dedicated Help key reads as Help too.
        fromEvdev.insert(138, Key::help.rawValue);
    }
};

// Built on the first call and kept for the life of the process; C++ runs this initialisation only
// once, even when first calls race.
const Maps &maps()
{
    static const Maps instance;
    return instance;
}

} // namespace

// Looks up the key's raw value in the toEvdev map; a key outside the table gives none.
std::optional<int> evdevCode(Key key)
{
    const auto it = maps().toEvdev.constFind(key.rawValue);
    if (it == maps().toEvdev.cend())
        return std::nullopt;
    return *it;
}

// Reverse lookup: for example 30 gives Key::a, and an unlisted code gives none.
std::optional<Key> keyForEvdevCode(int evdev)
{
    const auto it = maps().fromEvdev.constFind(evdev);
    if (it == maps().fromEvdev.cend())
        return std::nullopt;
    return Key(*it);
}

std::optional<quint32> x11KeyCode(Key key)
{
    const std::optional<int> evdev = evdevCode(key);
    // X11 numbers keys as evdev + 8, and a core key code fits in one byte, so anything past 255 is
    // refused; Key::a, evdev 30, gives 38.
    if (!evdev || *evdev + 8 > 255)
        return std::nullopt;
    return quint32(*evdev + 8);
}

std::optional<Key> keyForX11KeyCode(quint32 keyCode)
{
    // Codes 0 to 7 have no evdev counterpart, and 255 is the top of the byte range; 38 becomes
    // evdev 30 and so Key::a.
    if (keyCode < 8 || keyCode > 255)
        return std::nullopt;
    return keyForEvdevCode(int(keyCode) - 8);
}

std::optional<quint32> x11Modifiers(qint64 carbon)
{
    constexpr qint64 known =
        CarbonModifiers::command | CarbonModifiers::shift | CarbonModifiers::option | CarbonModifiers::control;
    // Any bit besides the four known ones, such as Function, makes the whole set inexpressible
    // rather than dropping that bit.
    if (carbon & ~known)
        return std::nullopt;
    // Example: Command and Shift give controlMask | shiftMask, 4 | 1 = 5.
    quint32 mask = 0;
    if (carbon & CarbonModifiers::shift)
        mask |= shiftMask;
    if (carbon & CarbonModifiers::command)
        mask |= controlMask;
    if (carbon & CarbonModifiers::option)
        mask |= mod1Mask;
    if (carbon & CarbonModifiers::control)
        mask |= mod4Mask;
    return mask;
}

qint64 carbonModifiersForX11(quint32 state)
{
    // Only four masks are read, so Lock, Mod2, Mod3 and Mod5 vanish: a state of lockMask |
    // controlMask, 2 | 4 = 6, gives Command alone.
    qint64 carbon = 0;
    if (state & shiftMask)
        carbon |= CarbonModifiers::shift;
    if (state & controlMask)
        carbon |= CarbonModifiers::command;
    if (state & mod1Mask)
        carbon |= CarbonModifiers::option;
    if (state & mod4Mask)
        carbon |= CarbonModifiers::control;
    return carbon;
}

} // namespace KeyboardShortcuts::X11KeyCodes
