// The shared connections to the DTC's configuration service: one per url (the emulator's
// connection text), each counted by its users (every CONF::Vars and CONF::Manager holds one
// reference on the connection of its url). Objects of one url share one connection; objects of
// different urls never share, so the configuration of one emulator never reaches another's DTC.
// Process-wide and unlocked: the configuration client is used from one thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include <kestrel2/rpc.h>

#include "xdr/conf_protocol.h"

namespace ZK_CORE::DTC::CONF {

// Adds a reference to the connection of `url`; the first one opens the service "dtc_conf" on
// `url` and looks up "dtc_conf_rpc". Throws Exception code 14 (count restored) when that fails.
void confConnect(const std::string& url);
// Drops a reference to the connection of `url`; the last one closes it. Nothing happens when
// the url holds no reference.
void confDisconnect(const std::string& url);

// The client record of the configuration service on the connection of `url` (valid while its
// count is above 0; service id 0xFFFF while closed).
HandleECom* confClient(const std::string& url);
// The references held on the connection of `url`.
uint32_t confReferenceCount(const std::string& url);
// The references held on all connections of the process.
uint32_t confReferenceCount();
void setConfReferenceCount(const std::string& url, uint32_t count);

// Calls procedure P on the connection of `url` with its records and answers the reply's status,
// or the RPC status when the call got no valid reply. The result's status is preset to 0.
template <typename P>
int32_t callProcedure(const std::string& url, typename P::Arguments* arguments,
                      typename P::Result& result) {
    static_assert(!P::oneWay, "one-way procedures have no result");
    result.status = 0;
    const int32_t rpc = clnt_call(confClient(url), P::number, P::Arguments::codec, arguments,
                                  P::Result::codec, &result, 25);
    return rpc != RPC_OK ? rpc : result.status;
}

// Sends a one-way procedure on the connection of `url`; nothing comes back.
template <typename P>
void sendProcedure(const std::string& url, typename P::Arguments* arguments) {
    static_assert(P::oneWay, "procedures with a result are called");
    clnt_call(confClient(url), P::number, P::Arguments::codec, arguments, nullptr, nullptr, 25);
}

}  // namespace ZK_CORE::DTC::CONF
