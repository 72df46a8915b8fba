// IOConnection: the destination under a DTC_Logger. The logger obtains a record buffer from the
// connection, fills it and sends it back; the connection decides where records go.
//
// Every operation answers one of the result codes below.
#pragma once

#include <cstdint>

#include "logging/io_memory_factory.h"

namespace ZK_CORE::DTC {

// Result codes of a connection's operations.
namespace connection_result {
constexpr int kDone = 0;
constexpr int kFailed = -1;  // general failure; also: the store had no memory for the data area
constexpr int kBadArgument = -2;
constexpr int kNotOpen = -3;         // for send: or no sink
constexpr int kNoRecordMemory = -4;  // the store had no memory for a record
constexpr int kNotSupported = -5;
constexpr int kNoStore = -7;
// Never answered by the log file connection; a logger's open maps it to logger_result::kRefused.
constexpr int kRefused = -8;
constexpr int kAlreadyOpen = -10;
constexpr int kStoreFailed = -11;  // the store answered store_result::kStoreFailure
}  // namespace connection_result

class IOConnection {
  public:
    // Opens the destination named `name`; `mode` is passed through from the logger's open.
    virtual int open(const char* name, uint32_t mode) = 0;
    virtual int close() = 0;
    // Counterpart of send, for connections that read.
    virtual int receive(IOBuffer** out, uint32_t argument) = 0;
    // Hands over a filled record; a connection that accepts it returns it to its store.
    virtual int send(IOBuffer* record) = 0;
    // Exposes the underlying sink.
    virtual int getHandle(void** out) = 0;
    // Obtains a buffer of `size` bytes from the connection's store.
    virtual int allocBuffer(IOBuffer** out, uint32_t size) = 0;
    // Returns a buffer to the store.
    virtual int freeBuffer(IOBuffer* buffer) = 0;
    // Keeps a caller value.
    virtual int setContext(uint32_t value) = 0;
    virtual ~IOConnection() = default;
};

}  // namespace ZK_CORE::DTC
