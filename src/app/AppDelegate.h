#pragma once

#include <QObject>
#include <QStringList>
#include <memory>
#include <optional>

class AppModel;
class LaunchServices;
class StatusMenuController;

// Brings the system up in its fixed order and answers the desktop's requests
// to the running application.
class AppDelegate : public QObject
{
    Q_OBJECT

public:
    AppDelegate(LaunchServices &services, QStringList arguments, QObject *parent = nullptr);
    ~AppDelegate() override;

    // Runs the launch sequence. Gives the exit status when the process must
    // end at once (the self-check); nothing when it goes on running.
    std::optional<int> applicationDidFinishLaunching();

    // The program was opened again while running: brings the main window
    // forward without changing its section.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);

    AppModel *model() const { return m_model.get(); }
    StatusMenuController *statusMenu() const { return m_statusMenu.get(); }

private:
    LaunchServices &m_services;
    QStringList m_arguments;
    std::unique_ptr<AppModel> m_model;
    std::unique_ptr<StatusMenuController> m_statusMenu;
};
