/*
 * Codes the status, then the counted IDCODEs: three devices take 4 + 4 + 12 = 20 bytes, and
 * decoding more than kMaxDevices fails.
 */
#include "xdr/probesvc_protocol.h"

namespace ZK_CORE::DTC::probesvc {

int32_t ScanChainResult::codec(xdr_stream* stream, void* value) {
    auto& r = *static_cast<ScanChainResult*>(value);
    return xdr_int(stream, &r.status) &&
           xdr_array(stream, reinterpret_cast<void**>(&r.idcodes), &r.count, kMaxDevices,
                     sizeof(uint32_t), reinterpret_cast<xdr_codec>(xdr_u_int));
}

}  // namespace ZK_CORE::DTC::probesvc
