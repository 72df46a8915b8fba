// POSIX half of the recursive lock (see recursive_lock.h).
#include "platform/recursive_lock.h"

namespace ZK_CORE::platform {

RecursiveLock::RecursiveLock() = default;
RecursiveLock::~RecursiveLock() = default;
void RecursiveLock::lock() { mutex_.lock(); }
bool RecursiveLock::tryLock() { return mutex_.try_lock(); }
void RecursiveLock::unlock() { mutex_.unlock(); }

}  // namespace ZK_CORE::platform
