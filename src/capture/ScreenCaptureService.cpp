#include "ScreenCaptureService.h"

#include "app/PreferenceKeys.h"
#include "platform/MainThread.h"
#include "platform/ScreenRecordingPermission.h"
#include "platform/UserDefaults.h"

namespace ScreenCaptureService {

bool hasScreenRecordingAccess(ScreenRecordingPermission &permission)
{
    return permission.preflight();
}

void requestScreenRecordingAccess(UserDefaults &defaults, ScreenRecordingPermission &permission)
{
    TACKLET_ASSERT_MAIN_THREAD();
    const QString asked = QLatin1String(PreferenceKeys::askedScreenRecording);
    if (defaults.boolValue(asked)) {
        openScreenRecordingSettings(permission);
        return;
    }
    defaults.setValue(asked, true);
    permission.requestAccess();
}

void openScreenRecordingSettings(ScreenRecordingPermission &permission)
{
    TACKLET_ASSERT_MAIN_THREAD();
    permission.openSettings();
}

} // namespace ScreenCaptureService
