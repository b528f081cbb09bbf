/*
 * Converts modifiers between the flag bits, the stored compact bits and Qt's modifiers, and
 * renders the flags as symbols. Both stored-bit conversions use one shared table of five pairs.
 */
#include "ModifierFlags.h"

namespace KeyboardShortcuts {

namespace {

struct Pair
{
    quint64 flag;
    qint64 carbon;
};

// Both conversions walk this table, so capsLock, numericPad and help never reach the stored bits.
// For example, shift|command (0x120000) becomes 0x200|0x100 = 0x300, and 0x300 converts back to
// the same two flags.
constexpr Pair pairs[] = {
    {ModifierFlags::control, CarbonModifiers::control},   {ModifierFlags::option, CarbonModifiers::option},
    {ModifierFlags::shift, CarbonModifiers::shift},       {ModifierFlags::command, CarbonModifiers::command},
    {ModifierFlags::function, CarbonModifiers::function},
};

} // namespace

qint64 carbonModifiers(ModifierFlags flags)
{
    qint64 carbon = 0;
    for (const Pair &pair : pairs) {
        if (flags.contains(pair.flag))
            carbon |= pair.carbon;
    }
    return carbon;
}

ModifierFlags modifierFlags(qint64 carbon)
{
    quint64 flags = 0;
    for (const Pair &pair : pairs) {
        if (carbon & pair.carbon)
            flags |= pair.flag;
    }
    return ModifierFlags(flags);
}

QString ModifierFlags::symbolicRepresentation() const
{
    QString text;
    if (contains(control))
        text += QChar(0x2303);
    if (contains(option))
        text += QChar(0x2325);
    if (contains(shift))
        text += QChar(0x21E7);
    if (contains(command))
        text += QChar(0x2318);
    // This is appended as a string rather than a QChar because its code point lies outside 16
    // bits.
    if (contains(function))
        text += QString::fromUtf16(u"\U0001F310\uFE0E");
    return text;
}

ModifierFlags ModifierFlags::fromQt(Qt::KeyboardModifiers modifiers)
{
    quint64 flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= shift;
    if (modifiers & Qt::ControlModifier)
        flags |= command;
    if (modifiers & Qt::MetaModifier)
        flags |= control;
    if (modifiers & Qt::AltModifier)
        flags |= option;
    // Kept here, but dropped again by carbonModifiers and by toQt.
    if (modifiers & Qt::KeypadModifier)
        flags |= numericPad;
    return ModifierFlags(flags);
}

Qt::KeyboardModifiers ModifierFlags::toQt() const
{
    // Function and numericPad have no Qt counterpart in this mapping, so fromQt(toQt(flags)) loses
    // them.
    Qt::KeyboardModifiers modifiers;
    if (contains(shift))
        modifiers |= Qt::ShiftModifier;
    if (contains(command))
        modifiers |= Qt::ControlModifier;
    if (contains(control))
        modifiers |= Qt::MetaModifier;
    if (contains(option))
        modifiers |= Qt::AltModifier;
    return modifiers;
}

} // namespace KeyboardShortcuts
