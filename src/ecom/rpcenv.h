// The RPCENV operations: open a named ECOM service, introduce the host to the DTC, send to ports,
// receive with the pump that serves the DTC's calls and relays QLNK data, drain, close.
//
// Every operation writes a trace line to the ECOM logger, turns every failure into a reported
// RpcenvException (log line and standard output) and answers its failure value; none throws
// (handshake excepted, see below). Nothing here is locked: the message area, the answer record
// and the QLNK state are process-wide, so one thread at a time may be inside these operations.
#pragma once

#include <cstdint>

#include <kestrel2/rpc.h>
#include <kestrel2/xdr.h>

#include "ecom/rpcenv_handle.h"
#include "xdr/rpc_header.h"

struct loader_ops;

namespace ZK_CORE::DTC {

class loader_io;

// Opens `service` on the connection `name` (which also names the adapter library). Answers 1 and
// the handle; for "dtc_io" with the DTC waiting for its firmware, also the firmware loader object
// (no handshake then). 0 with *handle null on failure.
int RPCENV_Open_Named_Service(const char* name, RpcenvHandle** handle, loader_io** loader,
                              const char* service);
// The process-wide one-time set-up (the host's service registry); always 1.
int ECOM_Initialize();
// This end's id on the main connection, or -1.
int RPCENV_getpid(RpcenvHandle* handle);
// Always 0.
int RPCENV_getsid(RpcenvHandle* handle);
// This end's id on the QLNK channel connection, opened on first use, or -1.
int RPCENV_getQLNKid(RpcenvHandle* handle);
// Closes the connections and destroys the handle.
void RPCENV_disconnect(RpcenvHandle* handle);
// The ECOM_CLIENT_CONNECT exchange on the main connection: true when the DTC answered with a
// 4-byte client id (kept in the handle), false for any other length. Throws RpcenvException on
// transport failures.
bool handshake(RpcenvHandle* handle);

// The message buffer: 65552 bytes with 4 free bytes in front of it for the client-id prefix.
void* RPCENV_GetBuf(unsigned size);
void RPCENV_FreeBuf(void* buffer);
// Sends `size` bytes to `port`; for port 0 the client id goes into the 4 bytes before `data`.
// 1 sent, 0 failed.
int RPCENV_Send_Port(RpcenvHandle* handle, int port, void* data, unsigned size);
// Waits for the reply to the caller's call, serving the DTC's calls meanwhile. 1 with `header`
// holding the reply header and `in` positioned on its results; 0 otherwise (header status 8, or
// 10 after a message too short for a header). Without an installed message dispatcher it fails
// at once, reported, before it receives anything.
int RPCENV_GetMsg(RpcenvHandle* handle, xdr_stream* in, RpcHeader* header);
// Throws away everything pending (100 ms waits); 1 when something was thrown away.
int RPCENV_DiscardMsg(RpcenvHandle* handle);
// Hands one QLNK data message to the host's QLNK library; answers its answer (0 without one).
int routeQlnkBuffer(void* buffer, unsigned length);
// Unloads the host's QLNK library (the driver's unload step); later QLNK data is dropped.
void releaseQlnkLibrary();

// The most recently opened handle for `service` that is still open, or null.
RpcenvHandle* mostRecentHandle(const char* service);

// ---- Dependencies of the ECOM layer on the layers above it ----
// Registered in one place, installDriverLayers() (driver/install_driver_layers.h), which the
// shared library's load step and every program linking the layers statically call.

// Makes the firmware loader object for a handle whose DTC waits for its firmware; null on failure.
using LoaderFactory = loader_io* (*)(RpcenvHandle* handle, const loader_ops* operations);
// The one-time set-up run by ECOM_Initialize (the RPC service registry).
using EcomInitializer = void (*)();
// What the receive pump does after the dispatcher has handled a message.
enum class DispatchResult {
    replyForWaiter,  // the awaited reply: `header` holds it, `in` stands on its results
    keepWaiting,     // a call from the DTC was served (or a message dropped): receive the next
    stopWaiting,     // end the wait without a reply
};
// Handles one received RPC message: decodes it from `message` (`length` bytes, rounded up to
// whole words) into `in`, encodes any reply into `replyArea` and sends it through `answer`.
using MessageDispatcher = DispatchResult (*)(xdr_stream* in, uint8_t* message, uint32_t length,
                                             uint8_t* replyArea, uint32_t replyCapacity,
                                             RpcHeader* header, HandleECom* answer);

void setLoaderFactory(LoaderFactory factory);
void setEcomInitializer(EcomInitializer initializer);
void setMessageDispatcher(MessageDispatcher dispatcher);

}  // namespace ZK_CORE::DTC
