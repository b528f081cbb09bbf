#pragma once

// Anonymous usage counts.
namespace Analytics {

void sendEvents(int width, int height, bool isAppOpen, bool shareUsageStats);

} // namespace Analytics
