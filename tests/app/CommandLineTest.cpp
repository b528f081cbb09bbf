/*
 * Tests the command-line parser on argument lists, then runs the real program binary as a child
 * process. parse returns a Parsed value with an action (Run, ShowHelp, ShowVersion or Fail), the
 * capture and self-test flags, any pin files and an error text. The table cases cover switch
 * order, Qt's own options, unknown options, unexpected values and --pin. The process tests check
 * the help and version output, and the exit status and messages for refused arguments.
 */
#include "app/CommandLine.h"

#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using Action = CommandLine::Parsed::Action;

// parse expects the program name first, as in a real argument vector, so the cases list only what
// follows it.
QStringList withProgram(QStringList arguments)
{
    arguments.prepend(QStringLiteral("tacklet"));
    return arguments;
}

TEST(CommandLineParse, ReadsSwitchesAnywhereAndRefusesWhatItDoesNotKnow)
{
    struct Case
    {
        QStringList arguments;
        Action action;
        bool capture;
        bool selfTest;
        const char *error;
    };
    // Help wins over version in either order and still records --capture.
    const Case cases[] = {
        {{}, Action::Run, false, false, ""},
        {{QStringLiteral("--capture")}, Action::Run, true, false, ""},
        {{QStringLiteral("--send-analytics"), QStringLiteral("--self-test")}, Action::Run, false, true, ""},
        {{QStringLiteral("--capture"), QStringLiteral("--help")}, Action::ShowHelp, true, false, ""},
        {{QStringLiteral("-h")}, Action::ShowHelp, false, false, ""},
        {{QStringLiteral("--version"), QStringLiteral("--help")}, Action::ShowHelp, false, false, ""},
        {{QStringLiteral("-v")}, Action::ShowVersion, false, false, ""},
        // Qt's own options, among them the session manager's restart.
        {{QStringLiteral("-session"), QStringLiteral("1234abc"), QStringLiteral("--capture")},
         Action::Run,
         true,
         false,
         ""},
        {{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("-reverse")},
         Action::Run,
         false,
         false,
         ""},
        {{QStringLiteral("--self-tests")}, Action::Fail, false, false, "Unknown option 'self-tests'."},
        {{QStringLiteral("--capture=now")}, Action::Fail, false, false, "Unexpected value after '--capture'."},
        {{QStringLiteral("-x")}, Action::Fail, false, false, "Unknown option 'x'."},
        {{QStringLiteral("capture")}, Action::Fail, false, false, "Unexpected argument 'capture'."},
        {{QStringLiteral("--pin")}, Action::Fail, false, false, "--pin needs at least one file."},
    };
    for (const Case &c : cases) {
        const CommandLine::Parsed parsed = CommandLine::parse(withProgram(c.arguments));
        const std::string name = c.arguments.join(u' ').toStdString();
        EXPECT_EQ(parsed.action, c.action) << name;
        EXPECT_EQ(parsed.error, QString::fromLatin1(c.error)) << name;
        // Flags are not compared for failures, so the flag values in failing rows are ignored.
        if (parsed.action != Action::Fail) {
            EXPECT_EQ(parsed.capture, c.capture) << name;
            EXPECT_EQ(parsed.selfTest, c.selfTest) << name;
        }
    }
}

TEST(CommandLineParse, PinTakesEveryFileAfterTheOptions)
{
    const struct
    {
        QStringList arguments;
        QStringList files;
    } cases[] = {
        {{QStringLiteral("--pin"), QStringLiteral("a.png"), QStringLiteral("b c.jpg")}, {"a.png", "b c.jpg"}},
        {{QStringLiteral("a.png"), QStringLiteral("--pin")}, {"a.png"}},
        {{QStringLiteral("--pin"), QStringLiteral("--"), QStringLiteral("-odd.png")}, {"-odd.png"}},
    };
    // Files may come before or after --pin, and "--" ends option parsing, so a name starting with
    // a dash is taken as a file.
    for (const auto &c : cases) {
        const CommandLine::Parsed parsed = CommandLine::parse(withProgram(c.arguments));
        EXPECT_EQ(parsed.action, Action::Run) << parsed.error.toStdString();
        EXPECT_EQ(parsed.pinFiles, c.files);
    }
}

// Outcome of one run; status stays -1 when the program timed out or did not exit normally.
struct ProgramRun
{
    int status = -1;
    QString out;
    QString err;
};

// The real program with no display at all: everything here answers before
// a window system would be needed.
ProgramRun runTacklet(const QStringList &arguments)
{
    QProcess process;
    // Removing the display variables leaves no window system to connect to, so help, version and
    // errors must be answered before one is needed.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(environment);
    // TACKLET_BINARY is a macro giving the path of the program under test.
    process.start(QStringLiteral(TACKLET_BINARY), arguments);
    ProgramRun run;
    // A run longer than 20 seconds is killed and reported with status -1 and no output.
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

TEST(CommandLineProgram, AnswersHelpAndVersionAndRefusesUnknownOptionsWithStatusTwo)
{
    const ProgramRun help = runTacklet({QStringLiteral("--help")});
    EXPECT_EQ(help.status, 0) << help.err.toStdString();
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: tacklet [options]\n"))) << help.out.toStdString();
    // Every listed switch must appear in the help text.
    for (const char *option : {"--help", "--version", "--capture", "--self-test", "--send-analytics"})
        EXPECT_TRUE(help.out.contains(QLatin1String(option))) << option;
    EXPECT_FALSE(help.out.contains(QStringLiteral("-session"))) << "Qt's own options stay out of the help";
    EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();

    const ProgramRun version = runTacklet({QStringLiteral("--version")});
    EXPECT_EQ(version.status, 0);
    // The version output is one line: the name, the version, a 12-digit build number and a commit.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Tacklet 1\\.0\\.0 \\(build \\d{12}, commit \\S+\\)\\n$"))
                    .match(version.out)
                    .hasMatch())
        << version.out.toStdString();

    // An unknown option and a stray argument are each refused with status 2, even after a valid
    // --capture.
    for (const QString &refused : {QStringLiteral("--bogus"), QStringLiteral("leftover")}) {
        const ProgramRun run = runTacklet({QStringLiteral("--capture"), refused});
        EXPECT_EQ(run.status, 2) << refused.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
        const QStringList lines = run.err.split(u'\n');
        EXPECT_TRUE(lines.first().startsWith(QStringLiteral("tacklet: "))) << run.err.toStdString();
        // The first error line names the refused argument; for an option, the two leading dashes
        // are dropped, so "--bogus" appears as "bogus".
        EXPECT_TRUE(lines.first().contains(refused.mid(refused.startsWith(u'-') ? 2 : 0))) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("\nUsage: tacklet [options]\n"))) << run.err.toStdString();
    }
}

} // namespace
