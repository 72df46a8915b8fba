// The layouts of the records that cross the driver's boundary, checked on the 32-bit build where
// callers and adapter libraries rely on them byte for byte. Other builds widen the pointers.
#include <cstddef>
#include <cstdint>

#include <kestrel2/dtc_io.h>
#include <kestrel2/rpc.h>
#include <kestrel2/xdr.h>

#include "logging/io_memory_factory.h"

#if UINTPTR_MAX == 0xFFFFFFFFu

// The client record answered by the connect functions and passed to clnt_call.
static_assert(sizeof(HandleECom) == 12, "HandleECom is 12 bytes");
static_assert(offsetof(HandleECom, service_id) == 0, "HandleECom service id at 0");
static_assert(offsetof(HandleECom, client_id) == 2, "HandleECom client id at 2");
static_assert(offsetof(HandleECom, port) == 4, "HandleECom port at 4");
static_assert(offsetof(HandleECom, reserved) == 6, "HandleECom reserved word at 6");
static_assert(offsetof(HandleECom, connection) == 8, "HandleECom connection at 8");

// The caller's XDR memory stream.
static_assert(sizeof(xdr_stream) == 24, "xdr_stream is 24 bytes");
static_assert(offsetof(xdr_stream, operation) == 0, "xdr_stream operation at 0");
static_assert(offsetof(xdr_stream, reserved) == 4, "xdr_stream reserved word at 4");
static_assert(offsetof(xdr_stream, cursor) == 8, "xdr_stream cursor at 8");
static_assert(offsetof(xdr_stream, base) == 12, "xdr_stream base at 12");
static_assert(offsetof(xdr_stream, remaining) == 16, "xdr_stream remaining at 16");
static_assert(offsetof(xdr_stream, context) == 20, "xdr_stream context at 20");

// Log and message buffers.
static_assert(sizeof(ZK_CORE::DTC::IOBuffer) == 28, "IOBuffer is 28 bytes");
static_assert(offsetof(ZK_CORE::DTC::IOBuffer, capacity) == 16, "IOBuffer capacity at 16");
static_assert(offsetof(ZK_CORE::DTC::IOBuffer, length) == 20, "IOBuffer length at 20");
static_assert(offsetof(ZK_CORE::DTC::IOBuffer, data) == 24, "IOBuffer data at 24");

// The adapter's firmware loader table: one word each, magic to close.
static_assert(offsetof(loader_ops, magic) == 0, "loader_ops magic at 0");
static_assert(offsetof(loader_ops, reserved) == 4, "loader_ops reserved word at 4");
static_assert(offsetof(loader_ops, context) == 8, "loader_ops context at 8");
static_assert(offsetof(loader_ops, open) == 12, "loader_ops open at 12");
static_assert(offsetof(loader_ops, write) == 16, "loader_ops write at 16");
static_assert(offsetof(loader_ops, read) == 20, "loader_ops read at 20");
static_assert(offsetof(loader_ops, fill) == 24, "loader_ops fill at 24");
static_assert(offsetof(loader_ops, start) == 28, "loader_ops start at 28");
static_assert(offsetof(loader_ops, close) == 32, "loader_ops close at 32");
static_assert(sizeof(loader_ops) == 36, "loader_ops is 36 bytes");

#endif
