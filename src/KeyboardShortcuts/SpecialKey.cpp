/*
 * Maps the fixed set of special keys (navigation and editing keys, F1 to F20 and keypad keys)
 * between SpecialKey values, Key codes and Qt keys, and gives each its display and menu text. The
 * keys array is the one table for both directions: keyOf indexes it by SpecialKey, and keyCodeMap
 * inverts it once, on first use. displayText tries a symbol, the localized word for Space, an
 * F-number and a keypad text with a keycap, in that order; menuKeyEquivalent tries the same first
 * three and has nothing for keypad keys.
 */
#include "SpecialKey.h"

#include "KeyboardShortcuts/Localization.h"

#include <QHash>

namespace KeyboardShortcuts {

namespace {

// Placed after keypad texts by displayText.
constexpr QChar keycap(0x20E3);

bool isFunctionKey(SpecialKey key)
{
    // Relies on F1 to F20 being consecutive in the enum.
    return key >= SpecialKey::F1 && key <= SpecialKey::F20;
}

int functionNumber(SpecialKey key)
{
    // F1 gives 1 and F12 gives 12.
    return int(key) - int(SpecialKey::F1) + 1;
}

// Indexed by SpecialKey value, so the entries must stay in the enum's order; keyOf and keyCodeMap
// both depend on it.
const Key keys[specialKeyCount] = {
    Key::returnKey,
    Key::deleteKey,
    Key::deleteForward,
    Key::end,
    Key::escape,
    Key::help,
    Key::home,
    Key::space,
    Key::tab,
    Key::pageUp,
    Key::pageDown,
    Key::upArrow,
    Key::rightArrow,
    Key::downArrow,
    Key::leftArrow,
    Key::f1,
    Key::f2,
    Key::f3,
    Key::f4,
    Key::f5,
    Key::f6,
    Key::f7,
    Key::f8,
    Key::f9,
    Key::f10,
    Key::f11,
    Key::f12,
    Key::f13,
    Key::f14,
    Key::f15,
    Key::f16,
    Key::f17,
    Key::f18,
    Key::f19,
    Key::f20,
    Key::keypad0,
    Key::keypad1,
    Key::keypad2,
    Key::keypad3,
    Key::keypad4,
    Key::keypad5,
    Key::keypad6,
    Key::keypad7,
    Key::keypad8,
    Key::keypad9,
    Key::keypadClear,
    Key::keypadDecimal,
    Key::keypadDivide,
    Key::keypadEnter,
    Key::keypadEquals,
    Key::keypadMinus,
    Key::keypadMultiply,
    Key::keypadPlus,
};

const QHash<qint64, SpecialKey> &keyCodeMap()
{
    // Built once, on the first call; C++ makes the initialisation of a function-local static
    // thread-safe.
    static const QHash<qint64, SpecialKey> map = [] {
        QHash<qint64, SpecialKey> m;
        // insert replaces, so if two entries shared a raw value the later index would be the one
        // found.
        for (int i = 0; i < specialKeyCount; ++i)
            m.insert(keys[i].rawValue, SpecialKey(i));
        return m;
    }();
    return map;
}

// The texts shared by display and menu: navigation and editing keys.
std::optional<QString> symbol(SpecialKey key)
{
    // Only navigation and editing keys have a symbol; Space, function and keypad keys fall to
    // default so each caller applies its own rule next.
    switch (key) {
    case SpecialKey::Return:
        return QString(QChar(0x21A9));
    case SpecialKey::Delete:
        return QString(QChar(0x232B));
    case SpecialKey::DeleteForward:
        return QString(QChar(0x2326));
    case SpecialKey::End:
        return QString(QChar(0x2198));
    case SpecialKey::Escape:
        return QString(QChar(0x238B));
    case SpecialKey::Help:
        return QStringLiteral("?") + QChar(0x20DD);
    case SpecialKey::Home:
        return QString(QChar(0x2196));
    case SpecialKey::Tab:
        return QString(QChar(0x21E5));
    case SpecialKey::PageUp:
        return QString(QChar(0x21DE));
    case SpecialKey::PageDown:
        return QString(QChar(0x21DF));
    case SpecialKey::UpArrow:
        return QString(QChar(0x2191));
    case SpecialKey::RightArrow:
        return QString(QChar(0x2192));
    case SpecialKey::DownArrow:
        return QString(QChar(0x2193));
    case SpecialKey::LeftArrow:
        return QString(QChar(0x2190));
    default:
        return std::nullopt;
    }
}

QString keypadText(SpecialKey key)
{
    switch (key) {
    case SpecialKey::KeypadClear:
        return QString(QChar(0x2612));
    case SpecialKey::KeypadDecimal:
        return QStringLiteral(".");
    case SpecialKey::KeypadDivide:
        return QStringLiteral("/");
    case SpecialKey::KeypadEnter:
        return QString(QChar(0x21A9));
    case SpecialKey::KeypadEquals:
        return QStringLiteral("=");
    case SpecialKey::KeypadMinus:
        return QStringLiteral("-");
    case SpecialKey::KeypadMultiply:
        return QStringLiteral("*");
    case SpecialKey::KeypadPlus:
        return QStringLiteral("+");
    default:
        // From displayText only Keypad0 to Keypad9 get here, and they are consecutive: Keypad7
        // gives "7".
        return QString::number(int(key) - int(SpecialKey::Keypad0));
    }
}

} // namespace

std::optional<SpecialKey> specialKey(qint64 keyCode)
{
    // Letters, digits and any code not in the table give none.
    const auto it = keyCodeMap().constFind(keyCode);
    if (it == keyCodeMap().cend())
        return std::nullopt;
    return *it;
}

Key keyOf(SpecialKey key)
{
    // No range check: the value must be one of the specialKeyCount enum values.
    return keys[int(key)];
}

QString displayText(SpecialKey key)
{
    if (const std::optional<QString> text = symbol(key))
        return *text;
    if (key == SpecialKey::Space) {
        const QString name = localized(QStringLiteral("space_key"));
        // Capitalises the localized word by UTF-16 units: "SPACE" or "space" becomes "Space".
        return name.left(1).toUpper() + name.mid(1).toLower();
    }
    if (isFunctionKey(key))
        return QStringLiteral("F%1").arg(functionNumber(key));
    // Only keypad keys remain here: Keypad7 shows as "7" with the keycap, KeypadPlus as "+" with
    // it.
    return keypadText(key) + keycap;
}

std::optional<QString> menuKeyEquivalent(SpecialKey key)
{
    // Navigation and editing keys use the same symbol in a menu as on screen.
    if (const std::optional<QString> text = symbol(key))
        return text;
    // In a menu the Space key is a single space character.
    if (key == SpecialKey::Space)
        return QStringLiteral(" ");
    // F1 gives 0xF704 and F20 gives 0xF704 + 19 = 0xF717.
    if (isFunctionKey(key))
        return QString(QChar(0xF704 + functionNumber(key) - 1));
    // Keypad keys have no menu text, so the item goes without one.
    return std::nullopt;
}

std::optional<Qt::Key> qtKey(SpecialKey key)
{
    // Delete maps to Qt's Backspace, DeleteForward to Qt's Delete and Help to Qt's Insert.
    switch (key) {
    case SpecialKey::Return:
        return Qt::Key_Return;
    case SpecialKey::Delete:
        return Qt::Key_Backspace;
    case SpecialKey::DeleteForward:
        return Qt::Key_Delete;
    case SpecialKey::End:
        return Qt::Key_End;
    case SpecialKey::Escape:
        return Qt::Key_Escape;
    case SpecialKey::Help:
        return Qt::Key_Insert;
    case SpecialKey::Home:
        return Qt::Key_Home;
    case SpecialKey::Space:
        return Qt::Key_Space;
    case SpecialKey::Tab:
        return Qt::Key_Tab;
    case SpecialKey::PageUp:
        return Qt::Key_PageUp;
    case SpecialKey::PageDown:
        return Qt::Key_PageDown;
    case SpecialKey::UpArrow:
        return Qt::Key_Up;
    case SpecialKey::RightArrow:
        return Qt::Key_Right;
    case SpecialKey::DownArrow:
        return Qt::Key_Down;
    case SpecialKey::LeftArrow:
        return Qt::Key_Left;
    default:
        break;
    }
    if (isFunctionKey(key))
        return Qt::Key(Qt::Key_F1 + functionNumber(key) - 1);
    // Keypad keys have no Qt key here.
    return std::nullopt;
}

} // namespace KeyboardShortcuts
