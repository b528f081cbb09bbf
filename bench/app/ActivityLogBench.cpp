// How long a caller waits in logActivity, and how long the worker takes to
// write a line.
#include "app/ActivityLog.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

static void BM_LogActivityCall(benchmark::State &state)
{
    QTemporaryDir dir;
    ActivityLog log(dir.path() + QStringLiteral("/tacklet.log"));
    for (auto _ : state)
        log.log(QStringLiteral("capture 400x300 in 12 ms"));
    log.recent(1);
}
BENCHMARK(BM_LogActivityCall);

static void BM_LogActivityWritten(benchmark::State &state)
{
    QTemporaryDir dir;
    ActivityLog log(dir.path() + QStringLiteral("/tacklet.log"));
    for (auto _ : state) {
        log.log(QStringLiteral("capture 400x300 in 12 ms"));
        log.recent(0);
    }
}
BENCHMARK(BM_LogActivityWritten);

BENCHMARK_MAIN();
