#pragma once

namespace MemoryRelease {

// Hands the heap's free pages back to the system, so that memory freed after
// a capture or a closed pin leaves the process's resident size. Cheap when
// there is little to give back.
void returnFreeMemory();

// The same a moment from now, once windows and images released with
// deleteLater are gone. Main thread.
void returnFreeMemorySoon();

} // namespace MemoryRelease
