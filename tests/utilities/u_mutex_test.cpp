/*
 * Checks that uMutex is recursive and bound to its owner: a thread may lock it several times, must
 * unlock as often, and no other thread can release or take it meanwhile. The order between threads
 * comes from waiting for a finished call, from promises, or from a short sleep.
 */
#include "utilities/u_mutex.h"

#include <atomic>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "platform/platform.h"

using namespace ZK_CORE;

namespace {
// Runs `body` on another thread and answers its result.
template <typename F>
auto onOtherThread(F body) {
    // launch::async forces a separate thread; a deferred call would run on the caller, which may
    // be the owner. get() waits, so references captured by the body stay valid.
    return std::async(std::launch::async, body).get();
}
}  // namespace

TEST(uMutex, OwnerMustUnlockAsOftenAsItLocked) {
    uMutex mutex;
    EXPECT_FALSE(mutex.isLocked());
    ASSERT_TRUE(mutex.lock());
    ASSERT_TRUE(mutex.lock());
    EXPECT_EQ(mutex.count(), 2);
    EXPECT_EQ(mutex.owner(), platform::threadId());
    EXPECT_TRUE(mutex.isLocked());

    EXPECT_FALSE(onOtherThread([&] { return mutex.unlock(); })) << "a stranger cannot unlock";
    EXPECT_FALSE(onOtherThread([&] { return mutex.tryLock(); }));
    EXPECT_TRUE(onOtherThread([&] { return mutex.isLocked(); }));

    ASSERT_TRUE(mutex.unlock());
    EXPECT_EQ(mutex.count(), 1);
    EXPECT_EQ(mutex.owner(), platform::threadId()) << "still owned after the first unlock";
    EXPECT_FALSE(onOtherThread([&] { return mutex.tryLock(); })) << "one level still held";

    ASSERT_TRUE(mutex.unlock());
    EXPECT_EQ(mutex.count(), 0);
    EXPECT_EQ(mutex.owner(), 0u);
    EXPECT_FALSE(mutex.unlock()) << "nothing left to release";
}

TEST(uMutex, SecondThreadWaitsUntilBothLevelsAreReleased) {
    uMutex mutex;
    mutex.lock();
    mutex.lock();
    std::atomic<bool> acquired{false};
    std::thread other([&] {
        mutex.lock();
        acquired = true;
        EXPECT_EQ(mutex.count(), 1);
        mutex.unlock();
    });
    mutex.unlock();
    // Gives the other thread time to reach lock(), so that the next check sees it waiting and not
    // merely unstarted.
    platform::sleepMilliseconds(50);
    EXPECT_FALSE(acquired) << "the owner still holds one level";
    mutex.unlock();
    other.join();
    EXPECT_TRUE(acquired);
    EXPECT_FALSE(mutex.isLocked());
}

TEST(uMutex, UnlockFromThreadThatNeverLockedLeavesHolder) {
    uMutex mutex;
    std::promise<void> locked, release;
    std::thread holder([&] {
        mutex.lock();
        locked.set_value();
        release.get_future().wait();
        EXPECT_TRUE(mutex.unlock());
    });
    // Waits until the holder owns the mutex; otherwise unlock() could fail just because nothing
    // was locked.
    locked.get_future().wait();
    EXPECT_FALSE(mutex.unlock());
    EXPECT_TRUE(mutex.isLocked());
    EXPECT_EQ(mutex.count(), 1);
    release.set_value();
    holder.join();
    EXPECT_FALSE(mutex.isLocked());
}
