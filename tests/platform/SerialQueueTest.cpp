/*
 * Checks that SerialQueue runs async jobs one at a time in submission order, that sync returns
 * only after the earlier jobs have run, and that destroying the queue first runs its pending jobs.
 */
#include "platform/SerialQueue.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(SerialQueue, RunsJobsOneAtATimeInOrderAndSyncWaitsForEarlierJobs)
{
    std::vector<int> seen;
    SerialQueue queue("test");
    for (int i = 0; i < 1000; ++i)
        queue.async([&seen, i] { seen.push_back(i); });
    std::size_t countAtSync = 0;
    queue.sync([&] { countAtSync = seen.size(); });
    EXPECT_EQ(countAtSync, 1000u);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(seen[i], i);
}

TEST(SerialQueue, PendingJobsRunBeforeTheQueueGoesAway)
{
    int ran = 0;
    {
        SerialQueue queue("test");
        for (int i = 0; i < 100; ++i)
            queue.async([&ran] { ++ran; });
    }
    EXPECT_EQ(ran, 100);
}

} // namespace
