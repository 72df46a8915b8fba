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
    struct Entry {
        ErrorCode code;
        const char* text;
    };
    static const Entry kTexts[] = {
        {kVersionError, "version error"},
        {kMemoryAllocationFailed, "memory allocation failed"},
        {kNullParameter, "null parameter"},
        {kInvalidVariableName, "invalid variable name"},
        {kInvalidVariableValue, "invalid variable value"},
        {kInvalidConnectionInformation, "invalid connection information"},
        {kTimeout, "timeout"},
        {kInvalidFile, "invalid file"},
        {kNotImplemented, "not implemented"},
        {kUnableToLoadConfigurationAdapter, "unable to load configuration adapter"},
        {kUnableToAccessStorageDirectory, "unable to access storage directory"},
        {kInvalidSequenceOfCalls, "invalid sequence of calls"},
        {kRpcFailed, "remote procedure call failed"},
        {kPeripheralAccessFailed, "peripheral access failed"},
        {kSystemCallFailed, "system call failed"},
        {kConfigurationDataCorrupted, "configuration data corrupted"},
    };
    for (const Entry& entry : kTexts)
        if (entry.code == code) return entry.text;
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
