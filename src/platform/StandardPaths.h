#pragma once

#include <QString>

// The per-user and per-installation folders the program uses.
namespace StandardPaths {

// $XDG_DATA_HOME (default ~/.local/share) + "/" + bundleIdentifier.
QString applicationSupportFolder(const QString &bundleIdentifier);
// $XDG_CONFIG_HOME (default ~/.config) + "/" + bundleIdentifier.
QString configFolder(const QString &bundleIdentifier);
// $XDG_CONFIG_HOME (default ~/.config) + "/autostart".
QString autostartFolder();
// The installation's data folder (share/tacklet beside the program's bin/, in
// the build tree as in an installation; else the configured install prefix).
QString installationDataFolder();

} // namespace StandardPaths
