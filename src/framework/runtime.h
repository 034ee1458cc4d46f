// The asynchronous runtime: a few worker threads for tasks and a larger blocking pool for work
// that waits (child processes, file reads, folder scans). A task hands blocking work to the pool
// with `co_await runtime.blocking(fn)` and gives its worker back meanwhile; when the work ends the
// task continues on a worker. No exception leaves a worker: a task coroutine that is handed a
// Responder answers the escaped exception's text as its failure.
#pragma once

#include <chrono>
#include <coroutine>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "framework/command.h"

namespace framework {

class Runtime {
public:
    // workers: task threads; blocking: the most threads the blocking pool grows to; idle_for: how
    // long a blocking thread waits for more work before it ends.
    explicit Runtime(std::size_t workers = 4, std::size_t blocking = 64,
                     std::chrono::milliseconds idle_for = std::chrono::seconds(30));
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Runs fn on a worker. An exception it throws is written to standard error and dropped.
    void spawn(std::function<void()> fn);
    // Runs fn on the blocking pool.
    void spawn_blocking(std::function<void()> fn);

    template <class F>
    class BlockingAwaiter;

    // co_await runtime.blocking(fn) runs fn on the blocking pool and resumes with its result (or
    // rethrows its exception) on a worker.
    template <class F>
    BlockingAwaiter<F> blocking(F fn) { return BlockingAwaiter<F>(*this, std::move(fn)); }

    // The process-wide runtime, made on first use.
    static Runtime& shared();

    // Waits until every queued and running job has ended (tests).
    void drain();

private:
    struct Pools;
    std::unique_ptr<Pools> pools_;
};

// Why a command failed when its code threw.
std::string exception_text(std::exception_ptr error);

// A detached coroutine that starts at once and frees itself at the end. When one of its
// parameters is a Responder, an exception that escapes the body answers that responder with the
// exception's text; otherwise it is written to standard error.
class Task {
public:
    struct promise_type {
        std::optional<Responder> responder;

        promise_type() = default;
        template <class... Args>
        explicit promise_type(Args&... args) { (take(args), ...); }

        Task get_return_object() noexcept { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept;

    private:
        template <class A>
        void take(A& arg) {
            if constexpr (std::is_same_v<std::remove_cvref_t<A>, Responder>) responder = arg;
        }
    };
};

template <class F>
class Runtime::BlockingAwaiter {
public:
    using R = std::invoke_result_t<F&>;

    BlockingAwaiter(Runtime& rt, F fn) : rt_(rt), fn_(std::move(fn)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        rt_.spawn_blocking([this, handle]() mutable {
            try {
                if constexpr (std::is_void_v<R>) {
                    fn_();
                } else {
                    value_.emplace(fn_());
                }
            } catch (...) {
                error_ = std::current_exception();
            }
            rt_.spawn([handle]() mutable { handle.resume(); });
        });
    }
    R await_resume() {
        if (error_) std::rethrow_exception(error_);
        if constexpr (!std::is_void_v<R>) return std::move(*value_);
    }

private:
    struct Empty {};
    Runtime& rt_;
    F fn_;
    std::conditional_t<std::is_void_v<R>, std::optional<Empty>, std::optional<R>> value_;
    std::exception_ptr error_;
};

}  // namespace framework
