// loader_io_dtc: the loader's target I/O while the DTC waits for its firmware. Every operation
// forwards to the loader_ops table that the adapter library handed out with the connection; once
// the firmware is started, the client handshake runs on the connection, which from then on is an
// ordinary ECOM client end. Made by the service open through makeFirmwareLoader; disconnect
// destroys it. One thread.
#pragma once

#include <kestrel2/dtc_io.h>

#include "ecom/rpcenv_handle.h"
#include "loader/loader_io.h"

namespace ZK_CORE::DTC {

class loader_io_dtc : public loader_io {
  public:
    // Both are borrowed: the table belongs to the adapter library, the handle to its opener.
    loader_io_dtc(RpcenvHandle* handle, const loader_ops* operations)
        : operations_(operations), handle_(handle) {}

    bool connect() override;
    // The firmware is an absolute module: nothing can be allocated.
    uint32_t allocate(const char* memoryClass, uint32_t size, uint32_t alignment) override;
    bool read(void* buffer, uint32_t address, uint32_t length) override;
    bool write(const void* buffer, uint32_t address, uint32_t length) override;
    bool fill(uint32_t address, uint32_t length, uint32_t value) override;
    // Starts the firmware; when it runs, answers the handshake's result (1 or 0), otherwise the
    // table's non-zero status.
    int call(uint32_t address) override;
    // Closes the table and destroys this object.
    void disconnect() override;

  private:
    const loader_ops* operations_;
    RpcenvHandle* handle_;
};

// The service open's factory of firmware loader objects (see LoaderFactory in ecom/rpcenv.h): a
// new loader_io_dtc over `handle` and `operations`, or null when it cannot be allocated.
loader_io* makeFirmwareLoader(RpcenvHandle* handle, const loader_ops* operations);

}  // namespace ZK_CORE::DTC
