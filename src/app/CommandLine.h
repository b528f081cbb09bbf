#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QTextStream;

// The program's command-line switches.
namespace CommandLine {

inline constexpr char selfTest[] = "--self-test";
inline constexpr char sendAnalytics[] = "--send-analytics";
inline constexpr char capture[] = "--capture";
inline constexpr char pin[] = "--pin";

// True when any argument (after the program name) is exactly the switch.
bool has(const QStringList &arguments, const char *argument);

struct Parsed
{
    enum class Action { Run, ShowHelp, ShowVersion, Fail };

    Action action = Action::Run;
    bool capture = false;
    bool selfTest = false;
    bool sendAnalytics = false;
    // --pin: the picture files that follow it, as given.
    QStringList pinFiles;
    // Why the arguments were refused, for Fail: "Unknown option 'x'."
    QString error;
};

// Reads the arguments (the program name first). The options Qt itself takes
// (-platform, -display, -session, …) are accepted and left to Qt.
Parsed parse(const QStringList &arguments);

// "Usage: tacklet [options]", the program's one-line description and the
// options, for --help.
QString helpText(const QString &programName);
// "Tacklet 1.0.0 (build 202612130342, commit 0123456789ab)"
QString versionText(const QString &version, const QString &buildNumber, const QString &gitCommit);

// Answers --help, --version and refused arguments on the given streams and
// gives the exit status (0, or 2 for refused arguments). Nothing when the
// program goes on to run.
std::optional<int> answerWithoutRunning(const Parsed &parsed, const QString &programName, QTextStream &out,
                                        QTextStream &err);

} // namespace CommandLine
