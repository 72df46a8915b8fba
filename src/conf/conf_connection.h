// The shared connections to the DTC's configuration service: one per url (the emulator's
// connection text), each counted by its users (every CONF::Vars and CONF::Manager holds one
// reference on the connection of its url). Objects of one url share one connection; objects of
// different urls never share, so the configuration of one emulator never reaches another's DTC.
// Process-wide and unlocked: the configuration client is used from one thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include <kestrel2/rpc.h>

#include "rpc/rpc_call.h"
#include "xdr/conf_protocol.h"

namespace ZK_CORE::DTC::CONF {

// Adds a reference to the connection of `url`; the first one opens the service "dtc_conf" on
// `url` and looks up "dtc_conf_rpc". Throws Exception code 14 (count restored) when that fails.
void confConnect(const std::string& url);
// Drops a reference to the connection of `url`; the last one closes it. Nothing happens when
// the url holds no reference.
void confDisconnect(const std::string& url);

// The client record of the configuration service on the connection of `url` (valid while its
// count is above 0; service id HANDLE_ECOM_NO_SERVICE while closed).
HandleECom* confClient(const std::string& url);
// The references held on the connection of `url`.
uint32_t confReferenceCount(const std::string& url);
// The references held on all connections of the process.
uint32_t confReferenceCount();
void setConfReferenceCount(const std::string& url, uint32_t count);

// Calls procedure P (rpc::call) on the connection of `url` with its records and answers the
// reply's status, or the RPC status when the call got no valid reply. The result's status is
// preset to 0. One-way procedures go with rpc::send on confClient(url).
template <typename P>
int32_t callProcedure(const std::string& url, typename P::Arguments* arguments,
                      typename P::Result& result) {
    result.status = 0;
    const int32_t status = rpc::call<P>(confClient(url), arguments, result);
    return status != RPC_OK ? status : result.status;
}

}  // namespace ZK_CORE::DTC::CONF
