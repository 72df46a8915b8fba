/*
 * Builds the text of an RPCENV failure and reports it. The constructor looks the code up in a
 * fixed table and composes message and location once; reportException() later writes both to the
 * ECOM logger and, on request, the message alone to standard output. The report counter is
 * process-wide and has no lock.
 */
#include "ecom/rpcenv_exception.h"

#include <cstdio>

#include "logging/ecom_logger.h"

namespace ZK_CORE::DTC {
namespace {

struct ErrorEntry {
    const char* name;
    const char* text;
};

// Indexed by -code - 1.
const ErrorEntry kErrors[] = {
    {"E_RPCENV_FAIL", "Operation failed"},
    {"E_RPCENV_FILEHANDLE", "Invalid file handle"},
    {"E_RPCENV_ALLOC", "Memory allocation failed"},
    {"E_RPCENV_NULL", "Null parameter"},
    {"E_RPCENV_CONN", "No connection"},
    {"E_RPCENV_IO_ERROR", "No connection"},
    {"E_RPCENV_CONNECT", "Connect failed"},
    {"E_RPCENV_CONF", "Failed to read configuration variables"},
    {"E_RPCENV_DEVICE", "Invalid device state"},
    {"E_RPCENV_PARAM", "Invalid parameter"},
};
const ErrorEntry kUnknown = {"UNKNOWN", "unknown error occured"};

const ErrorEntry& entryOf(int32_t code) {
    // Code -1 maps to index 0 and -10 to index 9, so a new entry needs this bound changed too.
    // Zero, positive and lower codes get the unknown entry.
    if (code <= -1 && code >= -10) return kErrors[-code - 1];
    return kUnknown;
}

uint32_t reportCount = 0;

}  // namespace

const char* rpcenvErrorName(int32_t code) { return entryOf(code).name; }
const char* rpcenvErrorText(int32_t code) { return entryOf(code).text; }

RpcenvException::RpcenvException(const char* file, int line, int32_t code, const char* detail)
    : code_(code) {
    char number[32];
    std::snprintf(number, sizeof number, "(%d) ", code);
    // Code -4 with the detail "handle" reads "E_RPCENV_NULL(-4) Null parameter: handle".
    message_ = std::string(rpcenvErrorName(code)) + number + rpcenvErrorText(code);
    if (detail && *detail) message_ += std::string(": ") + detail;
    if (file) {
        std::snprintf(number, sizeof number, "(%d)", line);
        location_ = std::string(file) + number;
    }
}

void reportException(bool toConsole, const RpcenvException& exception) {
    // Only the first 1000 reports reach the log, so a failure that repeats cannot flood it;
    // console output has no such limit.
    if (reportCount++ < 1000) {
        getEcomLogger(nullptr)->logError("%s %s", exception.location(), exception.what());
    }
    if (toConsole) std::printf("%s\n", exception.what());
}

}  // namespace ZK_CORE::DTC
