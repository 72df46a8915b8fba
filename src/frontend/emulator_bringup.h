// The bring-up of an emulator at the three points of its first open: before the ECOM connection
// is opened the firmware image is copied to the DTC (A); after it, the image is loaded through
// the firmware loader object of the open (B); after the result record is filled, on every open,
// the board kind is read, the scan interface "probesvc" is bound and the FPGA is programmed (C).
// Each step is reported to the bring-up observer. One thread, inside the connect functions.
#pragma once

#include <kestrel2/rpc.h>

#include "frontend/connection_table.h"

namespace ZK_CORE::DTC {

class loader_io;

// Point A: copies the file at `firmwarePath` to the DTC of `connectionText` as "kestrel2.out".
// False after printing "Download failed for file %s".
bool copyFirmware(const char* connectionText, const char* firmwarePath);

// Point B: makes the entry's module symbol table and loads the firmware image into it through
// `loader` (the firmware loader object of the open, or null when the firmware already runs: then
// only its symbols are read). Takes `loader` over. When the DTC refuses the loader's connect, or
// its start does not hand over to the handshake, because another host started the firmware in
// the meantime, the entry's connection is replaced by a new open of `connectionText` that finds
// the firmware running, and only the symbols are read. `downloaded` tells whether this open's
// loader object brought the firmware up. False when the loader reported errors.
bool loadFirmware(ConnectionEntry& entry, const char* connectionText, const char* firmwarePath,
                  loader_io* loader, bool& downloaded);

// Point C: board kind, scan interface and FPGA for the open record `record`. Gives the record's
// reference back and answers the failure record when the interface cannot be bound; otherwise
// answers the record unchanged. `info` receives what was found.
HandleECom bringUpBoard(HandleECom record, const char* connectionText, ConnectionInfo& info);

}  // namespace ZK_CORE::DTC
