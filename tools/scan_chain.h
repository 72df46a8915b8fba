// Reading the scan chain through the DTC's probesvc service: procedure 1 "scan chain" takes no
// arguments and answers a signed 32-bit status and the IDCODEs of the chain's devices (at most
// 32), nearest to TDO first. One thread, like every driver call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <kestrel2/rpc.h>

namespace kestrel2_tool {

struct scan_chain {
    int32_t rpcStatus = RPC_OK;  // clnt_call's status
    int32_t status = -1;         // the service's status, 0 when the chain was read
    std::vector<uint32_t> idcodes;

    bool ok() const { return rpcStatus == RPC_OK && status == 0; }
    // Why it failed, for a person ("RPC status 9", "the service answered status 3").
    std::string failure() const;
};

// Calls the service of `client` (a record bound to probesvc).
scan_chain readScanChain(HandleECom& client);

}  // namespace kestrel2_tool
