// DTC_Logger: printf-style logging at three levels over an IOConnection, filtered by an enabled
// switch and a level mask (1 'E' errors, 2 'M' traces, 4 'D' debug). Each accepted call becomes
// one record: the level character, the text, a terminating zero.
//
// The logger has no lock: several threads may log through one logger at once, each write using
// its own buffer, and the connection serialises records at its sink. open and close are not
// synchronised with writes. No operation throws; failures are the negative result codes below.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "logging/io_connection.h"
#include "platform/compiler.h"

namespace ZK_CORE::DTC {

// Result codes of a logger's operations.
namespace logger_result {
constexpr int kDone = 0;  // or filtered out
constexpr int kNoBuffer = -1;
constexpr int kAlreadyOpen = -3;
constexpr int kRefused = -4;      // the connection's open answered connection_result::kRefused
constexpr int kWriteFailed = -5;  // any other failure while writing
constexpr int kNotOpen = -7;      // or no connection
constexpr int kBadArgument = -9;  // a null format, or the connection reported a bad argument
// Any other failure while opening; a general failure of the connection while writing.
constexpr int kFailed = -10;
}  // namespace logger_result

class DTC_Logger {
  public:
    // The connection is not owned and must outlive the logger.
    DTC_Logger(IOConnection* connection, uint32_t bufferSize);
    // Closes the logger when it is open.
    virtual ~DTC_Logger();
    DTC_Logger(const DTC_Logger&) = delete;
    DTC_Logger& operator=(const DTC_Logger&) = delete;

    virtual int open(const char* name, uint32_t mode);
    virtual int close();
    virtual int logMessage(const char* format, ...) K2_PRINTF_FORMAT(2, 3);
    virtual int logError(const char* format, ...) K2_PRINTF_FORMAT(2, 3);
    virtual int logDebug(const char* format, ...) K2_PRINTF_FORMAT(2, 3);
    virtual void setEnabled(bool enabled);
    virtual void setMask(uint32_t mask);
    virtual bool isEnabled();
    virtual uint32_t getMask();
    // Formats one record with the given level character and sends it, unfiltered.
    virtual int write(char level, const char* format, va_list arguments) K2_PRINTF_FORMAT(3, 0);

  protected:
    // The level operations' common checks, then write.
    int level(char character, uint32_t bit, const char* format, va_list arguments)
        K2_PRINTF_FORMAT(4, 0);

    IOConnection* connection_;
    uint32_t bufferSize_;
    bool open_ = false;
    bool enabled_ = false;
    uint32_t mask_ = 1;
};

// The logger that discards everything: always disabled, mask 1, every operation answers kDone.
class DTC_Logger_Dummy : public DTC_Logger {
  public:
    DTC_Logger_Dummy() : DTC_Logger(nullptr, 1024) {}
    int open(const char*, uint32_t) override { return logger_result::kDone; }
    int close() override { return logger_result::kDone; }
    int logMessage(const char*, ...) override { return logger_result::kDone; }
    int logError(const char*, ...) override { return logger_result::kDone; }
    int logDebug(const char*, ...) override { return logger_result::kDone; }
    void setEnabled(bool) override {}
    void setMask(uint32_t) override {}
    int write(char, const char*, va_list) override { return logger_result::kDone; }
};

}  // namespace ZK_CORE::DTC
