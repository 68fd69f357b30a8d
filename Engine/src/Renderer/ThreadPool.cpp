/*
 * Runs submitted tasks on worker threads in the order they were queued, though they may finish in
 * another. The mutex guards the queue and the running flag, while the worker list is touched only
 * by Start, Shutdown and GetWorkerCount.
 */
#include "Renderer/ThreadPool.h"

#include <algorithm>
#include <memory>

namespace Orvek::Renderer {

namespace {
thread_local int32_t t_WorkerIndex = -1;
} // namespace

uint32_t ThreadPool::WorkerCountFor(uint32_t hardwareThreads)
{
    // 0 wraps to 4294967295 and clamps to 7; 1 gives 0 and clamps to 2; 6 gives 5.
    return std::clamp<uint32_t>(hardwareThreads - 1u, 2u, 7u);
}

void ThreadPool::Start(uint32_t count)
{
    if (!workers.empty()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Must precede the threads, or a worker finding an empty queue would exit at once.
        running = true;
    }
    for (uint32_t i = 0; i < count; ++i) {
        workers.emplace_back([this, i] { WorkerLoop(static_cast<int32_t>(i)); });
    }
}

std::future<void> ThreadPool::Submit(std::function<void()> task)
{
    // std::function needs a copyable callable and packaged_task is move-only, hence the shared
    // pointer. Exceptions end up in the future.
    auto packaged = std::make_shared<std::packaged_task<void()>>(std::move(task));
    std::future<void> result = packaged->get_future();
    {
        std::lock_guard<std::mutex> lock(mutex);
        tasks.emplace_back([packaged] { (*packaged)(); });
    }
    wakeCondition.notify_one();
    return result;
}

int32_t ThreadPool::CurrentWorkerIndex() { return t_WorkerIndex; }

void ThreadPool::WorkerLoop(int32_t index)
{
    t_WorkerIndex = index;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        wakeCondition.wait(lock, [this] { return !running || !tasks.empty(); });
        // Reached with an empty queue only after Shutdown, so remaining tasks run first.
        if (tasks.empty()) {
            return;
        }
        std::function<void()> task = std::move(tasks.front());
        tasks.pop_front();
        // Lets other workers and Submit proceed during the task.
        lock.unlock();
        task();
        lock.lock();
    }
}

void ThreadPool::Shutdown()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        running = false;
    }
    wakeCondition.notify_all();
    for (std::thread& worker : workers) {
        if (worker.joinable()) {
            worker.join();
        }
    }
    workers.clear();
}

} // namespace Orvek::Renderer
