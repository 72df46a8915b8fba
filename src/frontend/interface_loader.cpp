// Interface lookup and binding (see interface_loader.h).
#include "frontend/interface_loader.h"

#include <cstdio>
#include <string>

#include "frontend/bringup_report.h"
#include "frontend/connection_table.h"
#include "frontend/counting_loader_io.h"
#include "frontend/module_directory.h"
#include "loader/ecom_loader.h"
#include "loader/module_loader.h"
#include "platform/platform.h"
#include "rpc/rpc_client.h"

namespace ZK_CORE::DTC {
namespace {

int32_t reportedLookup(HandleECom* client, uint16_t* serviceId, const char* name) {
    reportStepStarted(BringupStep::InterfaceLookup, name);
    const int32_t status = lookupInterface(client, serviceId, name, 0);
    // Status 0 says only that the lookup call went through. A service the DTC does not have is
    // reported as ok here too; callers recognise it by an id of HANDLE_ECOM_NO_SERVICE.
    reportStepEnded(BringupStep::InterfaceLookup, status == 0, name);
    return status;
}

// Downloads the module and looks the interface up again; answers its id or HANDLE_ECOM_NO_SERVICE.
uint16_t downloadInterface(const char* name, const std::string& path, HandleECom* client,
                           module_symbol_table& symbols, bool* downloaded) {
    ecom_loader io(client);
    // Keeps a reference to io, not a copy, so io must be declared first and outlive it. The load
    // writes through this wrapper, which reports the running byte count as progress.
    counting_loader_io counted(io, BringupStep::InterfaceDownload);
    reportStepStarted(BringupStep::InterfaceDownload, name);
    const bool loaded = loadModule(path.c_str(), &counted, symbols) == 0;
    reportStepEnded(BringupStep::InterfaceDownload, loaded, name);
    if (!loaded) {
        std::printf("Load of file %s failed\n", path.c_str());
        return HANDLE_ECOM_NO_SERVICE;
    }
    uint16_t id = HANDLE_ECOM_NO_SERVICE;
    // A load without errors does not prove that the module offers an interface of this name, and
    // the load gives no id, so the DTC is asked a second time.
    if (reportedLookup(client, &id, name) != 0) return HANDLE_ECOM_NO_SERVICE;
    if (id == HANDLE_ECOM_NO_SERVICE) {
        std::printf("Interface %s not exported by %s", name, path.c_str());
        return HANDLE_ECOM_NO_SERVICE;
    }
    // Set only once the interface was found. bringUpBoard relies on it: on a board that is not
    // professional it programs the FPGA only when this flag is true.
    if (downloaded) *downloaded = true;
    return id;
}

}  // namespace

int32_t lookupInterface(HandleECom* client, uint16_t* serviceId, const char* name,
                        int32_t version) {
    return lookupRemoteService(client, name, version, serviceId);
}

HandleECom loadInterface(const char* interfaceName, const char* moduleBase, HandleECom* client,
                         const char* directory, bool* downloaded) {
    if (downloaded) *downloaded = false;
    // The client pointer must not be null. Working on a copy leaves the caller's record as it was,
    // while the answer keeps the same connection and differs only in its service id.
    HandleECom result = *client;
    result.service_id = HANDLE_ECOM_NO_SERVICE;
    uint16_t id = HANDLE_ECOM_NO_SERVICE;
    if (reportedLookup(client, &id, interfaceName) != 0) return result;
    const std::string path = std::string(directory ? directory : moduleDirectory().c_str()) +
                             platform::kPathSeparator + moduleBase + ".out";
    // A record of a connection that no open made has no symbol table: link against nothing.
    map_symbol_table unknownConnection;
    module_symbol_table* table = connectionSymbolTable(client->connection);
    module_symbol_table& symbols = table ? *table : unknownConnection;
    if (id == HANDLE_ECOM_NO_SERVICE) {
        result.service_id = downloadInterface(interfaceName, path, client, symbols, downloaded);
        return result;
    }
    ecom_loader io(client);
    reportStepStarted(BringupStep::InterfaceAttach, interfaceName);
    // Errors only mark the step as failed: the service was already found on the DTC, so the id
    // from the first lookup is answered either way.
    const unsigned errors = attachModule(path.c_str(), io, symbols);
    reportStepEnded(BringupStep::InterfaceAttach, errors == 0, interfaceName);
    result.service_id = id;
    return result;
}

}  // namespace ZK_CORE::DTC
