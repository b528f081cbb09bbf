/*
 * Carries out each launch step by forwarding to the program's free functions, the shared
 * WindowRouter, the shortcut subsystem, analytics or Qt. The store and the permission given at
 * construction are passed to each AppModel it creates.
 */
#include "StandardLaunchServices.h"

#include "KeyboardShortcuts/KeyboardShortcuts.h"
#include "app/ActivityLog.h"
#include "app/AppEnvironment.h"
#include "app/AppModel.h"
#include "app/SelfTest.h"
#include "app/WindowRouter.h"
#include "install/FirstLaunchRecord.h"
#include "install/MoveToApplications.h"
#include "menubar/StatusMenuController.h"
#include "stats/Analytics.h"

#include <QSystemTrayIcon>
#include <QTextStream>
#include <cstdio>

StandardLaunchServices::StandardLaunchServices(QStringList arguments, UserDefaults &defaults,
                                               ScreenRecordingPermission &permission)
    : m_arguments(std::move(arguments)), m_defaults(defaults), m_permission(permission)
{}

int StandardLaunchServices::runSelfTest()
{
    // The report goes to standard output, and the run's status, 0 or 1, becomes the step's result.
    QTextStream out(stdout);
    return SelfTest::run(SelfTest::allChecks(), out);
}

bool StandardLaunchServices::isRunningTests()
{
    return AppEnvironment::isRunningTests();
}

bool StandardLaunchServices::offerMoveToApplications()
{
    // The :: prefix calls the global function of the same name. Without it the call would resolve
    // to this member and recurse; the same holds for the first-launch and activity steps below.
    return ::offerMoveToApplications();
}

std::unique_ptr<AppModel> StandardLaunchServices::createModel()
{
    return std::make_unique<AppModel>(m_defaults, m_permission);
}

void StandardLaunchServices::recordFirstLaunchDate()
{
    ::recordFirstLaunchDate(m_defaults);
}

void StandardLaunchServices::giveModelToWindowRouter(AppModel *model)
{
    WindowRouter::shared().setModel(model);
}

std::unique_ptr<StatusMenuController> StandardLaunchServices::createStatusMenu(AppModel &model)
{
    return std::make_unique<StatusMenuController>(model);
}

void StandardLaunchServices::onCaptureShortcutKeyUp(QObject *context, std::function<void()> handler)
{
    // The key-up and key-down steps both register on the captureScreen name, one for release and
    // one for press. context bounds how long each handler stays registered.
    KeyboardShortcuts::onKeyUp(KeyboardShortcuts::Name::captureScreen(), context, std::move(handler));
}

void StandardLaunchServices::onCaptureShortcutKeyDown(QObject *context, std::function<void()> handler)
{
    KeyboardShortcuts::onKeyDown(KeyboardShortcuts::Name::captureScreen(), context, std::move(handler));
}

void StandardLaunchServices::onToggleAllPinsShortcutKeyUp(QObject *context, std::function<void()> handler)
{
    KeyboardShortcuts::onKeyUp(KeyboardShortcuts::Name::toggleAllPins(), context, std::move(handler));
}

void StandardLaunchServices::logActivity(const QString &message)
{
    ::logActivity(message);
}

void StandardLaunchServices::reportAppOpen(bool shareUsageStats)
{
    // Passes the user's share preference on; the other arguments are fixed for the app-open
    // report.
    Analytics::sendEvents(0, 0, true, shareUsageStats);
}

void StandardLaunchServices::showOnboarding()
{
    WindowRouter::shared().showOnboarding();
}

void StandardLaunchServices::showMainWindow()
{
    WindowRouter::shared().show();
}

bool StandardLaunchServices::trayHostAvailable()
{
    // Qt's answer for the current session; when it is false the launch relies on the main window.
    return QSystemTrayIcon::isSystemTrayAvailable();
}
