// The stream server's request workers: a pool that grows on demand up to a cap and shrinks when
// idle, instead of a thread per connection. A keep-alive connection holds one worker while it
// stays open, so the cap must exceed what the browsers keep open at once (six per host each for
// OBS and tosu's in-game overlay); a long /proxy call holds one and leaves the rest serving.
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
        std::size_t max_waiting = 256;  // connections beyond this wait in the kernel's backlog
        std::chrono::milliseconds idle = std::chrono::seconds(10);
        Spawn spawn;  // empty: a detached std::thread
    };

    static std::shared_ptr<RequestPool> make(Options options);

    // Queues the task, waiting while the queue is full. When no worker runs and none can be
    // started, the task runs here and now, so a refused thread never drops a connection.
    void submit(std::function<void()> task);

    unsigned workers() const;
    unsigned peak_workers() const;

  private:
    explicit RequestPool(Options options);
    void work();

    Options options_;
    mutable std::mutex lock_;
    std::condition_variable has_task_, has_room_;
    std::deque<std::function<void()>> tasks_;
    unsigned workers_ = 0, idle_ = 0, peak_ = 0;
};

}  // namespace online::stream
