#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

// A few threads that run queued jobs in order, off the request handlers. Destroying the
// queue asks running jobs to stop, drops waiting ones and joins the threads.
class WorkQueue {
public:
    using Job = std::function<void(std::stop_token)>;

    explicit WorkQueue(int threads);
    ~WorkQueue();
    WorkQueue(const WorkQueue &) = delete;
    WorkQueue &operator=(const WorkQueue &) = delete;

    void post(Job job);

private:
    void serve(const std::stop_token &stop);

    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::deque<Job> m_jobs;
    std::vector<std::jthread> m_threads;
};
