// A second host process for the tests: opens emulator 0 as a debugger would, while the test's own
// process holds it too, and reports on standard output what it found, one line per fact:
//   client <id>                 the client id of its connection
//   interface <id> <0|1>        probesvc's service id, and 1 when this process downloaded it
//   firmware <0|1>              1 when this process downloaded the firmware
// then waits for commands on standard input, one per line:
//   call                        calls probesvc's scan chain: "chain <n> <idcode>..." in hex
//   load NAME DIRECTORY         EMU_load_interface(NAME, DIRECTORY): "loaded <id>"
//   quit                        disconnects and ends with status 0
// Usage: second_host MODULE_DIRECTORY. Ends with status 1 when the open fails.
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include <kestrel2/emu.h>

#include "driver/install_driver_layers.h"
#include "frontend/connection_info.h"
#include "frontend/module_directory.h"
#include "xdr/probesvc_protocol.h"

namespace k2 = ZK_CORE::DTC;
namespace ps = ZK_CORE::DTC::probesvc;

namespace {

void callScanChain() {
    HandleECom* client = clnt_create(ps::kServiceName, "tcp");
    if (!client) {
        std::printf("chain none\n");
        return;
    }
    ps::ScanChainResult result;
    const int32_t status = clnt_call(client, ps::ScanChain::number, ps::ScanChain::Arguments::codec,
                                     nullptr, ps::ScanChainResult::codec, &result, 25);
    std::printf("chain %u", status == RPC_OK ? result.count : 0u);
    for (uint32_t i = 0; status == RPC_OK && i < result.count; ++i)
        std::printf(" %08x", result.idcodes[i]);
    std::printf("\n");
    clnt_freeresult(ps::ScanChainResult::codec, &result);
    clnt_destroy(client);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    k2::installDriverLayers();
    k2::takeModuleFileName((std::string(argv[1]) + "/kestrel2_ecom.so").c_str());
    HandleECom record = EMU_connect(0);
    if (record.service_id != 0) return 1;
    k2::ConnectionInfo info;
    k2::connectionInfo(&record, info);
    std::printf("client %u\ninterface %u %d\nfirmware %d\n", record.client_id, info.interfaceId,
                info.interfaceDownloaded ? 1 : 0, info.firmwareDownloaded ? 1 : 0);
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command, name, directory;
        words >> command >> name >> directory;
        if (command == "call") {
            callScanChain();
        } else if (command == "load") {
            const HandleECom bound = EMU_load_interface(name.c_str(), &record, directory.c_str());
            std::printf("\nloaded %u\n", bound.service_id);
        } else if (command == "quit") {
            break;
        }
        std::fflush(stdout);
    }
    EMU_disconnect(&record);
    return 0;
}
