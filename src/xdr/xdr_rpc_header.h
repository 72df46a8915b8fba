// The codec of the 8-byte RPC header, which travels verbatim in the host's byte order in front of
// the XDR data of every RPC message. Used by the RPC client and the service dispatcher.
#pragma once

#include <cstdint>

#include <kestrel2/xdr.h>

#include "xdr/rpc_header.h"

namespace ZK_CORE::DTC {

// Writes the 8 bytes at `header` under XDR_ENCODE and reads them into `header` under any other
// operation, without reordering or padding. Answers 1, or 0 when 8 bytes do not remain.
int32_t xdr_rpc_header(xdr_stream* stream, void* header);

}  // namespace ZK_CORE::DTC
