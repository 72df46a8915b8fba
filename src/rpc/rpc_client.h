// Internal companions of the exported RPC client.
#pragma once

#include <cstdint>

#include <kestrel2/rpc.h>

namespace ZK_CORE::DTC {

// Looks up (name, version) with procedure 2 of the name service that `nameService` calls.
// Answers the lookup's status (2 when the call itself failed) and the id through `serviceId`
// (HANDLE_ECOM_NO_SERVICE when the name is not registered).
int32_t lookupRemoteService(HandleECom* nameService, const char* name, int32_t version,
                            uint16_t* serviceId);

// The text of a status code, as clnt_perror prints it.
const char* rpcStatusText(uint8_t status);

}  // namespace ZK_CORE::DTC
