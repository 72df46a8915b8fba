#include "platform/env.h"

#include <atomic>
#include <ctime>
#include <new>

#include "platform/socket.h"

namespace ZK_CORE::platform {
namespace {

class RealEnv final : public Env {
  public:
    std::int64_t monotonicMilliseconds() override { return platform::monotonicMilliseconds(); }
    std::int64_t wallSeconds() override { return static_cast<std::int64_t>(std::time(nullptr)); }
    LocalTime localTime() override { return platform::localTime(); }
    void sleepMilliseconds(std::uint32_t milliseconds) override {
        platform::sleepMilliseconds(milliseconds);
    }
    std::FILE* openSharedFile(const char* name, const char* mode) override {
        return platform::openSharedFile(name, mode);
    }
    std::FILE* openPrivateFile(const char* name, const char* mode) override {
        return platform::openPrivateFile(name, mode);
    }
    std::FILE* openRegularFile(const char* name, std::uint64_t& size) override {
        return platform::openRegularFile(name, size);
    }
    bool removeFile(const std::string& path) override { return platform::removeFile(path); }
    bool makePrivateDirectory(const std::string& path, std::string& reason) override {
        return platform::makePrivateDirectory(path, reason);
    }
    bool removeDirectory(const std::string& path) override {
        return platform::removeDirectory(path);
    }
};

// Never destroyed: threads of the driver may still ask for the time while the process ends. Made
// in static storage rather than on the heap: the adapter, a library with its own copy of this
// layer, is unloaded before the process ends, and a heap object that only its statics pointed
// to would be reported as leaked.
RealEnv& realOne() {
    alignas(RealEnv) static unsigned char storage[sizeof(RealEnv)];
    static RealEnv* const one = new (storage) RealEnv;
    return *one;
}

std::atomic<Env*>& current() {
    static std::atomic<Env*> installed{&realOne()};
    return installed;
}

}  // namespace

EnvWrapper::EnvWrapper(Env& target) : target_(target) {}
EnvWrapper::EnvWrapper() : target_(realEnv()) {}
EnvWrapper::EnvWrapper(EnvWrapper& target) : target_(target) {}

Env& realEnv() { return realOne(); }

Env& env() { return *current().load(std::memory_order_acquire); }

ScopedEnv::ScopedEnv(Env& replacement)
    : previous_(current().exchange(&replacement, std::memory_order_acq_rel)) {}

ScopedEnv::~ScopedEnv() { current().store(previous_, std::memory_order_release); }

}  // namespace ZK_CORE::platform
