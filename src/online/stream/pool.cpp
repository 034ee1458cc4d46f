/*
 * Runs queued tasks on detached threads. try_submit queues a task and adds a worker when the idle
 * ones fall short; each worker takes tasks until it has waited the idle time in vain. One lock
 * guards the queue and the counters, and is released while a task runs. Workers hold a shared_ptr
 * to the pool, so it outlives them.
 */
#include "online/stream/pool.h"

#include <system_error>
#include <thread>

#include "platform/threads.h"

namespace online::stream {

std::shared_ptr<RequestPool> RequestPool::make(Options options) {
    return std::shared_ptr<RequestPool>(new RequestPool(std::move(options)));
}

RequestPool::RequestPool(Options options) : options_(std::move(options)) {
    if (options_.max_workers == 0) options_.max_workers = 1;
    if (options_.max_waiting == 0) options_.max_waiting = 1;
    if (!options_.spawn) options_.spawn = platform::spawn_detached_thread;
}

bool RequestPool::try_submit(std::function<void()> task) {
    std::unique_lock guard(lock_);
    if (tasks_.size() >= options_.max_waiting) return false;
    tasks_.push_back(std::move(task));
    // An idle worker may be notified but not yet awake, so idle ones are weighed against the whole
    // queue: one idle and two tasks calls for another thread.
    if (idle_ >= tasks_.size() || workers_ >= options_.max_workers) {
        has_task_.notify_one();
        return true;
    }
    // Counted before unlocking, so that submits running meanwhile cannot pass max_workers.
    ++workers_;
    guard.unlock();
    const bool started = options_.spawn([self = shared_from_this()] { self->work(); });
    guard.lock();
    if (started) {
        if (workers_ > peak_) peak_ = workers_;
        return true;
    }
    --workers_;
    if (workers_ > 0 || tasks_.empty()) return true;
    // Nobody to hand it to: serve it on the calling thread.
    auto now = std::move(tasks_.front());
    tasks_.pop_front();
    guard.unlock();
    try {
        now();
    } catch (...) {
    }
    return true;
}

void RequestPool::work() {
    std::unique_lock guard(lock_);
    while (true) {
        ++idle_;
        // The queue is checked before sleeping, so a new worker needs no notify.
        const bool got = has_task_.wait_for(guard, options_.idle, [&] { return !tasks_.empty(); });
        --idle_;
        if (!got) break;
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        guard.unlock();
        try {
            task();
        } catch (...) {
            // A failed connection ends there; the worker serves the next.
        }
        // Frees what the task captured before locking again and waiting.
        task = nullptr;
        guard.lock();
    }
    --workers_;
}

unsigned RequestPool::workers() const {
    std::lock_guard guard(lock_);
    return workers_;
}

unsigned RequestPool::peak_workers() const {
    std::lock_guard guard(lock_);
    return peak_;
}

}  // namespace online::stream
