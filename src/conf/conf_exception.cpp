/*
 * Turns numeric error codes into exception texts and supplies the log stream that the
 * configuration client writes its progress to. codeText gives the fixed part of a message, the
 * constructor appends the detail, and confLog chooses its stream by the environment at each call.
 */
#include "conf/conf_exception.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <streambuf>

namespace ZK_CORE::DTC::CONF {
namespace {

class DiscardingBuffer : public std::streambuf {
  protected:
    // Reporting success for each character keeps the stream out of its error state.
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

}  // namespace

const char* codeText(int32_t code) {
    static const char* const kTexts[] = {"version error",
                                         "memory allocation failed",
                                         "null parameter",
                                         "invalid variable name",
                                         "invalid variable value",
                                         "invalid connection information",
                                         "timeout",
                                         "invalid file",
                                         "not implemented",
                                         "unable to load configuration adapter",
                                         "unable to access storage directory",
                                         "invalid sequence of calls",
                                         "remote procedure call failed",
                                         "peripheral access failed",
                                         "system call failed",
                                         "configuration data corrupted"};
    // Codes start at 2: 14 reads kTexts[12], "remote procedure call failed"; 1 and 18 fall through
    // to the general text.
    if (code >= 2 && code <= 17) return kTexts[code - 2];
    return "operation failed";
}

Exception::Exception(const char*, int, int32_t code, const char* detail)
    : code_(code), message_(codeText(code)) {
    // Code 9 with "a.bin" gives "invalid file : a.bin"; a null detail leaves "invalid file".
    if (detail) message_ += std::string(" : ") + detail;
}

std::ostream& confLog() {
    // Declared before the stream that points to it, so it is destroyed after it.
    static DiscardingBuffer discard;
    static std::ostream silent(&discard);
    const char* setting = std::getenv("DTC_CONF_LOGGING");
    if (setting && std::strcmp(setting, "true") == 0) return std::cerr;
    return silent;
}

}  // namespace ZK_CORE::DTC::CONF
