#include "MemoryRelease.h"

#include <QCoreApplication>
#include <QTimer>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace MemoryRelease {

void returnFreeMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

void returnFreeMemorySoon()
{
    // Several requests in a row give one trim.
    static bool pending = false;
    if (pending || !QCoreApplication::instance())
        return;
    pending = true;
    QTimer::singleShot(200, QCoreApplication::instance(), [] {
        pending = false;
        returnFreeMemory();
    });
}

} // namespace MemoryRelease
