// The host's RPC service registry: 20 service slots (the slot number is the service id), a name
// table of (name, version), and the dispatcher that serves each call the DTC makes while the host
// waits in the receive pump. Set up once per process by the ECOM layer's one-time initialisation;
// registrations are never removed. No lock: dispatching runs on the thread that waits.
#pragma once

#include <cstdint>

#include <kestrel2/rpc.h>

#include "ecom/rpcenv.h"
#include "xdr/rpc_header.h"

namespace ZK_CORE::DTC {

constexpr uint32_t kServiceSlots = 20;
constexpr uint32_t kArgumentAreaSize = 256;

// Links the slots into the free list, clears the name table and switches XDR to network order.
void setupServiceRegistry();
// The service id of (name, version), or HANDLE_ECOM_NO_SERVICE when it is not registered.
uint16_t lookupService(const char* name, int32_t version);
// Serves one received RPC message (see MessageDispatcher in ecom/rpcenv.h): replyForWaiter for a
// reply (copied into `header`); keepWaiting after a served call (direction 0 or 1) or a dropped
// message (status 10 in `header` for one too short for a header) or a one-way call of any
// direction; stopWaiting after answering a message of any other direction.
DispatchResult dispatchMessage(xdr_stream* in, uint8_t* message, uint32_t length,
                               uint8_t* replyArea, uint32_t replyCapacity, RpcHeader* header,
                               HandleECom* answer);

// Registers the host's own services (the ecomconnection service, which takes id 0).
void registerHostServices();
// The ECOM layer's one-time set-up on the RPC side: the registry, then the host's services.
void initializeHostRpc();

}  // namespace ZK_CORE::DTC
