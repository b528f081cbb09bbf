#pragma once

#include <QtGlobal>

namespace MemoryRelease {

// Hands the heap's free pages back to the system, so that memory freed after
// a capture or a closed pin leaves the process's resident size. Cheap when
// there is little to give back.
void returnFreeMemory();

// The same a moment from now, once windows and images released with
// deleteLater are gone. Main thread.
void returnFreeMemorySoon();

// After this, large blocks come from the heap and freed memory stays mapped
// until it is given back above, instead of going back to the system on
// every free: a capture that follows another reuses memory that is already
// in place rather than faulting in fresh pages (which costs more than the
// copies themselves). All threads share one heap. Call once, before any
// other thread starts.
void keepFreedMemoryForReuse();

// Gives the free pages back once nothing asked for this for a while (ten
// seconds): captures in a row keep their memory warm, an idle program is
// small. Main thread.
void returnFreeMemoryWhenIdle();

// Writes to every page of the block, so that the system puts each in place
// now rather than at the first real write. Any thread.
void touchEveryPage(void *data, qint64 bytes);

// Makes sure the heap holds this many bytes of free memory already in place,
// touching it on a worker thread: while the user still drags, the memory the
// capture will need is readied, so that the copies after the mouse-up write
// into pages that exist (free memory already in place is only walked over).
// Given back with the rest above.
void prepareFreeMemory(qint64 bytes);

} // namespace MemoryRelease
