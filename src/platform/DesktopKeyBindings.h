#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <optional>

// The desktop's own keyboard shortcuts, read where the desktop keeps them in
// a readable form: GNOME's keybinding settings (through gsettings) and KDE's
// kglobalshortcutsrc. Each comes out as an X keysym with X modifier masks
// (Shift, Control, Mod1 = Alt, Mod4 = Super).
namespace DesktopKeyBindings {

struct Binding
{
    quint32 modifiers = 0;
    quint32 keysym = 0;

    friend bool operator==(const Binding &a, const Binding &b)
    {
        return a.modifiers == b.modifiers && a.keysym == b.keysym;
    }
};

enum class Desktop { Gnome, Kde, Other };

// From $XDG_CURRENT_DESKTOP ("ubuntu:GNOME", "KDE", "XFCE"…).
Desktop desktopFrom(const QString &currentDesktop);

// "<Primary><Shift>2", "<Super>Left", "<Alt>F4"; none for an empty or
// disabled binding, an unknown key name or a modifier X11 can't grab.
std::optional<Binding> parseGtkAccelerator(QStringView accelerator);
// The output of `gsettings list-recursively SCHEMA`: one key a line with a
// string or a list of strings as its value.
QList<Binding> parseGsettingsListing(const QString &output);

// "Meta+Ctrl+A", "Alt+Tab", "Print" as Qt writes shortcuts.
std::optional<Binding> parseQtShortcut(const QString &text);
// kglobalshortcutsrc: "Action=active,default,description" per line, several
// active shortcuts separated by "\t"; "none" for none.
QList<Binding> parseKdeGlobalShortcuts(const QString &contents);

// The GNOME schemas that hold key bindings.
QStringList gnomeKeybindingSchemas();

// The bindings of the desktop this process runs in; empty elsewhere or when
// nothing can be read.
QList<Binding> read();

} // namespace DesktopKeyBindings
