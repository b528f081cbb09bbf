/*
 * Runs jobs on one std::thread started in the constructor, taking them from a mutex-guarded deque
 * in arrival order. async appends and wakes the worker; sync wraps the job so it fulfils a promise
 * and waits on it. The destructor sets m_stopping, wakes the worker and joins it once the deque is
 * drained.
 */
#include "SerialQueue.h"

#include <future>
#include <pthread.h>

SerialQueue::SerialQueue(std::string label) : m_label(std::move(label))
{
    m_worker = std::thread([this] { run(); });
    // Linux limits thread names to 15 characters plus the terminator, so longer labels are cut.
    pthread_setname_np(m_worker.native_handle(), m_label.substr(0, 15).c_str());
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_worker.join();
}

void SerialQueue::async(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void SerialQueue::sync(const std::function<void()> &job)
{
    // Waiting on the worker from the worker itself would never end, so such a call runs inline.
    if (std::this_thread::get_id() == m_worker.get_id()) {
        job();
        return;
    }
    std::promise<void> done;
    // The wrapper captures locals by reference; sync returns only after set_value, so they outlive
    // it.
    async([&] {
        job();
        done.set_value();
    });
    done.get_future().wait();
}

void SerialQueue::run()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            // Pending jobs still run when stopping, so no handed-over work is lost.
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
    }
}
