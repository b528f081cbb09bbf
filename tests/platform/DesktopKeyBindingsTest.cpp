/*
 * Tests the readers that turn desktop shortcut settings into modifier-and-keysym bindings: one GTK
 * accelerator string, a gsettings listing of GNOME keybindings, and a KDE global shortcuts file.
 * It also tests picking the desktop from its name list. The list readers return bindings in the
 * order they appear and skip entries that give none.
 */
#include "platform/DesktopKeyBindings.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

using namespace DesktopKeyBindings;

namespace {

// These are the modifier bits Binding carries. Tests combine them with |, so each is a distinct
// bit.
constexpr quint32 shift = 1;
constexpr quint32 control = 4;
constexpr quint32 alt = 8;
constexpr quint32 super = 0x40;

TEST(DesktopKeyBindings, GtkAccelerators)
{
    struct Row
    {
        const char *accelerator;
        std::optional<Binding> binding;
    };
    // Primary and Ctrl both read as control. A letter keeps its lowercase keysym under Shift
    // ('<Shift><Super>A' gives XKB_KEY_a), and key names match regardless of case ('page_up'). An
    // empty string, 'disabled', an unknown modifier or key, or an unclosed '<' gives no binding.
    const Row rows[] = {
        {"<Super>Left", Binding{super, XKB_KEY_Left}},
        {"<Primary><Shift>2", Binding{control | shift, XKB_KEY_2}},
        {"<Control><Alt>t", Binding{control | alt, XKB_KEY_t}},
        {"<Shift><Super>A", Binding{shift | super, XKB_KEY_a}},
        {"<Alt>F4", Binding{alt, XKB_KEY_F4}},
        {"Print", Binding{0, XKB_KEY_Print}},
        {"XF86AudioMute", Binding{0, XKB_KEY_XF86AudioMute}},
        {"<Ctrl>page_up", Binding{control, XKB_KEY_Page_Up}},
        {"", std::nullopt},
        {"disabled", std::nullopt},
        {"<Hyper>a", std::nullopt},
        {"<Super>NoSuchKey", std::nullopt},
        {"<Super", std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.accelerator);
        EXPECT_EQ(parseGtkAccelerator(QString::fromUtf8(row.accelerator)), row.binding);
    }
}

TEST(DesktopKeyBindings, GsettingsListingWithListsStringsAndEmptyValues)
{
    const QString output =
        QStringLiteral("org.gnome.desktop.wm.keybindings close ['<Alt>F4']\n"
                       "org.gnome.desktop.wm.keybindings switch-applications ['<Super>Tab', '<Alt>Tab']\n"
                       "org.gnome.desktop.wm.keybindings begin-move @as []\n"
                       "org.gnome.settings-daemon.plugins.media-keys screensaver '<Super>l'\n"
                       "org.gnome.settings-daemon.plugins.media-keys terminal ['']\n"
                       "org.gnome.settings-daemon.plugins.media-keys volume-step 6\n");
    // Single strings and every item of a list are read, in order, so switch-applications yields
    // two bindings. '@as []', [''] and a plain number like volume-step 6 add nothing.
    EXPECT_EQ(parseGsettingsListing(output),
              (QList<Binding>{{alt, XKB_KEY_F4}, {super, XKB_KEY_Tab}, {alt, XKB_KEY_Tab}, {super, XKB_KEY_l}}));
}

TEST(DesktopKeyBindings, KdeGlobalShortcutsKeepOnlyTheActiveOnes)
{
    const QString file =
        QStringLiteral("[kwin]\n"
                       "Expose=Ctrl+F9,Ctrl+F9,Toggle Present Windows (Current desktop)\n"
                       "Walk Through Windows=Alt+Tab\\tMeta+Tab,Alt+Tab,Walk Through Windows\n"
                       "Kill Window=none,Meta+Ctrl+Esc,Kill a Window\n"
                       "_k_friendly_name=KWin\n"
                       "[org.kde.spectacle.desktop]\n"
                       "RectangularRegionScreenShot=Meta+Shift+Print,Meta+Shift+Print,Capture Rectangular Region\n"
                       "[odd]\n"
                       "Comma=Ctrl+,,none,Comma\n");
    // Only the active field before the first comma counts: 'none' drops Kill Window, and a
    // tab-separated active value yields two bindings. Meta maps to super, keys like
    // _k_friendly_name are skipped, and 'Ctrl+,' keeps the comma as its key.
    EXPECT_EQ(parseKdeGlobalShortcuts(file), (QList<Binding>{{control, XKB_KEY_F9},
                                                             {alt, XKB_KEY_Tab},
                                                             {super, XKB_KEY_Tab},
                                                             {super | shift, XKB_KEY_Print},
                                                             {control, XKB_KEY_comma}}));
}

TEST(DesktopKeyBindings, DesktopsByTheirNames)
{
    // The value is a colon-separated list; a GNOME entry anywhere in it picks GNOME, and an empty
    // value gives Other.
    EXPECT_EQ(desktopFrom(QStringLiteral("ubuntu:GNOME")), Desktop::Gnome);
    EXPECT_EQ(desktopFrom(QStringLiteral("Budgie:GNOME")), Desktop::Gnome);
    EXPECT_EQ(desktopFrom(QStringLiteral("KDE")), Desktop::Kde);
    EXPECT_EQ(desktopFrom(QStringLiteral("XFCE")), Desktop::Other);
    EXPECT_EQ(desktopFrom(QString()), Desktop::Other);
}

} // namespace
