// The one shared connection to the DTC's configuration service, counted by its users (every
// CONF::Vars and CONF::Manager holds one reference). Process-wide and unlocked: the
// configuration client is used from one thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include <kestrel2/rpc.h>

#include "xdr/conf_protocol.h"

namespace ZK_CORE::DTC::CONF {

// Adds a reference; the first one opens the service "dtc_conf" on `url` and looks up
// "dtc_conf_rpc". Throws Exception code 14 (count restored) when that fails.
void confConnect(const std::string& url);
// Drops a reference; the last one closes the connection.
void confDisconnect();

// The client record of the configuration service (valid while the count is above 0).
HandleECom* confClient();
uint32_t confReferenceCount();
void setConfReferenceCount(uint32_t count);

// Calls procedure P with its records and answers the reply's status, or the RPC status when the
// call got no valid reply. The result's status is preset to 0.
template <typename P>
int32_t callProcedure(typename P::Arguments* arguments, typename P::Result& result) {
    static_assert(!P::oneWay, "one-way procedures have no result");
    result.status = 0;
    const int32_t rpc = clnt_call(confClient(), P::number, P::Arguments::codec, arguments,
                                  P::Result::codec, &result, 25);
    return rpc != RPC_OK ? rpc : result.status;
}

// Sends a one-way procedure; nothing comes back.
template <typename P>
void sendProcedure(typename P::Arguments* arguments) {
    static_assert(P::oneWay, "procedures with a result are called");
    clnt_call(confClient(), P::number, P::Arguments::codec, arguments, nullptr, nullptr, 25);
}

}  // namespace ZK_CORE::DTC::CONF
