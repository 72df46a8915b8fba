#include "utilities/u_mutex.h"

#include "platform/platform.h"

namespace ZK_CORE {

// Owner and count change only under the lock; other threads read them as hints, so relaxed
// ordering is enough.
bool uMutex::lock() {
    lock_.lock();
    owner_.store(platform::threadId(), std::memory_order_relaxed);
    count_.store(count_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    return true;
}

bool uMutex::tryLock() {
    if (!lock_.tryLock()) return false;
    owner_.store(platform::threadId(), std::memory_order_relaxed);
    count_.store(count_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    return true;
}

bool uMutex::unlock() {
    const int32_t count = count_.load(std::memory_order_relaxed);
    if (owner_.load(std::memory_order_relaxed) != platform::threadId() || count < 1) return false;
    if (count == 1) owner_.store(0, std::memory_order_relaxed);
    count_.store(count - 1, std::memory_order_relaxed);
    lock_.unlock();
    return true;
}

}  // namespace ZK_CORE
