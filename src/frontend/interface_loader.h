// Interface binding: turns the name of a service on the DTC into a client record. The interface
// is looked up with procedure 2 of the connection's ecomconnection service; when the DTC does not
// export it, its module file is downloaded and linked against the connection's module symbol
// table and the lookup is repeated; when it does, the module is only attached so that its
// symbols are known for later modules. One thread.
#pragma once

#include <cstdint>

#include <kestrel2/rpc.h>

namespace ZK_CORE::DTC {

// Looks up (`name`, `version`) on the DTC of `client`: answers the lookup's status (2 when the
// call itself failed, else the DTC's status, 0 meaning success) and the id in `serviceId`
// (HANDLE_ECOM_NO_SERVICE when the DTC does not export the name).
int32_t lookupInterface(HandleECom* client, uint16_t* serviceId, const char* name, int32_t version);

// A copy of `client` carrying the service id of `interfaceName`, loading the module file
// "<directory>/<moduleBase>.out" first when the DTC does not export the interface (`directory`
// null: the module directory). Service id HANDLE_ECOM_NO_SERVICE on every failure; the texts
// "Load of file %s failed" and "Interface %s not exported by %s" are printed for a failed load
// and for a module that loaded but exports nothing of that name. `downloaded` (when given) is set
// to true only when the module was downloaded.
HandleECom loadInterface(const char* interfaceName, const char* moduleBase, HandleECom* client,
                         const char* directory, bool* downloaded);

}  // namespace ZK_CORE::DTC
