/*
 * Test double for the screen recording permission: preflight answers with allowed, and calls to
 * each of the three methods are counted.
 */
#pragma once

#include "platform/ScreenRecordingPermission.h"

class FakeScreenRecordingPermission : public ScreenRecordingPermission
{
public:
    bool preflight() override
    {
        ++preflightCount;
        return allowed;
    }
    void requestAccess() override { ++requestCount; }
    void openSettings() override { ++openSettingsCount; }

    bool allowed = true;
    int preflightCount = 0;
    int requestCount = 0;
    int openSettingsCount = 0;
};
