#include "framework/runtime.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace framework {
namespace {

void report(const char* where, std::exception_ptr error) {
    std::fprintf(stderr, "mireloquin: %s: %s\n", where, exception_text(error).c_str());
}

// A queue served by up to `max` threads. Threads are started when work waits and none is idle,
// and an idle thread above `keep` ends after `idle_for`, so a burst of blocking work does not
// leave dozens of threads behind. A thread that ended is joined by the next one to end or by the
// next post, so its stack is given back instead of staying mapped for the life of the process.
class Pool {
public:
    Pool(std::size_t keep, std::size_t max, std::chrono::milliseconds idle_for, const char* name)
        : keep_(keep), max_(max), idle_for_(idle_for), name_(name) {}
    ~Pool() {
        std::map<std::thread::id, std::thread> all;
        {
            std::lock_guard lock(m_);
            stopping_ = true;
            all.swap(threads_);
        }
        cv_.notify_all();
        for (auto& [id, t] : all)
            if (t.joinable()) t.join();
    }

    void post(std::function<void()> fn) {
        std::vector<std::thread> ended;
        {
            std::lock_guard lock(m_);
            ended = take_ended();
            queue_.push_back(std::move(fn));
            if (idle_ == 0 && live_ < max_) {
                ++live_;
                std::thread t([this] { serve(); });
                auto id = t.get_id();
                threads_.emplace(id, std::move(t));
            } else {
                cv_.notify_one();
            }
        }
        for (auto& t : ended) t.join();
    }

    bool idle() {
        std::lock_guard lock(m_);
        return queue_.empty() && busy_ == 0;
    }

private:
    // Threads that have left serve(); the caller joins them outside the lock. (m_ held)
    std::vector<std::thread> take_ended() {
        std::vector<std::thread> out;
        for (auto id : ended_) {
            auto it = threads_.find(id);
            if (it == threads_.end()) continue;
            out.push_back(std::move(it->second));
            threads_.erase(it);
        }
        ended_.clear();
        return out;
    }

    void serve() {
        std::unique_lock lock(m_);
        while (true) {
            ++idle_;
            bool got = cv_.wait_for(lock, idle_for_, [this] { return stopping_ || !queue_.empty(); });
            --idle_;
            if (stopping_ && queue_.empty()) return;
            if (!got) {
                if (live_ > keep_) break;
                continue;
            }
            auto fn = std::move(queue_.front());
            queue_.pop_front();
            ++busy_;
            lock.unlock();
            try {
                fn();
            } catch (...) {
                report(name_, std::current_exception());
            }
            lock.lock();
            --busy_;
        }
        --live_;
        std::vector<std::thread> ended = take_ended();
        ended_.push_back(std::this_thread::get_id());
        lock.unlock();
        for (auto& t : ended) t.join();
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
    std::map<std::thread::id, std::thread> threads_;
    std::vector<std::thread::id> ended_;
    std::size_t keep_, max_;
    std::chrono::milliseconds idle_for_;
    std::size_t live_ = 0, idle_ = 0, busy_ = 0;
    bool stopping_ = false;
    const char* name_;
};

}  // namespace

struct Runtime::Pools {
    Pool blocking;
    Pool workers;
    Pools(std::size_t w, std::size_t b, std::chrono::milliseconds idle_for)
        : blocking(0, b, idle_for, "blocking task"), workers(w, w, idle_for, "task") {}
};

Runtime::Runtime(std::size_t workers, std::size_t blocking, std::chrono::milliseconds idle_for)
    : pools_(std::make_unique<Pools>(workers ? workers : 1, blocking ? blocking : 1, idle_for)) {}

Runtime::~Runtime() = default;

void Runtime::spawn(std::function<void()> fn) { pools_->workers.post(std::move(fn)); }

void Runtime::spawn_blocking(std::function<void()> fn) { pools_->blocking.post(std::move(fn)); }

Runtime& Runtime::shared() {
    // Never destroyed: detached tasks may still run while static destructors do.
    static Runtime* rt = new Runtime(std::max(2u, std::min(8u, std::thread::hardware_concurrency())), 64);
    return *rt;
}

void Runtime::drain() {
    while (!(pools_->workers.idle() && pools_->blocking.idle() && pools_->workers.idle()))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string exception_text(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return "unknown error";
}

void Task::promise_type::unhandled_exception() noexcept {
    if (responder) responder->fail(exception_text(std::current_exception()));
    else report("task", std::current_exception());
}

}  // namespace framework
