// ecom_loader: the module loader's target I/O over an open emulator connection. Each operation is
// one remote procedure call of the DTC's ecomconnection service (procedures 3 to 8), made with
// rpc::call or rpc::send through the client record it was built on; it owns nothing and is built
// on the caller's stack around one load. It belongs to the loader's target I/O part (with
// loader_io_dtc), the only part of the loader that reaches RPC and ECOM. One thread.
#pragma once

#include <cstdint>

#include <kestrel2/rpc.h>

#include "loader/loader_io.h"

namespace ZK_CORE::DTC {

class ecom_loader : public loader_io {
  public:
    // `client` is borrowed: the record of the connection's ecomconnection service (service id 0).
    explicit ecom_loader(HandleECom* client) : client_(client) {}

    // Nothing to prepare: always true.
    bool connect() override { return true; }
    // The address the DTC allocated; 0 when the call failed or the DTC answered a non-zero
    // status.
    uint32_t allocate(const char* memoryClass, uint32_t size, uint32_t alignment) override;
    // True when the DTC answered at least `length` bytes, of which `length` are copied; false,
    // leaving `buffer` untouched, for a failed call or a reply shorter than asked.
    bool read(void* buffer, uint32_t address, uint32_t length) override;
    // One-way (at most 1024 bytes): the DTC answers nothing, so this answers true whatever
    // became of the request; the loader learns of a lost write when it reads or starts.
    bool write(const void* buffer, uint32_t address, uint32_t length) override;
    // One-way, like write: always true.
    bool fill(uint32_t address, uint32_t length, uint32_t value) override;
    // One-way: the status of sending (0 when sent).
    int call(uint32_t address) override;
    int callList(uint32_t address, uint32_t count) override;
    void disconnect() override {}

  private:
    HandleECom* client_;
};

}  // namespace ZK_CORE::DTC
