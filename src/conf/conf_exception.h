// CONF::Exception, the configuration client's one error type, and the configuration log.
#pragma once

#include <cstdint>
#include <exception>
#include <ostream>
#include <string>

namespace ZK_CORE::DTC::CONF {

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

// "version error" ... "configuration data corrupted"; "operation failed" for other codes.
const char* codeText(int32_t code);

// The stream for the client's progress lines: standard error while DTC_CONF_LOGGING is exactly
// "true" (read at every call), else a stream that discards everything.
std::ostream& confLog();

}  // namespace ZK_CORE::DTC::CONF

#define CONF_THROW(code, detail) \
    throw ::ZK_CORE::DTC::CONF::Exception(__FILE__, __LINE__, (code), (detail))
