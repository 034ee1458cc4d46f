// The stream server's request workers: a pool that grows on demand up to a cap and shrinks when
// idle. Only what may wait on something else (a /proxy call to the service, up to 30 s) runs
// here; the connections themselves are watched by the listener alone, so a slow client holds
// no worker.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace online::stream {

class RequestPool : public std::enable_shared_from_this<RequestPool> {
  public:
    // Starts a thread running the body; false when the system refuses one.
    using Spawn = std::function<bool(std::function<void()> body)>;

    struct Options {
        unsigned max_workers = 32;
        std::size_t max_waiting = 256;  // tasks beyond this are refused
        std::chrono::milliseconds idle = std::chrono::seconds(10);
        Spawn spawn;  // empty: platform::spawn_detached_thread
    };

    static std::shared_ptr<RequestPool> make(Options options);

    // Queues the task; false, and the task not taken, when the queue is full (it never waits
    // for room). When no worker runs and none can be started, the task runs here and now, so a
    // refused thread never drops a request.
    bool try_submit(std::function<void()> task);

    unsigned workers() const;
    unsigned peak_workers() const;

  private:
    explicit RequestPool(Options options);
    void work();

    Options options_;
    mutable std::mutex lock_;
    std::condition_variable has_task_;
    std::deque<std::function<void()>> tasks_;
    unsigned workers_ = 0, idle_ = 0, peak_ = 0;
};

}  // namespace online::stream
