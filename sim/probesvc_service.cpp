// The probesvc procedures (see probesvc_service.h).
#include "probesvc_service.h"

#include "dtc.h"
#include "xdr/probesvc_protocol.h"

namespace dtcsim {

namespace probe = ZK_CORE::DTC::probesvc;

namespace {

// 1: status 0 and the chain's IDCODEs; the record points into the switch while it is encoded.
RpcStatus scanChain(CallContext& call, ZK_CORE::DTC::NoRecord&, probe::ScanChainResult& result) {
    auto& chain = call.dtc.switches().scanChain;
    result.status = 0;
    result.count = static_cast<std::uint32_t>(chain.size());
    result.idcodes = chain.data();
    call.dtc.journal().record("scan_chain",
                              {{"connection", call.connection}, {"devices", chain.size()}});
    return kStatusOk;
}

}  // namespace

std::vector<Procedure> probesvcProcedures() { return {recordRow<probe::ScanChain, scanChain>()}; }

}  // namespace dtcsim
