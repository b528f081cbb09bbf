/*
 * Chooses the process-wide hot-key service: a test's override when one is set, else a system
 * service built once and never deleted.
 */
#include "GlobalHotKeys.h"

#include "platform/DesktopPortal.h"
#include "platform/PortalGlobalHotKeys.h"
#include "platform/XcbGlobalHotKeys.h"

namespace {
GlobalHotKeys *sharedOverride = nullptr;
}

GlobalHotKeys &GlobalHotKeys::shared()
{
    // Checked before the static below, so if an override is set first, the system service is never
    // built.
    if (sharedOverride)
        return *sharedOverride;
    // Made on first use, once Qt is connected to the display.
    static GlobalHotKeys *system = []() -> GlobalHotKeys * {
        if (DesktopPortal::isWaylandSession() && PortalGlobalHotKeys::isOffered(QDBusConnection::sessionBus()))
            return new PortalGlobalHotKeys;
        return new XcbGlobalHotKeys;
    }();
    return *system;
}

void GlobalHotKeys::setShared(GlobalHotKeys *hotKeys)
{
    sharedOverride = hotKeys;
}
