/*
 * Builds shortcuts from key values, key events, stored names and their JSON form, and writes that
 * form back. The public two-integer constructor normalises the modifiers, while withRawValues and
 * fromJson keep both integers exactly as given, so a decoded value holds what was stored, unknown
 * modifier bits included. Key events are read through the X11 key-code table and lose the Function
 * flag, as the recorder's rules do.
 */
#include "Shortcut.h"

#include "KeyboardShortcuts/KeyboardShortcuts.h"
#include "KeyboardShortcuts/Name.h"
#include "KeyboardShortcuts/X11KeyCodes.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QKeyEvent>

namespace KeyboardShortcuts {

// Unknown modifier bits are dropped here, so two shortcuts built this way that differ only in such
// bits compare equal.
Shortcut::Shortcut(qint64 keyCode, qint64 modifiers)
    : carbonKeyCode(keyCode), carbonModifiers(normalizedCarbonModifiers(modifiers))
{}

Shortcut::Shortcut(Key key, ModifierFlags modifiers)
    : carbonKeyCode(key.rawValue), carbonModifiers(KeyboardShortcuts::carbonModifiers(modifiers))
{}

Shortcut Shortcut::withRawValues(qint64 keyCode, qint64 modifiers)
{
    // The tag selects the private constructor, which skips normalisation.
    return Shortcut(RawTag{}, keyCode, modifiers);
}

std::optional<Shortcut> Shortcut::fromEvent(const QKeyEvent &event)
{
    // Only presses and releases count; any other key-event type gives none.
    if (event.type() != QEvent::KeyPress && event.type() != QEvent::KeyRelease)
        return std::nullopt;
    // Read from the native scan code, not Qt's key value; a scan code without a stored code gives
    // none.
    const std::optional<Key> key = X11KeyCodes::keyForX11KeyCode(event.nativeScanCode());
    if (!key)
        return std::nullopt;
    ModifierFlags flags = ModifierFlags::fromQt(event.modifiers());
    // Same stripping as in the recorder's rules, so a recorded shortcut and one read from an event
    // match.
    flags.rawValue &= ~ModifierFlags::function;
    return Shortcut(key->rawValue, KeyboardShortcuts::carbonModifiers(flags));
}

std::optional<Shortcut> Shortcut::fromName(const Name &name)
{
    return getShortcut(name);
}

namespace {

// An integer member, refusing fractions and values a 64-bit integer cannot hold.
std::optional<qint64> integerMember(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    // Only JSON numbers pass: a string such as "19", a boolean or a missing member gives none.
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The cast-and-compare refuses fractions such as 19.5; the ±9.2e18 bounds lie inside qint64's
    // range, so the cast returned below stays in range.
    if (number != static_cast<double>(static_cast<qint64>(number)) || number < -9.2e18 || number > 9.2e18)
        return std::nullopt;
    return static_cast<qint64>(number);
}

} // namespace

std::optional<Shortcut> Shortcut::fromJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Malformed text, or a top level that is an array or a scalar, gives none.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const std::optional<qint64> keyCode = integerMember(object, QLatin1StringView("carbonKeyCode"));
    const std::optional<qint64> modifiers = integerMember(object, QLatin1StringView("carbonModifiers"));
    if (!keyCode || !modifiers)
        return std::nullopt;
    // Members besides the two are ignored.
    return withRawValues(*keyCode, *modifiers);
}

QByteArray Shortcut::toJson() const
{
    // Written by hand: the members are integers, and a double round trip
    // would lose precision beyond 2^53.
    return QByteArrayLiteral("{\"carbonKeyCode\":") + QByteArray::number(carbonKeyCode) +
           QByteArrayLiteral(",\"carbonModifiers\":") + QByteArray::number(carbonModifiers) + '}';
}

} // namespace KeyboardShortcuts
