// DTC_LogFactory and DTC_LogFactoryPC: build a DTC_Logger with its log file connection and buffer
// store from the logging settings of a configuration file ("logEnable", "logMask",
// "logBufSize"). The logger is shared across the process by reference count; the last
// releaseLogger destroys it. No lock: callers serialise createLogger and releaseLogger.
#pragma once

#include <cstdint>
#include <exception>

#include "logging/dtc_logger.h"
#include "logging/io_connection_logfile.h"

namespace ZK_CORE::DTC {

class DTC_LogFactory {
  public:
    virtual ~DTC_LogFactory() = default;
    // Answers the shared logger, building it on first use; it comes back closed.
    virtual DTC_Logger* createLogger(const char* configPath) = 0;
    // Drops one reference; answers the remaining count.
    virtual int releaseLogger() = 0;
};

class DTC_LogFactoryPC : public DTC_LogFactory {
  public:
    class Exception : public std::exception {
      public:
        // The one code the factory raises: a part of the logger could not be allocated.
        static constexpr int kAllocationFailed = 1;

        explicit Exception(int code) : code_(code) {}
        // "memory allocation failed" for kAllocationFailed, "unknown" otherwise.
        const char* what() const noexcept override;
        int code() const { return code_; }

      private:
        int code_;
    };

    DTC_LogFactoryPC() = default;
    // Releases nothing: the shared logger goes with the last releaseLogger.
    ~DTC_LogFactoryPC() override = default;

    // Throws Exception(kAllocationFailed) when a part cannot be allocated, and lets a
    // uString::error from an unreadable setting pass (nothing is built then). Missing settings keep
    // their defaults (enabled true, mask 1, buffer limit 1024).
    DTC_Logger* createLogger(const char* configPath) override;
    int releaseLogger() override;

    // The reference count of the shared logger.
    static uint32_t referenceCount();

  private:
    // Destroys the shared logger, its connection and its store, and clears them.
    static void destroyAll();
};

}  // namespace ZK_CORE::DTC
