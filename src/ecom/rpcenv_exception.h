// RpcenvException, the error type of the whole RPCENV layer, and reportException, its reporter.
// RPCENV operations throw it internally, catch it at their own end, report it and answer their
// failure value; it never leaves the layer. The report counter is process-wide and unguarded:
// the layer is used from one thread at a time.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace ZK_CORE::DTC {

enum RpcenvError : int32_t {
    E_RPCENV_FAIL = -1,
    E_RPCENV_FILEHANDLE = -2,
    E_RPCENV_ALLOC = -3,
    E_RPCENV_NULL = -4,
    E_RPCENV_CONN = -5,
    E_RPCENV_IO_ERROR = -6,
    E_RPCENV_CONNECT = -7,
    E_RPCENV_CONF = -8,
    E_RPCENV_DEVICE = -9,
    E_RPCENV_PARAM = -10,
};

class RpcenvException : public std::exception {
  public:
    // Message: the code's name, "(code) ", the code's text and, for a non-empty detail, ": "
    // and the detail. Location: empty without a file, else "file(line)".
    RpcenvException(const char* file, int line, int32_t code, const char* detail);

    const char* what() const noexcept override { return message_.c_str(); }
    virtual const char* location() const noexcept { return location_.c_str(); }
    virtual int32_t code() const noexcept { return code_; }

  private:
    int32_t code_;
    std::string message_;
    std::string location_;
};

// "E_RPCENV_FAIL" ... "E_RPCENV_PARAM", "UNKNOWN" for any other code.
const char* rpcenvErrorName(int32_t code);
// "Operation failed" ... "Invalid parameter", "unknown error occured" for any other code.
const char* rpcenvErrorText(int32_t code);

// Logs "location message" as an error through the ECOM logger (the first 1000 reports only),
// then prints the message on standard output when `toConsole` is set.
void reportException(bool toConsole, const RpcenvException& exception);

}  // namespace ZK_CORE::DTC

// Throws an RpcenvException located at the throwing statement of an RPCENV source file.
#define RPCENV_THROW(code, detail) \
    throw ::ZK_CORE::DTC::RpcenvException("rpcenv.cpp", __LINE__, (code), (detail))
