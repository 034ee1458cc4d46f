#include "framework/runtime.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace framework {
namespace {

void report(const char* where, std::exception_ptr error) {
    std::fprintf(stderr, "mireloquin: %s: %s\n", where, exception_text(error).c_str());
}

// A queue served by up to `max` threads. Threads are started when work waits and none is idle,
// and an idle thread above `keep` ends after a while, so a burst of blocking work does not leave
// dozens of threads behind.
class Pool {
public:
    Pool(std::size_t keep, std::size_t max, const char* name) : keep_(keep), max_(max), name_(name) {}
    ~Pool() {
        {
            std::lock_guard lock(m_);
            stopping_ = true;
        }
        cv_.notify_all();
        for (auto& t : threads_)
            if (t.joinable()) t.join();
    }

    void post(std::function<void()> fn) {
        std::lock_guard lock(m_);
        queue_.push_back(std::move(fn));
        if (idle_ == 0 && live_ < max_) {
            ++live_;
            threads_.emplace_back([this] { serve(); });
        } else {
            cv_.notify_one();
        }
    }

    bool idle() {
        std::lock_guard lock(m_);
        return queue_.empty() && busy_ == 0;
    }

private:
    void serve() {
        std::unique_lock lock(m_);
        while (true) {
            ++idle_;
            bool got = cv_.wait_for(lock, std::chrono::seconds(30), [this] { return stopping_ || !queue_.empty(); });
            --idle_;
            if (stopping_ && queue_.empty()) break;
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
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> threads_;
    std::size_t keep_, max_;
    std::size_t live_ = 0, idle_ = 0, busy_ = 0;
    bool stopping_ = false;
    const char* name_;
};

}  // namespace

struct Runtime::Pools {
    Pool blocking;
    Pool workers;
    Pools(std::size_t w, std::size_t b) : blocking(0, b, "blocking task"), workers(w, w, "task") {}
};

Runtime::Runtime(std::size_t workers, std::size_t blocking)
    : pools_(std::make_unique<Pools>(workers ? workers : 1, blocking ? blocking : 1)) {}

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
