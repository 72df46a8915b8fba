// The forms of ECOM messages, shared by the RPCENV operations, the RPC layer and the QLNK relay.
// ECOM's own framing words are 32-bit and in the host's byte order (little-endian).
//
//   ECOM_CLIENT_CONNECT request   client to server, peer 0, port 0: the word 0xECCCECCC alone
//   ECOM_CLIENT_CONNECT response  server to client, port 1: the 4-byte client id
//   port-0 message from a client  the client's 32-bit id, then the body
//   any other message             the body alone
#pragma once

#include <cstdint>

#include <kestrel2/dtc_io.h>

namespace ZK_CORE::DTC {

constexpr uint32_t ECOM_CLIENT_CONNECT = 0xECCCECCC;
constexpr uint32_t kEcomServerPort = 0;
constexpr uint32_t kEcomConnectResponsePort = 1;

// The largest message, including the 4-byte client-id prefix, and the largest body (0x10010).
constexpr uint32_t kEcomMaxMessage = DTC_IO_MAX_MESSAGE;
constexpr uint32_t kEcomClientIdSize = 4;
constexpr uint32_t kEcomMaxBody = kEcomMaxMessage - kEcomClientIdSize;

}  // namespace ZK_CORE::DTC
