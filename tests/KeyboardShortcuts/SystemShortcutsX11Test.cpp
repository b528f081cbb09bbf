/*
 * Checks that desktop keybindings count as used by the system. KDE bindings are read from a
 * kglobalshortcutsrc written into the generic config location, and GNOME window manager bindings
 * come through gsettings when it is present. XDG_CURRENT_DESKTOP picks which source applies, so
 * each test sets it and afterwards restores or unsets the old value and resets the shortcut state.
 */
#include "KeyboardShortcuts/CarbonKeyboardShortcuts.h"
#include "KeyboardShortcuts/KeyboardShortcutsState.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace KeyboardShortcuts;

namespace {

// The desktop's own bindings, read from its settings and found on the keys of
// a real X server's keymap.
TEST(SystemShortcutsOnX11, KdeBindingsCountAsUsedBySystem)
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    ASSERT_TRUE(QDir().mkpath(config));
    const QString path = config + QStringLiteral("/kglobalshortcutsrc");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Only the first field of each entry counts. Kill Window has none there and Meta+Ctrl+Esc
        // only in the second field, so it must not appear.
        file.write("[kwin]\n"
                   "Launch Terminal=Ctrl+Alt+T,none,Terminal\n"
                   "Show Desktop=Meta+D,Meta+D,Peek at Desktop\n"
                   "Kill Window=none,Meta+Ctrl+Esc,Kill a Window\n");
    }
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP");
    qputenv("XDG_CURRENT_DESKTOP", "KDE");

    // Ctrl maps to command and Meta to control, so Meta+D is expected as control plus D.
    const Shortcut controlAltT(Key::t, ModifierFlags(ModifierFlags::command | ModifierFlags::option));
    const Shortcut superD(Key::d, ModifierFlags(ModifierFlags::control));
    const Shortcut controlSuperEscape(Key::escape, ModifierFlags(ModifierFlags::command | ModifierFlags::control));
    const QList<Shortcut> system = CarbonKeyboardShortcuts::systemShortcuts();
    EXPECT_TRUE(system.contains(controlAltT));
    EXPECT_TRUE(system.contains(superD));
    EXPECT_FALSE(system.contains(controlSuperEscape)) << "only the active bindings count";
    EXPECT_TRUE(CarbonKeyboardShortcuts::isUsedBySystem(controlAltT));
    // Ctrl+Alt+Y is not in the file, so it counts as free.
    EXPECT_FALSE(CarbonKeyboardShortcuts::isUsedBySystem(
        Shortcut(Key::y, ModifierFlags(ModifierFlags::command | ModifierFlags::option))));

    // Elsewhere the file means nothing.
    qputenv("XDG_CURRENT_DESKTOP", "XFCE");
    EXPECT_FALSE(CarbonKeyboardShortcuts::systemShortcuts().contains(controlAltT));

    // A null value means the variable was unset before, so it is unset again rather than set to
    // empty.
    if (desktop.isNull())
        qunsetenv("XDG_CURRENT_DESKTOP");
    else
        qputenv("XDG_CURRENT_DESKTOP", desktop);
    QFile::remove(path);
    detail::resetForTesting();
}

TEST(SystemShortcutsOnX11, GnomeBindingsCountAsUsedBySystem)
{
    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    QProcess probe;
    if (!gsettings.isEmpty()) {
        probe.start(gsettings, {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.wm.keybindings"),
                                QStringLiteral("close")});
        probe.waitForFinished(5000);
    }
    // The test is skipped unless gsettings exists, succeeds and reports Alt+F4 for close.
    if (gsettings.isEmpty() || probe.exitCode() != 0 || !probe.readAll().contains("<Alt>F4"))
        GTEST_SKIP() << "no gsettings with GNOME's window manager bindings on this machine";

    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP");
    // A colon-separated desktop list is expected to work when GNOME is one of its entries.
    qputenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    // gsettings' Alt+F4 is expected in the list as option plus F4.
    const Shortcut altF4(Key::f4, ModifierFlags(ModifierFlags::option));
    EXPECT_TRUE(CarbonKeyboardShortcuts::systemShortcuts().contains(altF4));
    EXPECT_TRUE(CarbonKeyboardShortcuts::isUsedBySystem(altF4));
    if (desktop.isNull())
        qunsetenv("XDG_CURRENT_DESKTOP");
    else
        qputenv("XDG_CURRENT_DESKTOP", desktop);
    detail::resetForTesting();
}

} // namespace
