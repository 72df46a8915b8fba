// Windows half of the recursive lock (see recursive_lock.h): a critical section held in the
// object's own storage.
#include <new>

#include <windows.h>

#include "platform/recursive_lock.h"

namespace ZK_CORE::platform {

namespace {

CRITICAL_SECTION* section(unsigned char* storage) {
    return std::launder(reinterpret_cast<CRITICAL_SECTION*>(storage));
}

}  // namespace

RecursiveLock::RecursiveLock() {
    static_assert(sizeof storage_ >= sizeof(CRITICAL_SECTION), "room for a critical section");
    static_assert(alignof(void*) >= alignof(CRITICAL_SECTION), "aligned for a critical section");
    InitializeCriticalSection(new (storage_) CRITICAL_SECTION);
}

RecursiveLock::~RecursiveLock() { DeleteCriticalSection(section(storage_)); }

void RecursiveLock::lock() { EnterCriticalSection(section(storage_)); }

bool RecursiveLock::tryLock() { return TryEnterCriticalSection(section(storage_)) != 0; }

void RecursiveLock::unlock() { LeaveCriticalSection(section(storage_)); }

}  // namespace ZK_CORE::platform
