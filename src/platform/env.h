// Env: the clock, the sleep and the file calls that the layers take from the operating system,
// behind one object so that a test can put its own in place (a clock that sleeps without
// waiting, a file call that fails on purpose) without touching the code that uses them.
//
// `env()` answers the process's current one: the operating system itself (`realEnv()`) unless a
// test put another in place with ScopedEnv. The configuration restart, the adapter's deadlines
// and wait bounds, the log's time stamps and the layers' file opens, removals and folders go
// through it; the free functions of platform.h and socket.h stay what the real one calls. The
// adapter, a shared library of its own, links its own copy of this layer and so has its own
// env(): a ScopedEnv reaches only the code linked into the same binary.
// Every function is thread-safe and never throws.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace ZK_CORE::platform {

class Env {
  public:
    virtual ~Env() = default;

    // Milliseconds of a monotonic clock, for deadlines and wait bounds.
    virtual std::int64_t monotonicMilliseconds() = 0;
    // Whole seconds since 1970-01-01 00:00 UTC on the wall clock.
    virtual std::int64_t wallSeconds() = 0;
    // The local wall-clock time with milliseconds (the log's time stamps, the DTC's clock).
    virtual LocalTime localTime() = 0;
    // Sleeps the calling thread for about `milliseconds`.
    virtual void sleepMilliseconds(std::uint32_t milliseconds) = 0;

    // As the functions of the same names in platform.h.
    virtual std::FILE* openSharedFile(const char* name, const char* mode) = 0;
    virtual std::FILE* openPrivateFile(const char* name, const char* mode) = 0;
    virtual std::FILE* openRegularFile(const char* name, std::uint64_t& size) = 0;
    virtual bool removeFile(const std::string& path) = 0;
    virtual bool makePrivateDirectory(const std::string& path, std::string& reason) = 0;
    virtual bool removeDirectory(const std::string& path) = 0;
};

// Forwards every call to another Env (the real one unless told otherwise): a test derives from it
// and overrides only what it replaces.
class EnvWrapper : public Env {
  public:
    explicit EnvWrapper(Env& target);
    EnvWrapper();
    // Wraps another wrapper (a test's fake clock, say). Without it the copy constructor would be
    // chosen for one, and the copy would forward to that wrapper's target instead.
    explicit EnvWrapper(EnvWrapper& target);
    EnvWrapper(const EnvWrapper&) = delete;
    EnvWrapper& operator=(const EnvWrapper&) = delete;

    std::int64_t monotonicMilliseconds() override { return target_.monotonicMilliseconds(); }
    std::int64_t wallSeconds() override { return target_.wallSeconds(); }
    LocalTime localTime() override { return target_.localTime(); }
    void sleepMilliseconds(std::uint32_t milliseconds) override {
        target_.sleepMilliseconds(milliseconds);
    }
    std::FILE* openSharedFile(const char* name, const char* mode) override {
        return target_.openSharedFile(name, mode);
    }
    std::FILE* openPrivateFile(const char* name, const char* mode) override {
        return target_.openPrivateFile(name, mode);
    }
    std::FILE* openRegularFile(const char* name, std::uint64_t& size) override {
        return target_.openRegularFile(name, size);
    }
    bool removeFile(const std::string& path) override { return target_.removeFile(path); }
    bool makePrivateDirectory(const std::string& path, std::string& reason) override {
        return target_.makePrivateDirectory(path, reason);
    }
    bool removeDirectory(const std::string& path) override { return target_.removeDirectory(path); }

  private:
    Env& target_;
};

// The operating system itself; lives for the whole process.
Env& realEnv();
// The Env in place now.
Env& env();

// Puts `replacement` in place for the object's life and then restores the one it found. For
// tests only; `replacement` must outlive the object, and nothing may still be using it (a
// connection, a restart in another thread) when the object goes.
class ScopedEnv {
  public:
    explicit ScopedEnv(Env& replacement);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    Env* previous_;
};

}  // namespace ZK_CORE::platform
