// Runs the offer to move into the applications folder in a process of its
// own, as the program does at launch, with a scripted answer in place of the
// message box:
//
//   tacklet_move_helper move|move-dont-ask|not-now SYSTEM_APPLICATIONS_FOLDER
//
// The AppImage is $APPIMAGE, the home folder $HOME. Writes this process's id to
// $MOVE_HELPER_PID_FILE, prints the offer's own lines and then what the prompt
// was asked and what was stored. Exits with 3 when a move is under way (after
// lingering a little, so that a relaunch that did not wait would show), else 0.
#include "install/MoveToApplications.h"
#include "platform/InMemoryUserDefaults.h"

#include <QApplication>
#include <QFile>
#include <QTextStream>
#include <QThread>

namespace {

class ScriptedPrompt : public MoveToApplications::Prompt
{
public:
    ScriptedPrompt(MoveToApplications::Answer answer, QTextStream &out) : m_answer(answer), m_out(out) {}

    MoveToApplications::Answer ask(ApplicationsFolder::Location location) override
    {
        m_out << "asked from "
              << (location == ApplicationsFolder::Location::RemovableDisk ? "a removable disk" : "elsewhere") << '\n';
        m_out.flush();
        return m_answer;
    }

    void showFailure() override
    {
        m_out << "failure alert shown\n";
        m_out.flush();
    }

private:
    MoveToApplications::Answer m_answer;
    QTextStream &m_out;
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3)
        return 64;

    QFile pidFile(qEnvironmentVariable("MOVE_HELPER_PID_FILE"));
    if (pidFile.open(QIODevice::WriteOnly))
        pidFile.write(QByteArray::number(QCoreApplication::applicationPid()));
    pidFile.close();

    MoveToApplications::Answer answer;
    answer.choice = arguments[1] == QLatin1String("not-now") ? MoveToApplications::Answer::Choice::NotNow
                                                             : MoveToApplications::Answer::Choice::Move;
    answer.dontAskAgain = arguments[1] == QLatin1String("move-dont-ask");

    QTextStream out(stdout);
    ScriptedPrompt prompt(answer, out);
    InMemoryUserDefaults defaults;
    MoveToApplications::Environment environment = MoveToApplications::Environment::current();
    environment.channel = QStringLiteral("release");
    environment.systemApplications = arguments[2];

    const bool moving = MoveToApplications::offer(environment, defaults, prompt, out);
    out << "dontAsk=" << (defaults.boolValue(QStringLiteral("moveToApplicationsDontAsk")) ? "true" : "false") << '\n';
    out.flush();
    if (!moving)
        return 0;
    QThread::msleep(800);
    // The offer asked the application to quit; the loop ends on that request.
    app.exec();
    return 3;
}
