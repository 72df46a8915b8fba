#include "conf/conf_connection.h"

#include <map>

#include "conf/conf_exception.h"
#include "ecom/rpcenv.h"
#include "rpc/rpc_client.h"

namespace ZK_CORE::DTC::CONF {
namespace {

struct SharedConnection {
    uint32_t referenceCount = 0;
    RpcenvHandle* connection = nullptr;
    HandleECom nameService = {0, 0, 0, 0, nullptr};
    HandleECom configuration = {HANDLE_ECOM_NO_SERVICE, 0, 0, 0, nullptr};
    int32_t lookupStatus = 0;
};

// Entries stay once made (a closed one has count 0), so a reference to one stays valid.
std::map<std::string, SharedConnection>& connections() {
    static std::map<std::string, SharedConnection> byUrl;
    return byUrl;
}

// An unknown url gets a new entry with count 0, a null connection and service id 0xFFFF.
SharedConnection& connectionOf(const std::string& url) { return connections()[url]; }

// Closes the connection of `url` and throws the lookup failure `detail`.
[[noreturn]] void failLookup(const std::string& url, const char* detail) {
    confLog() << "failed to get conf interface" << std::endl;
    confDisconnect(url);
    CONF_THROW(kRpcFailed, detail);
}

}  // namespace

void confConnect(const std::string& url) {
    SharedConnection& shared = connectionOf(url);
    if (++shared.referenceCount != 1) return;
    confLog() << "connecting to " << url << " ... " << std::endl;
    loader_io* unused = nullptr;
    if (RPCENV_Open_Named_Service(url.c_str(), &shared.connection, &unused, kEcomService) != 1) {
        --shared.referenceCount;
        shared.connection = nullptr;
        confLog() << "failed" << std::endl;
        CONF_THROW(kRpcFailed, "failed to open the DTC configuration service for url " + url);
    }
    shared.nameService =
        HandleECom{0, static_cast<uint16_t>(RPCENV_getpid(shared.connection)),
                   static_cast<int16_t>(RPCENV_getsid(shared.connection)), 0, shared.connection};
    shared.configuration = shared.nameService;
    uint16_t serviceId = HANDLE_ECOM_NO_SERVICE;
    shared.lookupStatus = lookupRemoteService(&shared.nameService, kServiceName, 0, &serviceId);
    if (shared.lookupStatus != 0) failLookup(url, "failed to get the DTC configuration interface");
    shared.configuration.service_id = serviceId;
    if (serviceId == HANDLE_ECOM_NO_SERVICE)
        failLookup(url, "failed to get a valid DTC configuration interface");
}

void confDisconnect(const std::string& url) {
    auto found = connections().find(url);
    if (found == connections().end()) return;
    SharedConnection& shared = found->second;
    // At 0 the decrement below would wrap to 4294967295.
    if (shared.referenceCount == 0) return;
    if (--shared.referenceCount != 0) return;
    confLog() << "disconnected" << std::endl;
    RPCENV_disconnect(shared.connection);
    shared.connection = nullptr;
    shared.configuration.connection = nullptr;
    shared.nameService.connection = nullptr;
}

HandleECom* confClient(const std::string& url) { return &connectionOf(url).configuration; }

uint32_t confReferenceCount(const std::string& url) {
    auto found = connections().find(url);
    return found == connections().end() ? 0 : found->second.referenceCount;
}

uint32_t confReferenceCount() {
    uint32_t total = 0;
    for (const auto& [url, shared] : connections()) total += shared.referenceCount;
    return total;
}

// Changes the number alone and neither opens nor closes anything. Manager::restart sets 1 so that
// its next confDisconnect really closes, then puts the saved count back once reconnected.
void setConfReferenceCount(const std::string& url, uint32_t count) {
    connectionOf(url).referenceCount = count;
}

}  // namespace ZK_CORE::DTC::CONF
