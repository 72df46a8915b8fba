#include "conf/conf_connection.h"

#include "conf/conf_exception.h"
#include "ecom/rpcenv.h"
#include "rpc/rpc_client.h"

namespace ZK_CORE::DTC::CONF {
namespace {

uint32_t referenceCount = 0;
RpcenvHandle* connection = nullptr;
HandleECom nameService = {0, 0, 0, 0, nullptr};
HandleECom configuration = {0xFFFF, 0, 0, 0, nullptr};
int32_t lookupStatus = 0;

// Closes the connection and throws the lookup failure `detail`.
[[noreturn]] void failLookup(const char* detail) {
    confLog() << "failed to get conf interface" << std::endl;
    confDisconnect();
    CONF_THROW(14, detail);
}

}  // namespace

void confConnect(const std::string& url) {
    if (++referenceCount != 1) return;
    confLog() << "connecting to " << url << " ... " << std::endl;
    loader_io* unused = nullptr;
    if (RPCENV_Open_Named_Service(url.c_str(), &connection, &unused, kEcomService) != 1) {
        --referenceCount;
        connection = nullptr;
        confLog() << "failed" << std::endl;
        CONF_THROW(14, "failed to open the DTC configuration service for url " + url);
    }
    nameService = HandleECom{0, static_cast<uint16_t>(RPCENV_getpid(connection)),
                             static_cast<int16_t>(RPCENV_getsid(connection)), 0, connection};
    configuration = nameService;
    uint16_t serviceId = 0xFFFF;
    lookupStatus = lookupRemoteService(&nameService, kServiceName, 0, &serviceId);
    if (lookupStatus != 0) failLookup("failed to get the DTC configuration interface");
    configuration.service_id = serviceId;
    if (serviceId == 0xFFFF) failLookup("failed to get a valid DTC configuration interface");
}

void confDisconnect() {
    if (referenceCount == 0) return;
    if (--referenceCount != 0) return;
    confLog() << "disconnected" << std::endl;
    RPCENV_disconnect(connection);
    connection = nullptr;
    configuration.connection = nullptr;
    nameService.connection = nullptr;
}

HandleECom* confClient() { return &configuration; }
uint32_t confReferenceCount() { return referenceCount; }
void setConfReferenceCount(uint32_t count) { referenceCount = count; }

}  // namespace ZK_CORE::DTC::CONF
