// uMutex: a recursive lock that records which thread holds it and how often. Only the holder may
// unlock it, as often as it locked it. isLocked() is a hint read without the lock, used to hand
// out the dummy logger instead of waiting. Safe for use from any thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/recursive_lock.h"

namespace ZK_CORE {

class uMutex {
  public:
    uMutex() = default;
    virtual ~uMutex() = default;
    uMutex(const uMutex&) = delete;
    uMutex& operator=(const uMutex&) = delete;

    // Waits for the lock (at once for the holder), records the caller as owner; answers true.
    bool lock();
    // Takes the lock only when that needs no waiting; answers whether it was taken.
    bool tryLock();
    // Releases one level when the caller owns the lock; false and nothing released otherwise.
    bool unlock();
    // Whether any thread holds the lock; may be stale by the time the caller acts on it.
    bool isLocked() const { return count_.load(std::memory_order_relaxed) != 0; }

    int count() const { return count_.load(std::memory_order_relaxed); }
    uint32_t owner() const { return owner_.load(std::memory_order_relaxed); }

  private:
    platform::RecursiveLock lock_;
    std::atomic<int32_t> count_{0};
    std::atomic<uint32_t> owner_{0};
};

// Holds a uMutex for a scope.
class uMutexLock {
  public:
    explicit uMutexLock(uMutex& mutex) : mutex_(mutex) { mutex_.lock(); }
    ~uMutexLock() { mutex_.unlock(); }
    uMutexLock(const uMutexLock&) = delete;
    uMutexLock& operator=(const uMutexLock&) = delete;

  private:
    uMutex& mutex_;
};

}  // namespace ZK_CORE
