#pragma once

#include <QByteArray>
#include <QString>

// Whether the desktop asks programs not to animate. GNOME-family desktops keep
// it in org.gnome.desktop.interface enable-animations, KDE Plasma as an
// animation speed of 0 in kdeglobals; other desktops have no such switch.
namespace ReduceMotion {

// Read once, on first use.
bool desktopReducesMotion();

// The rules, for any input.
bool gnomeAnimationsOff(const QByteArray &gsettingsOutput);
bool kdeAnimationsOff(const QString &kdeglobalsPath);

} // namespace ReduceMotion
