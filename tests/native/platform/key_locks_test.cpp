/*
 * Takes and drops handles to per-key mutexes, comparing their addresses and the table's size to
 * show that an entry lasts only as long as its handles.
 */
#include "platform/key_locks.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(KeyLocks, OneMutexPerKeyWhileHeldAndNoneKeptAfter) {
    platform::KeyLocks<std::string> locks;
    auto a = locks.get("song a");
    auto again = locks.get("song a");
    auto b = locks.get("song b");
    EXPECT_EQ(a.get(), again.get()) << "a second fetch of a key waits on the first's mutex";
    EXPECT_NE(a.get(), b.get()) << "other keys do not wait";
    EXPECT_EQ(locks.size(), 2u);

    // Both handles must go before the entry can; then b and c make 2.
    a.reset();
    again.reset();
    auto c = locks.get("song c");
    EXPECT_EQ(locks.size(), 2u) << "the entry of a key nobody holds is dropped";
    auto a2 = locks.get("song a");
    EXPECT_EQ(locks.size(), 3u);
    EXPECT_TRUE(a2->try_lock()) << "a key taken again gets a fresh, free mutex";
    a2->unlock();
}

}  // namespace
