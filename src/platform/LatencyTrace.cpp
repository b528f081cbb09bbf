/*
 * Times each action on one shared clock that start restarts.
 */
#include "LatencyTrace.h"

#include <QElapsedTimer>
#include <QtGlobal>
#include <cstdio>

namespace LatencyTrace {

namespace {
bool enabled()
{
    // Read once, so setting the variable after the first call has no effect.
    static const bool on = qEnvironmentVariableIsSet("TACKLET_TRACE_LATENCY");
    return on;
}

QElapsedTimer &clock()
{
    static QElapsedTimer timer;
    return timer;
}
} // namespace

void start(const char *action)
{
    if (!enabled())
        return;
    clock().start();
    std::fprintf(stderr, "[latency] %s\n", action);
}

void mark(const char *step)
{
    // A mark before any start is dropped, because the clock has not begun.
    if (!enabled() || !clock().isValid())
        return;
    std::fprintf(stderr, "[latency] %s at %.2f ms\n", step, clock().nsecsElapsed() / 1e6);
}

} // namespace LatencyTrace
