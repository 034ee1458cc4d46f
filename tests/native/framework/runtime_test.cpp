#include "framework/runtime.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;
using framework::Reply;
using framework::Responder;
using framework::Runtime;
using framework::Task;

Task wait_then_answer(Runtime& rt, Responder r, std::atomic<int>& running_max, std::atomic<int>& running) {
    int v = co_await rt.blocking([&] {
        int now = ++running;
        int prev = running_max.load();
        while (now > prev && !running_max.compare_exchange_weak(prev, now)) {
        }
        std::this_thread::sleep_for(100ms);
        --running;
        return 7;
    });
    r.ok(v);
}

TEST(Runtime, BlockingWorkDoesNotHoldAWorker) {
    // One worker and eight tasks, each waiting 100 ms on the pool: they overlap, so the waits
    // are not queued behind the one worker.
    Runtime rt(1, 16);
    std::atomic<int> running{0}, running_max{0}, answered{0};
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 8; ++i) {
        Responder r([&](Reply reply) {
            EXPECT_EQ(std::get<nlohmann::json>(reply), 7);
            ++answered;
        });
        rt.spawn([&rt, r, &running_max, &running] { wait_then_answer(rt, r, running_max, running); });
    }
    while (answered.load() < 8 && std::chrono::steady_clock::now() - start < 10s) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(answered.load(), 8);
    EXPECT_GT(running_max.load(), 1);
}

Task throws_after_blocking(Runtime& rt, Responder r) {
    co_await rt.blocking([]() -> int { throw std::runtime_error("the disk went away"); });
    r.ok("never");
}

Task throws_in_body(Responder r) {
    throw std::runtime_error("bad argument");
    r.ok("never");
    co_return;
}

TEST(Runtime, AnEscapedExceptionBecomesTheFailureText) {
    Runtime rt(2, 4);
    std::promise<Reply> first, second;
    throws_in_body(Responder([&](Reply reply) { first.set_value(std::move(reply)); }));
    rt.spawn([&] { throws_after_blocking(rt, Responder([&](Reply reply) { second.set_value(std::move(reply)); })); });
    auto a = first.get_future().get();
    auto fb = second.get_future();
    ASSERT_EQ(fb.wait_for(5s), std::future_status::ready);
    auto b = fb.get();
    ASSERT_TRUE(std::holds_alternative<framework::Failure>(a));
    EXPECT_EQ(std::get<framework::Failure>(a).text, "bad argument");
    ASSERT_TRUE(std::holds_alternative<framework::Failure>(b));
    EXPECT_EQ(std::get<framework::Failure>(b).text, "the disk went away");
}

TEST(Runtime, ATaskThatThrowsLeavesTheWorkerServing) {
    Runtime rt(1, 1);
    std::promise<void> done;
    rt.spawn([] { throw std::runtime_error("oops"); });
    rt.spawn([&] { done.set_value(); });
    EXPECT_EQ(done.get_future().wait_for(5s), std::future_status::ready);
}

// Threads of this process, and the address space it has mapped (each thread's stack is part of
// it until the thread is joined).
std::size_t task_count() {
    std::size_t n = 0;
    for (auto& e : std::filesystem::directory_iterator("/proc/self/task")) (void)e, ++n;
    return n;
}
// Thread stacks still mapped: a one-page guard with no access right below a writable region,
// as the thread library lays each stack out.
std::size_t mapped_stacks() {
    std::ifstream in("/proc/self/maps");
    std::string line;
    std::size_t count = 0;
    unsigned long guard_end = 0;
    const unsigned long page = static_cast<unsigned long>(::sysconf(_SC_PAGESIZE));
    while (std::getline(in, line)) {
        unsigned long from = 0, to = 0;
        char perms[5] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &from, &to, perms) != 3) continue;
        std::string p = perms;
        if (guard_end && from == guard_end && p == "rw-p") ++count;
        guard_end = p == "---p" && to - from == page ? to : 0;
    }
    return count;
}

TEST(Runtime, IdleBlockingThreadsThatEndGiveTheirStacksBack) {
    // Each round is a burst of blocking work wide enough to start eight threads, then a pause
    // long enough for them all to end idle, the way a periodic check uses the pool.
    Runtime rt(1, 8, 20ms);
    const std::size_t base_tasks = task_count();
    auto round = [&] {
        std::atomic<int> done{0};
        for (int i = 0; i < 8; ++i)
            rt.spawn_blocking([&] {
                std::this_thread::sleep_for(20ms);
                ++done;
            });
        while (done.load() < 8) std::this_thread::sleep_for(2ms);
        std::this_thread::sleep_for(120ms);
    };
    for (int i = 0; i < 4; ++i) round();
    const std::size_t settled = mapped_stacks();
    for (int i = 0; i < 40; ++i) round();
    // The worker and at most one ended blocking thread waiting to be joined.
    EXPECT_LE(task_count(), base_tasks + 2);
    // Forty rounds of eight threads would leave 320 more stacks mapped if none were joined; the
    // thread library keeps a few ended ones for reuse.
    EXPECT_LE(mapped_stacks(), settled + 8) << "from " << settled;
}

TEST(Responder, AnswersOnceAndADroppedCallFails) {
    std::vector<Reply> got;
    {
        Responder r([&](Reply reply) { got.push_back(std::move(reply)); });
        Responder copy = r;
        copy.ok(1);
        r.fail("late");
    }
    {
        Responder dropped([&](Reply reply) { got.push_back(std::move(reply)); });
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(std::get<nlohmann::json>(got[0]), 1);
    EXPECT_TRUE(std::holds_alternative<framework::Failure>(got[1]));
}

}  // namespace
