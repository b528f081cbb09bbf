#pragma once

#include <QString>
#include <functional>
#include <memory>

class AppModel;
class QObject;
class StatusMenuController;

// What the launch sequence calls, one operation per step, so the sequence can
// be run against recording stand-ins.
class LaunchServices
{
public:
    virtual ~LaunchServices() = default;

    virtual int runSelfTest() = 0;
    virtual bool isRunningTests() = 0;
    virtual bool offerMoveToApplications() = 0;
    virtual std::unique_ptr<AppModel> createModel() = 0;
    virtual void recordFirstLaunchDate() = 0;
    virtual void giveModelToWindowRouter(AppModel *model) = 0;
    virtual std::unique_ptr<StatusMenuController> createStatusMenu(AppModel &model) = 0;
    // Registers handler for every release of the capture shortcut, for as
    // long as context lives.
    virtual void onCaptureShortcutKeyUp(QObject *context, std::function<void()> handler) = 0;
    // Registers handler for every press of the capture shortcut: the release
    // that starts the capture follows a moment later.
    virtual void onCaptureShortcutKeyDown(QObject *, std::function<void()>) {}
    // The same for the shortcut that hides and shows every pin.
    virtual void onToggleAllPinsShortcutKeyUp(QObject *, std::function<void()>) {}
    virtual void logActivity(const QString &message) = 0;
    virtual void reportAppOpen(bool shareUsageStats) = 0;
    virtual void showOnboarding() = 0;
    virtual void showMainWindow() = 0;
    // False where no tray host runs: the main window is then the only way in.
    virtual bool trayHostAvailable() { return true; }
};
