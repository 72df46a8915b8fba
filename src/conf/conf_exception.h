// CONF::Exception, the configuration client's one error type, and the configuration log.
#pragma once

#include <cstdint>
#include <exception>
#include <ostream>
#include <string>

namespace ZK_CORE::DTC::CONF {

// The error codes of an Exception; each has its text (codeText). The client raises
// kOperationFailed (a variable line that does not fit into an empty write chunk), kVersionError (a
// feature the DTC's firmware does not offer), kNullParameter, kInvalidVariableName (the name is
// the detail), kInvalidFile (the host path is the detail), kRpcFailed and
// kConfigurationDataCorrupted (an unreadable firmware version).
enum ErrorCode : int32_t {
    kOperationFailed = 1,  // no text of its own: "operation failed", as for any unknown code
    kVersionError = 2,
    kMemoryAllocationFailed = 3,
    kNullParameter = 4,
    kInvalidVariableName = 5,
    kInvalidVariableValue = 6,
    kInvalidConnectionInformation = 7,
    kTimeout = 8,
    kInvalidFile = 9,
    kNotImplemented = 10,
    kUnableToLoadConfigurationAdapter = 11,
    kUnableToAccessStorageDirectory = 12,
    kInvalidSequenceOfCalls = 13,
    kRpcFailed = 14,  // "remote procedure call failed"
    kPeripheralAccessFailed = 15,
    kSystemCallFailed = 16,
    kConfigurationDataCorrupted = 17,
};

class Exception : public std::exception {
  public:
    // The message is the code's text, then " : " and the detail when one is given. The file
    // and line are accepted and not kept.
    Exception(const char* file, int line, int32_t code, const char* detail);
    Exception(const char* file, int line, int32_t code, const std::string& detail)
        : Exception(file, line, code, detail.c_str()) {}

    const char* what() const noexcept override { return message_.c_str(); }
    virtual int32_t code() const noexcept { return code_; }

  private:
    int32_t code_;
    std::string message_;
};

// The text of `code`: "version error" for kVersionError ... "configuration data corrupted" for
// kConfigurationDataCorrupted; "operation failed" for any other code.
const char* codeText(int32_t code);

// The stream for the client's progress lines: standard error while DTC_CONF_LOGGING is exactly
// "true" (read at every call), else a stream that discards everything.
std::ostream& confLog();

}  // namespace ZK_CORE::DTC::CONF

#define CONF_THROW(code, detail) \
    throw ::ZK_CORE::DTC::CONF::Exception(__FILE__, __LINE__, (code), (detail))
