#pragma once

#include "platform/ScreenRecordingPermission.h"

// Plain X11 needs no permission: reading the screen works exactly when a 1 x 1
// read of the root window works. Under XWayland it reads black for other
// clients' windows, so it counts as off there.
class X11ScreenRecordingPermission : public ScreenRecordingPermission
{
public:
    bool preflight() override;
    void requestAccess() override;
    void openSettings() override;
};
