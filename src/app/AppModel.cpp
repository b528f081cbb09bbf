/*
 * Holds the main window's section, the rating flag and a cached screen-recording permission, and
 * signals a change to each only when the value differs. The constructor creates the preferences,
 * library, capture coordinator and updater as Qt children and links the coordinator to the
 * library. It then starts a two-second timer that queues a permission check on each tick.
 * startCapture reads the cached flag to choose between capturing and asking for access.
 */
#include "AppModel.h"

#include "app/PreferencesStorage.h"
#include "capture/CaptureCoordinator.h"
#include "capture/ScreenCaptureService.h"
#include "install/Updater.h"
#include "library/LibraryViewModel.h"
#include "platform/MainThread.h"

// Members are initialised in declaration order, so the permission reference is bound before the
// initial access check reads it.
AppModel::AppModel(UserDefaults &defaults, ScreenRecordingPermission &permission, QObject *parent)
    : QObject(parent),
      m_prefs(new PreferencesStorage(defaults, this)),
      m_library(new LibraryViewModel(this)),
      m_coordinator(new CaptureCoordinator(defaults, this)),
      m_updater(new Updater(defaults, this)),
      m_permission(permission),
      m_screenRecordingAllowed(ScreenCaptureService::hasScreenRecordingAccess(permission))
{
    TACKLET_ASSERT_MAIN_THREAD();
    m_coordinator->setLibrary(m_library);
    m_permissionWatch.setInterval(permissionWatchIntervalMs);
    connect(&m_permissionWatch, &QTimer::timeout, this, [this] {
        // Queued, so each check runs later from the event loop rather than inside the timer's
        // timeout handler.
        QMetaObject::invokeMethod(this, &AppModel::refreshScreenRecordingPermission, Qt::QueuedConnection);
    });
    m_permissionWatch.start();
}

AppModel::~AppModel() = default;

QList<AppModel::Section> AppModel::allSections()
{
    return {Section::Captures, Section::Settings, Section::Support, Section::About};
}

QString AppModel::rawValue(Section section)
{
    switch (section) {
    case Section::Captures:
        return QStringLiteral("Captures");
    case Section::Settings:
        return QStringLiteral("Settings");
    case Section::Support:
        return QStringLiteral("Support");
    case Section::About:
        return QStringLiteral("About");
    }
    // Reached only by a value outside the four enumerators, which gives an empty title.
    return {};
}

void AppModel::setSection(Section section)
{
    TACKLET_ASSERT_MAIN_THREAD();
    if (section == m_section)
        return;
    m_section = section;
    Q_EMIT sectionChanged(section);
}

void AppModel::setShowRating(bool show)
{
    TACKLET_ASSERT_MAIN_THREAD();
    if (show == m_showRating)
        return;
    m_showRating = show;
    Q_EMIT showRatingChanged(show);
}

void AppModel::startCapture()
{
    TACKLET_ASSERT_MAIN_THREAD();
    // The flag can lag the real permission by up to one watch interval, 2000 ms.
    if (m_screenRecordingAllowed)
        m_coordinator->beginCapture();
    else
        ScreenCaptureService::requestScreenRecordingAccess(m_prefs->defaults(), m_permission);
}

void AppModel::refreshScreenRecordingPermission()
{
    TACKLET_ASSERT_MAIN_THREAD();
    const bool allowed = ScreenCaptureService::hasScreenRecordingAccess(m_permission);
    if (allowed == m_screenRecordingAllowed)
        return;
    m_screenRecordingAllowed = allowed;
    Q_EMIT screenRecordingAllowedChanged(allowed);
}
