#include "GlobalHotKeys.h"

#include "platform/XcbGlobalHotKeys.h"

namespace {
GlobalHotKeys *sharedOverride = nullptr;
}

GlobalHotKeys &GlobalHotKeys::shared()
{
    if (sharedOverride)
        return *sharedOverride;
    // Made on first use, once Qt is connected to the display.
    static XcbGlobalHotKeys *x11 = new XcbGlobalHotKeys;
    return *x11;
}

void GlobalHotKeys::setShared(GlobalHotKeys *hotKeys)
{
    sharedOverride = hotKeys;
}
