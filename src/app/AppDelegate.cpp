#include "AppDelegate.h"

#include "app/AppEnvironment.h"
#include "app/AppModel.h"
#include "app/CommandLine.h"
#include "app/LaunchServices.h"
#include "app/PreferencesStorage.h"
#include "capture/CaptureCoordinator.h"
#include "library/LibraryViewModel.h"
#include "menubar/StatusMenuController.h"
#include "platform/MainThread.h"

#include <QPointer>

AppDelegate::AppDelegate(LaunchServices &services, QStringList arguments, QObject *parent)
    : QObject(parent), m_services(services), m_arguments(std::move(arguments))
{}

// The status menu refers to the model, so it goes first.
AppDelegate::~AppDelegate()
{
    m_statusMenu.reset();
    m_model.reset();
}

std::optional<int> AppDelegate::applicationDidFinishLaunching()
{
    TACKLET_ASSERT_MAIN_THREAD();
    if (CommandLine::has(m_arguments, CommandLine::selfTest))
        return m_services.runSelfTest();
    if (m_services.isRunningTests())
        return std::nullopt;
    if (m_services.offerMoveToApplications())
        return std::nullopt;

    m_model = m_services.createModel();
    m_services.recordFirstLaunchDate();
    m_services.giveModelToWindowRouter(m_model.get());
    m_statusMenu = m_services.createStatusMenu(*m_model);

    QPointer<AppModel> weakModel = m_model.get();
    m_services.onCaptureShortcutKeyUp(m_model.get(), [weakModel] {
        if (weakModel)
            weakModel->startCapture();
    });
    // While the keys are held, the screen reader readies its memory, so that
    // the overlay is up sooner after the release.
    m_services.onCaptureShortcutKeyDown(m_model.get(), [weakModel] {
        if (weakModel)
            weakModel->coordinator().prepareToCapture();
    });
    m_services.onToggleAllPinsShortcutKeyUp(m_model.get(), [weakModel] {
        if (weakModel)
            weakModel->coordinator().toggleAllPins();
    });

    m_services.logActivity(QStringLiteral("app opened, ") + AppEnvironment::shortVersion());
    m_services.reportAppOpen(m_model->prefs().shareUsageStats());
    // Without a tray there is no icon to click: the window is the way in.
    if (!m_services.trayHostAvailable())
        m_services.showMainWindow();
    if (!m_model->prefs().hasSeenOnboarding())
        m_services.showOnboarding();
    return std::nullopt;
}

bool AppDelegate::applicationShouldHandleReopen(bool)
{
    TACKLET_ASSERT_MAIN_THREAD();
    m_services.showMainWindow();
    return true;
}
