// What the bring-up of an open emulator connection found and did, for programs that link the
// driver's layers statically and show a summary (the kestrel2 tool). Not exported from the
// shared library. The facts are those of the latest EMU_connect / EMU_connect_named of the
// connection's name; a second, shared open downloads nothing, so its flags are false. One thread,
// like the connect functions.
#pragma once

#include <cstdint>
#include <string>

#include <kestrel2/rpc.h>

namespace ZK_CORE::DTC {

struct ConnectionInfo {
    std::string emulatorName;    // as the caller gave it
    std::string connectionText;  // "kestrel:0"
    std::string firmwarePath;    // the firmware image found on the host
    // The firmware image was copied to the DTC and loaded through the firmware loader (the DTC
    // waited for its firmware); false when the firmware already ran or the open was shared.
    bool firmwareDownloaded = false;
    int boardKind = 0;          // 1 standard, 2 professional; 0 when not yet read
    std::string board;          // "standard rev 2", "standard", "professional"
    std::string interfaceName;  // "probesvc"; empty on the professional board
    uint16_t interfaceId = HANDLE_ECOM_NO_SERVICE;
    bool interfaceDownloaded = false;  // the interface module was downloaded (not attached)
    std::string fpgaImage;             // the image programmed; empty when none was
    int32_t references = 0;            // open records of the connection
};

// The facts of the open connection in `record` (its connection field). False, leaving `info`
// as it was, when the record names no open connection of the connection table.
bool connectionInfo(const HandleECom* record, ConnectionInfo& info);

}  // namespace ZK_CORE::DTC
