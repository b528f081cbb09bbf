#include "MemoryRelease.h"

#include <QCoreApplication>
#include <QPointer>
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

void keepFreedMemoryForReuse()
{
#ifdef __GLIBC__
    constexpr int largest = 1 << 30;
    mallopt(M_MMAP_THRESHOLD, largest);
    mallopt(M_TRIM_THRESHOLD, largest);
#endif
}

void returnFreeMemoryWhenIdle()
{
    static QPointer<QTimer> idle;
    if (!QCoreApplication::instance())
        return;
    if (!idle) {
        idle = new QTimer(QCoreApplication::instance());
        idle->setSingleShot(true);
        idle->setInterval(10000);
        QObject::connect(idle, &QTimer::timeout, idle, [] { returnFreeMemory(); });
    }
    idle->start();
}

} // namespace MemoryRelease
