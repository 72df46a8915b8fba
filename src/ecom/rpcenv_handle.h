// RpcenvHandle: one open ECOM connection - the adapter proxy of its library, the main connection,
// the optional QLNK channel connection and their receive buffers. Made only by
// RPCENV_Open_Named_Service, destroyed by RPCENV_disconnect or a failed open. Used by one thread
// at a time.
#pragma once

#include <cstdint>
#include <string>

#include "ecom/ecom_message.h"
#include "ecom/io_adapter.h"

namespace ZK_CORE::DTC {
// The connection word of a client record for a service registered in this process (no ECOM
// connection behind it), zero-extended where pointers are wider than 32 bits.
constexpr uintptr_t kLocalConnectionWord = 0xFFFFFFFFu;
}  // namespace ZK_CORE::DTC

struct RpcenvHandle {
    // 0 when made, 1 once the open reached the adapter; operations accept only type 1.
    uint32_t type = 0;
    std::string name;
    ZK_CORE::DTC::IOAdapter* adapter = nullptr;  // owned
    ZK_CORE::DTC::IOAdapter_Connection* connection = nullptr;
    uint32_t peer = 0;
    uint32_t clientId = 0;
    ZK_CORE::DTC::IOAdapter_Connection* channel = nullptr;
    // Service of the main connection ("dtc_io", "dtc_conf").
    std::string service;
    alignas(8) uint8_t mainBuffer[ZK_CORE::DTC::kEcomMaxMessage];
    alignas(8) uint8_t channelBuffer[ZK_CORE::DTC::kEcomMaxMessage];

    RpcenvHandle() = default;
    // Closes the connections through the adapter and destroys the adapter.
    ~RpcenvHandle();
    RpcenvHandle(const RpcenvHandle&) = delete;
    RpcenvHandle& operator=(const RpcenvHandle&) = delete;
};
