#include "MoveToApplications.h"

#include "app/AppEnvironment.h"
#include "app/PreferenceKeys.h"
#include "install/ApplicationCopy.h"
#include "install/MoveToApplicationsAlert.h"
#include "platform/MainThread.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>

namespace MoveToApplications {

namespace {

QString resolved(const QString &path)
{
    return path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
}

void startRelaunch(qint64 processId, const QString &destination)
{
    // A relaunch that cannot start leaves the copy in place for the user to
    // open; the application quits all the same.
    QProcess::startDetached(QStringLiteral("/bin/sh"),
                            {QStringLiteral("-c"), ApplicationsFolder::relaunchScript(processId, destination)});
}

void quitSoon()
{
    // At launch the event loop is not running yet; the quit waits for it.
    if (QCoreApplication *application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, &QCoreApplication::quit, Qt::QueuedConnection);
}

} // namespace

Environment Environment::current()
{
    Environment environment;
    environment.channel = AppEnvironment::channel();
    environment.appImage = qEnvironmentVariable("APPIMAGE");
    environment.home = QDir::homePath();
    environment.processId = QCoreApplication::applicationPid();
    return environment;
}

bool offer(const Environment &environment, UserDefaults &defaults, Prompt &prompt, QTextStream &out)
{
    const QString appImage = resolved(environment.appImage);
    ApplicationsFolder::Situation situation;
    situation.channel = environment.channel;
    situation.appImagePath = appImage;
    situation.home = environment.home;
    situation.resolvedHome = resolved(environment.home);
    situation.dontAsk = defaults.boolValue(QString::fromLatin1(PreferenceKeys::moveToApplicationsDontAsk));
    const std::optional<ApplicationsFolder::Location> location = ApplicationsFolder::offerLocation(situation);
    if (!location)
        return false;

    const Answer answer = prompt.ask(*location);
    if (answer.dontAskAgain)
        defaults.setValue(QString::fromLatin1(PreferenceKeys::moveToApplicationsDontAsk), true);
    if (answer.choice == Answer::Choice::NotNow) {
        out << "Move to Applications: not now\n";
        out.flush();
        return false;
    }

    const QString folder = ApplicationsFolder::targetFolder(environment.systemApplications, environment.home);
    const ApplicationCopy::Result copy = ApplicationCopy::copyIntoFolder(appImage, folder);
    if (!copy.succeeded()) {
        out << "Move to Applications failed: " << copy.error << '\n';
        out.flush();
        prompt.showFailure();
        return false;
    }
    out << "Move to Applications: moved to "
        << ApplicationsFolder::folderLabel(QFileInfo(copy.destination).path(), environment.systemApplications) << '\n';
    out.flush();

    // A copy on a removable disk stays there; any other goes to the trash,
    // where the user can still get it back. The running program keeps its
    // open file, so moving it away now does not disturb it.
    if (*location == ApplicationsFolder::Location::Elsewhere)
        ApplicationCopy::moveToTrash(appImage);
    startRelaunch(environment.processId, copy.destination);
    quitSoon();
    return true;
}

} // namespace MoveToApplications

bool offerMoveToApplications()
{
    TACKLET_ASSERT_MAIN_THREAD();
    MoveToApplicationsAlert alert;
    QTextStream out(stdout);
    return MoveToApplications::offer(MoveToApplications::Environment::current(), UserDefaults::standard(), alert, out);
}
