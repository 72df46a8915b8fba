#include "utilities/u_mutex.h"

#include "platform/platform.h"

namespace ZK_CORE {

bool uMutex::lock() {
    lock_.lock();
    owner_.store(platform::threadId());
    count_.fetch_add(1);
    return true;
}

bool uMutex::tryLock() {
    if (!lock_.try_lock()) return false;
    owner_.store(platform::threadId());
    count_.fetch_add(1);
    return true;
}

bool uMutex::unlock() {
    if (owner_.load() != platform::threadId() || count_.load() < 1) return false;
    if (count_.fetch_sub(1) == 1) owner_.store(0);
    lock_.unlock();
    return true;
}

}  // namespace ZK_CORE
