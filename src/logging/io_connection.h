// IOConnection: the destination under a DTC_Logger. The logger obtains a record buffer from the
// connection, fills it and sends it back; the connection decides where records go.
//
// Result codes of every operation: 0 done; -1 general failure (also: the store had no memory for
// the data area); -2 bad argument; -3 not open (for send: or no sink); -4 the store had no memory
// for a record; -5 not supported; -7 no buffer store; -10 already open; -11 the store answered -4.
#pragma once

#include <cstdint>

#include "logging/io_memory_factory.h"

namespace ZK_CORE::DTC {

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
