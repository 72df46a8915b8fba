// Reading the scan chain (see scan_chain.h), with the service's shared declaration.
#include "scan_chain.h"

#include "rpc/rpc_call.h"
#include "xdr/probesvc_protocol.h"

namespace kestrel2_tool {
using ZK_CORE::DTC::probesvc::ScanChain;

// The RPC status comes first: after a failed call `status` still holds its initial -1, which the
// service never sent. Meaningful only when ok() is false.
std::string scan_chain::failure() const {
    if (rpcStatus != RPC_OK) return "the call failed with RPC status " + std::to_string(rpcStatus);
    return "the service answered status " + std::to_string(status);
}

scan_chain readScanChain(HandleECom& client) {
    scan_chain chain;
    ScanChain::Result result;
    chain.rpcStatus = ZK_CORE::DTC::rpc::call<ScanChain>(&client, nullptr, result);
    if (chain.rpcStatus == RPC_OK) {
        chain.status = result.status;
        if (result.idcodes) chain.idcodes.assign(result.idcodes, result.idcodes + result.count);
    }
    clnt_freeresult(ScanChain::Result::codec, &result);
    return chain;
}

}  // namespace kestrel2_tool
