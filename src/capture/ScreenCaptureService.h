#pragma once

class ScreenRecordingPermission;
class UserDefaults;

// The only contact with the screen-reading permission.
namespace ScreenCaptureService {

bool hasScreenRecordingAccess(ScreenRecordingPermission &permission);
// The first request asks the desktop for access and remembers that it asked;
// every later one opens the desktop's privacy settings.
void requestScreenRecordingAccess(UserDefaults &defaults, ScreenRecordingPermission &permission);
void openScreenRecordingSettings(ScreenRecordingPermission &permission);

} // namespace ScreenCaptureService
