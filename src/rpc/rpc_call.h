// The driver's one path for calling a remote procedure: rpc::call<P> and rpc::send<P> over
// clnt_call, for the procedures declared once in src/xdr/*_protocol.h. Each takes the number and
// the records' codecs from the declaration, so a caller cannot pair a procedure with another's
// codec or forget which procedures answer. The configuration client, the loader's target I/O, the
// name lookups and the tool all call through here. One thread at a time, as clnt_call.
#pragma once

#include <cstdint>

#include <kestrel2/rpc.h>

namespace ZK_CORE::DTC::rpc {

// The time-out passed with every call the driver makes; clnt_call does not use it.
constexpr int32_t kCallTimeout = 25;

// Calls procedure P of the service `client` names: encodes `*arguments` (nothing when null), waits
// for the reply and decodes it into `result`. Answers the clnt_call status: RPC_OK when a reply
// came and decoded, else the failure (`result` then holds what it held, or part of a decode).
template <typename P>
int32_t call(HandleECom* client, typename P::Arguments* arguments, typename P::Result& result) {
    static_assert(!P::oneWay, "one-way procedures are sent");
    return clnt_call(client, P::number, P::Arguments::codec, arguments, P::Result::codec, &result,
                     kCallTimeout);
}

// Sends the one-way procedure P: encodes `*arguments` (nothing when null) and waits for nothing.
// Answers the clnt_call status (RPC_OK once sent).
template <typename P>
int32_t send(HandleECom* client, typename P::Arguments* arguments) {
    static_assert(P::oneWay, "procedures with a result are called");
    return clnt_call(client, P::number, P::Arguments::codec, arguments, nullptr, nullptr,
                     kCallTimeout);
}

}  // namespace ZK_CORE::DTC::rpc
