// The scan-interface service "probesvc" (version 0) that the interface module "probesvcv2.out"
// exports once it runs on the DTC: its procedure declared once, with its number, name, records
// and codecs. The simulator serves it; the bring-up tool calls it to show the bound interface
// at work.
//
// Procedure 1, "scan chain", takes no arguments and answers a signed 32-bit status (0) and the
// IDCODEs of the devices on the scan chain, nearest the emulator first, as an xdr_array of
// unsigned 32-bit integers of at most kMaxDevices entries.
#pragma once

#include <cstdint>

#include <kestrel2/xdr.h>

#include "xdr/protocol_procedure.h"

namespace ZK_CORE::DTC::probesvc {

constexpr const char* kServiceName = "probesvc";
constexpr int32_t kVersion = 0;
// The longest scan chain a reply carries.
constexpr uint32_t kMaxDevices = 32;

// Procedure 1's result. Decoding allocates `idcodes` (free it with XDR_FREE, clnt_freeresult).
struct ScanChainResult {
    int32_t status = 0;
    uint32_t count = 0;
    uint32_t* idcodes = nullptr;
    static int32_t codec(xdr_stream* stream, void* value);
};

K2_PROCEDURE(ScanChain, 1, "scan chain", NoRecord, ScanChainResult, false)

}  // namespace ZK_CORE::DTC::probesvc
