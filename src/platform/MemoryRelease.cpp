#include "MemoryRelease.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <unistd.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace MemoryRelease {

namespace {

// Large enough for a capture of two 4K screens and its copies.
constexpr qint64 largestPreparation = qint64(256) << 20;

} // namespace

void returnFreeMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

void touchEveryPage(void *data, qint64 bytes)
{
    volatile char *const pages = static_cast<char *>(data);
    const long page = sysconf(_SC_PAGESIZE);
    for (qint64 offset = 0; offset < bytes; offset += page)
        pages[offset] = 0;
}

void prepareFreeMemory(qint64 bytes)
{
#ifdef __GLIBC__
    bytes = std::min(bytes, largestPreparation);
    if (bytes <= 0)
        return;
    QThreadPool::globalInstance()->start([bytes] {
        // The block goes back to the heap at once; with the trim threshold
        // raised above it stays mapped for the allocations to come.
        void *block = std::malloc(size_t(bytes));
        if (!block)
            return;
        touchEveryPage(block, bytes);
        std::free(block);
    });
#else
    Q_UNUSED(bytes);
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
    // One heap for every thread: the few worker threads hardly contend, and
    // memory they free can all be given back (a thread's own heap keeps the
    // free space at its end).
    mallopt(M_ARENA_MAX, 1);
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
