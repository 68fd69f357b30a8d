#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace Orvek::Renderer {

/// The render worker threads: a task queue under one mutex. Tasks queued when the pool stops still run.
class ThreadPool {
public:
    ThreadPool() = default;
    ~ThreadPool() { Shutdown(); }
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    /// clamp(hardware threads - 1, 2, 7) in unsigned arithmetic: a report of 0 gives 7.
    static uint32_t WorkerCountFor(uint32_t hardwareThreads);
    /// Starts count workers; nothing when the pool already has workers.
    void Start(uint32_t count);
    /// Queues a task for one worker; the future completes when it has run.
    std::future<void> Submit(std::function<void()> task);
    /// Stops and joins the workers (main thread only).
    void Shutdown();
    size_t GetWorkerCount() const { return workers.size(); }
    /// The index (0 .. count - 1) of the worker running the calling task; -1 on any other thread.
    static int32_t CurrentWorkerIndex();

private:
    void WorkerLoop(int32_t index);

    std::vector<std::thread> workers;
    std::deque<std::function<void()>> tasks;
    std::mutex mutex;
    std::condition_variable wakeCondition;
    bool running = false;
};

} // namespace Orvek::Renderer
