#pragma once

// Every key kept in the per-user defaults store. The shortcut subsystem adds
// "KeyboardShortcuts_" + a shortcut's name.
namespace PreferenceKeys {

inline constexpr char shutterSoundEnabled[] = "shutterSoundEnabled";
inline constexpr char hasSeenOnboarding[] = "hasSeenOnboarding";
inline constexpr char shareUsageStats[] = "shareUsageStats";
inline constexpr char ratedVersion[] = "ratedVersion";
inline constexpr char askedScreenRecording[] = "askedScreenRecording";
// The desktop portal's restore token for the screen cast the user allowed
// (Wayland sessions): handed back at the next launch so the grant holds.
inline constexpr char screenCastRestoreToken[] = "screenCastRestoreToken";
inline constexpr char mainWindowSizedByUser[] = "mainWindowSizedByUser";
// The main window's last frame, "x y width height" in logical pixels.
inline constexpr char mainWindowFrame[] = "mainWindowFrame";
inline constexpr char moveToApplicationsDontAsk[] = "moveToApplicationsDontAsk";
inline constexpr char analyticsClientID[] = "analyticsClientID";
inline constexpr char tipPromptFirstLaunchDate[] = "tipPrompt_firstLaunchDate";
inline constexpr char onboardingPage[] = "onboardingPage";
// The updater's own settings: the automatic daily check (on unless turned off)
// and the time of the last successful check in seconds since 1970.
inline constexpr char automaticallyChecksForUpdates[] = "automaticallyChecksForUpdates";
inline constexpr char lastUpdateCheckDate[] = "lastUpdateCheckDate";

} // namespace PreferenceKeys
