#pragma once

#include <QStringList>

// The program's command-line switches.
namespace CommandLine {

inline constexpr char selfTest[] = "--self-test";
inline constexpr char sendAnalytics[] = "--send-analytics";
inline constexpr char capture[] = "--capture";

// True when any argument (after the program name) is exactly the switch.
bool has(const QStringList &arguments, const char *argument);

} // namespace CommandLine
