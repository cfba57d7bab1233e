/*
 * Worker threads take jobs from one shared queue, sleeping while it is empty.
 */
#include "WorkQueue.h"

WorkQueue::WorkQueue(int threads) {
    for (int i = 0; i < threads; ++i)
        m_threads.emplace_back([this](const std::stop_token &stop) { serve(stop); });
}

WorkQueue::~WorkQueue() {
    // Every thread is told to stop before any is joined, so running jobs wind down together.
    for (std::jthread &thread : m_threads)
        thread.request_stop();
    m_wake.notify_all();
    m_threads.clear();
}

void WorkQueue::post(Job job) {
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void WorkQueue::serve(const std::stop_token &stop) {
    while (!stop.stop_requested()) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            if (!m_wake.wait(lock, stop, [this] { return !m_jobs.empty(); }))
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // Runs unlocked, so other threads can post and take jobs meanwhile.
        job(stop);
    }
}
