#pragma once

#include "KeyboardShortcuts/Shortcut.h"

// Internal entry points of the shortcut subsystem.
namespace KeyboardShortcuts::detail {

// Called by every new Name: sets up the menu watch once per process.
void didCreateName();

// Dispatch of a pressed or released combination to handlers and streams.
void handleOnKeyDown(const Shortcut &shortcut);
void handleOnKeyUp(const Shortcut &shortcut);

// Called by the menu watch.
void menuDidBeginTracking();
void menuDidEndTracking();

// Forgets every handler, stream, registration and switch. For tests.
void resetForTesting();

} // namespace KeyboardShortcuts::detail
