#pragma once

#include <QString>
#include <Qt>
#include <QtGlobal>

namespace KeyboardShortcuts {

// The modifier keys of a key event as flag bits, and their conversion to and
// from the compact bit set stored in shortcuts ("carbonModifiers").
//
// On X11 the modifiers follow Qt's convention: Command is Ctrl, Control is
// Meta/Super, Option is Alt. Function has no X11 counterpart.
struct ModifierFlags
{
    static constexpr quint64 shift = 0x20000;
    static constexpr quint64 control = 0x40000;
    static constexpr quint64 option = 0x80000;
    static constexpr quint64 command = 0x100000;
    static constexpr quint64 function = 0x800000;
    // Flags a key event may carry that shortcuts ignore.
    static constexpr quint64 capsLock = 0x10000;
    static constexpr quint64 numericPad = 0x200000;
    static constexpr quint64 help = 0x400000;

    quint64 rawValue = 0;

    constexpr ModifierFlags() = default;
    constexpr explicit ModifierFlags(quint64 value) : rawValue(value) {}

    constexpr bool contains(quint64 flag) const { return (rawValue & flag) == flag; }
    constexpr bool isEmpty() const { return rawValue == 0; }
    friend constexpr bool operator==(ModifierFlags a, ModifierFlags b) { return a.rawValue == b.rawValue; }
    friend constexpr ModifierFlags operator|(ModifierFlags a, quint64 flag) { return ModifierFlags(a.rawValue | flag); }

    // "⌃⌥⇧⌘" then the globe for Function, always in that order.
    QString symbolicRepresentation() const;

    static ModifierFlags fromQt(Qt::KeyboardModifiers modifiers);
    Qt::KeyboardModifiers toQt() const;
};

// The compact bits of the stored form.
struct CarbonModifiers
{
    static constexpr qint64 command = 0x100;
    static constexpr qint64 shift = 0x200;
    static constexpr qint64 option = 0x800;
    static constexpr qint64 control = 0x1000;
    static constexpr qint64 function = 0x20000;
};

// One bit at a time; every bit other than the five known ones is dropped.
qint64 carbonModifiers(ModifierFlags flags);
ModifierFlags modifierFlags(qint64 carbonModifiers);
// Keeps only the five known bits.
inline qint64 normalizedCarbonModifiers(qint64 carbon)
{
    return carbonModifiers(modifierFlags(carbon));
}

} // namespace KeyboardShortcuts
