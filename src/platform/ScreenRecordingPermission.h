#pragma once

// Whether the process may read the screen, and how to ask for it.
class ScreenRecordingPermission
{
public:
    virtual ~ScreenRecordingPermission() = default;

    // Never prompts.
    virtual bool preflight() = 0;
    // Asks the desktop to grant access (where it has such a prompt).
    virtual void requestAccess() = 0;
    // Opens the desktop's privacy settings, where one is known.
    virtual void openSettings() = 0;
};
