/*
 * Declares the production LaunchServices. It overrides every step, including those with default
 * bodies, so capture key-down, the pin toggle shortcut and the tray check do real work here.
 */
#pragma once

#include "app/LaunchServices.h"

#include <QStringList>

class ScreenRecordingPermission;
class UserDefaults;

// The launch steps as the running program performs them.
class StandardLaunchServices : public LaunchServices
{
public:
    // Keeps references to the store and the permission, which the caller must keep alive as long
    // as this object.
    StandardLaunchServices(QStringList arguments, UserDefaults &defaults, ScreenRecordingPermission &permission);

    int runSelfTest() override;
    bool isRunningTests() override;
    bool offerMoveToApplications() override;
    std::unique_ptr<AppModel> createModel() override;
    void recordFirstLaunchDate() override;
    void giveModelToWindowRouter(AppModel *model) override;
    std::unique_ptr<StatusMenuController> createStatusMenu(AppModel &model) override;
    void onCaptureShortcutKeyUp(QObject *context, std::function<void()> handler) override;
    void onCaptureShortcutKeyDown(QObject *context, std::function<void()> handler) override;
    void onToggleAllPinsShortcutKeyUp(QObject *context, std::function<void()> handler) override;
    void logActivity(const QString &message) override;
    void reportAppOpen(bool shareUsageStats) override;
    void showOnboarding() override;
    void showMainWindow() override;
    bool trayHostAvailable() override;

private:
    // The full argument list, program name first, as passed at construction.
    QStringList m_arguments;
    UserDefaults &m_defaults;
    ScreenRecordingPermission &m_permission;
};
