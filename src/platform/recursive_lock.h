// RecursiveLock: the operating system's recursive lock, which the thread that holds it may take
// again (a critical section on Windows, std::recursive_mutex elsewhere). Release it as often as it
// was taken, from the thread that took it. Not copyable; safe for use from any thread.
#pragma once

#ifndef _WIN32
#include <mutex>
#endif

namespace ZK_CORE::platform {

class RecursiveLock {
  public:
    RecursiveLock();
    ~RecursiveLock();
    RecursiveLock(const RecursiveLock&) = delete;
    RecursiveLock& operator=(const RecursiveLock&) = delete;

    // Waits until the lock is free or held by the caller, then takes it.
    void lock();
    // Takes the lock only when that needs no waiting; answers whether it was taken.
    bool tryLock();
    void unlock();

  private:
#ifdef _WIN32
    // Room for a CRITICAL_SECTION (24 bytes on 32-bit Windows, 40 on 64-bit), which the source
    // checks, so that this header needs no Windows header.
    alignas(void*) unsigned char storage_[sizeof(void*) == 4 ? 24 : 40];
#else
    std::recursive_mutex mutex_;
#endif
};

}  // namespace ZK_CORE::platform
