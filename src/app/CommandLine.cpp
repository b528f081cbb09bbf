/*
 * Parses the program's arguments into a Parsed result, and answers help, version and refused
 * arguments without starting the program. parse and helpText each build a fresh QCommandLineParser
 * through describe, so both see the same option set, including Qt's own options, registered hidden
 * so that they pass. answerWithoutRunning turns a Parsed into output and an exit status, or into
 * nothing when the program should go on to run. has is a simpler exact-match check that needs no
 * parser.
 */
#include "CommandLine.h"

#include "app/AppEnvironment.h"

#include <QCommandLineParser>
#include <QTextStream>

namespace CommandLine {

namespace {

// The exit status for a Fail result, distinct from the 0 used for help and version.
constexpr int refusedArgumentsStatus = 2;

const QString description = QStringLiteral("Pin any part of the screen above your windows.");

QCommandLineOption helpOption()
{
    return QCommandLineOption({QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("?")},
                              QStringLiteral("Show this help and exit."));
}

QCommandLineOption versionOption()
{
    return QCommandLineOption({QStringLiteral("v"), QStringLiteral("version")},
                              QStringLiteral("Show the version, build and commit, and exit."));
}

QCommandLineOption captureOption()
{
    return QCommandLineOption(
        QStringLiteral("capture"),
        QStringLiteral("Start a capture in the running Tacklet, or start Tacklet and then the capture."));
}

QCommandLineOption pinOption()
{
    return QCommandLineOption(QStringLiteral("pin"),
                              QStringLiteral("Pin the picture files named after the options (PNG, JPEG, WebP) in "
                                             "the running Tacklet, or start Tacklet with them pinned."));
}

QCommandLineOption selfTestOption()
{
    return QCommandLineOption(QStringLiteral("self-test"),
                              QStringLiteral("Check the program's rules, print a PASS or FAIL line for each and "
                                             "exit with 0 when all pass."));
}

QCommandLineOption sendAnalyticsOption()
{
    return QCommandLineOption(QStringLiteral("send-analytics"),
                              QStringLiteral("Send usage statistics from a development build too."));
}

// Options that QGuiApplication reads and removes itself. The session manager
// restarts a program with -session, so refusing them would break restores.
QList<QCommandLineOption> qtOptions()
{
    QList<QCommandLineOption> options;
    const char *withValue[] = {"platform",
                               "platformpluginpath",
                               "platformtheme",
                               "plugin",
                               "qwindowgeometry",
                               "qwindowicon",
                               "qwindowtitle",
                               "display",
                               "name",
                               "title",
                               "session",
                               "style",
                               "stylesheet"};
    for (const char *name : withValue) {
        // Given a value name, so the argument that follows the option is taken as its value and
        // not seen as a positional argument.
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        options << option;
    }
    for (const char *name : {"reverse", "nograb", "dograb", "widgetcount"}) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        options << option;
    }
    return options;
}

// With single-dash words read as long options, "-session x" is the session option, not the letters
// s, e, s and so on.
void describe(QCommandLineParser &parser)
{
    // Qt's own options come with a single dash; ours take one or two.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(description);
    parser.addOptions(
        {helpOption(), versionOption(), captureOption(), pinOption(), selfTestOption(), sendAnalyticsOption()});
    parser.addOptions(qtOptions());
}

} // namespace

bool has(const QStringList &arguments, const char *argument)
{
    // Skips the program name at index 0 and compares whole arguments exactly, so the argument must
    // be spelled as passed, dashes included; a form with "=value" does not match.
    return arguments.mid(1).contains(QLatin1String(argument));
}

Parsed parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    describe(parser);
    Parsed parsed;
    // An unknown option or a missing value fails here, with Qt's own error text.
    if (!parser.parse(arguments)) {
        parsed.action = Parsed::Action::Fail;
        parsed.error = parser.errorText();
        return parsed;
    }
    const bool pin = parser.isSet(pinOption());
    // Positional arguments are accepted only as files for --pin: --pin alone fails, and a stray
    // argument without --pin fails, naming the first one.
    if (pin && parser.positionalArguments().isEmpty()) {
        parsed.action = Parsed::Action::Fail;
        parsed.error = QStringLiteral("--pin needs at least one file.");
        return parsed;
    }
    if (pin) {
        // Example: "tacklet --pin a.png b.jpg" gives pinFiles a.png and b.jpg.
        parsed.pinFiles = parser.positionalArguments();
    } else if (!parser.positionalArguments().isEmpty()) {
        parsed.action = Parsed::Action::Fail;
        parsed.error = QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().constFirst());
        return parsed;
    }
    // Help wins over version when both are given; the flags below are filled in either way.
    if (parser.isSet(helpOption()))
        parsed.action = Parsed::Action::ShowHelp;
    else if (parser.isSet(versionOption()))
        parsed.action = Parsed::Action::ShowVersion;
    parsed.capture = parser.isSet(captureOption());
    parsed.selfTest = parser.isSet(selfTestOption());
    parsed.sendAnalytics = parser.isSet(sendAnalyticsOption());
    return parsed;
}

QString helpText(const QString &programName)
{
    QCommandLineParser parser;
    describe(parser);
    // Qt names the program by its full path, or by a placeholder before the
    // application object exists; the first line is ours.
    QStringList lines = parser.helpText().split(u'\n');
    // split always returns at least one element, so the first line exists even for empty help
    // text.
    lines[0] = QStringLiteral("Usage: %1 [options]").arg(programName);
    return lines.join(u'\n');
}

QString versionText(const QString &version, const QString &buildNumber, const QString &gitCommit)
{
    // Example: "1.2.0", "42" and "abc123" give "Tacklet 1.2.0 (build 42, commit abc123)".
    return QStringLiteral("Tacklet %1 (build %2, commit %3)").arg(version, buildNumber, gitCommit);
}

std::optional<int> answerWithoutRunning(const Parsed &parsed, const QString &programName, QTextStream &out,
                                        QTextStream &err)
{
    switch (parsed.action) {
    case Parsed::Action::Run:
        return std::nullopt;
    case Parsed::Action::ShowHelp:
        out << helpText(programName);
        out.flush();
        return 0;
    case Parsed::Action::ShowVersion:
        out << versionText(AppEnvironment::shortVersion(), AppEnvironment::buildNumber(), AppEnvironment::gitCommit())
            << '\n';
        out.flush();
        return 0;
    case Parsed::Action::Fail:
        // The error goes to err, followed by a blank line and the full help.
        err << programName << ": " << parsed.error << "\n\n" << helpText(programName);
        err.flush();
        return refusedArgumentsStatus;
    }
    // Reached only by a value outside the four actions, which is treated like Run.
    return std::nullopt;
}

} // namespace CommandLine
