// Reading the scan chain (see scan_chain.h).
#include "scan_chain.h"

#include <kestrel2/xdr.h>

namespace kestrel2_tool {
namespace {

constexpr uint8_t kScanChainProcedure = 1;
constexpr uint32_t kMaxDevices = 32;
constexpr int32_t kTimeout = 25;

struct scan_chain_result {
    int32_t status = -1;
    void* idcodes = nullptr;  // u_int elements, allocated by the decoder
    uint32_t count = 0;
};

int32_t xdr_idcode(xdr_stream* stream, void* value) {
    return xdr_u_int(stream, static_cast<uint32_t*>(value));
}

int32_t xdr_scan_chain_result(xdr_stream* stream, void* value) {
    auto* result = static_cast<scan_chain_result*>(value);
    return xdr_int(stream, &result->status) && xdr_array(stream, &result->idcodes, &result->count,
                                                         kMaxDevices, sizeof(uint32_t), xdr_idcode);
}

}  // namespace

std::string scan_chain::failure() const {
    if (rpcStatus != RPC_OK) return "the call failed with RPC status " + std::to_string(rpcStatus);
    return "the service answered status " + std::to_string(status);
}

scan_chain readScanChain(HandleECom& client) {
    scan_chain chain;
    scan_chain_result result;
    chain.rpcStatus = clnt_call(&client, kScanChainProcedure, xdr_void, nullptr,
                                xdr_scan_chain_result, &result, kTimeout);
    if (chain.rpcStatus == RPC_OK) {
        chain.status = result.status;
        const auto* ids = static_cast<const uint32_t*>(result.idcodes);
        if (ids) chain.idcodes.assign(ids, ids + result.count);
    }
    clnt_freeresult(xdr_scan_chain_result, &result);
    return chain;
}

}  // namespace kestrel2_tool
