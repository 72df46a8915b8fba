// Firmware resolution: from an emulator name and a main file name, the connection text that
// names the adapter library and the emulator to the transport (for example "kestrel:0"), and the
// path of the controller firmware image in the module directory. Uses the process-wide module
// directory text; one thread at a time, like the connect functions that call it.
#pragma once

#include <cstddef>

namespace ZK_CORE::DTC {

// The size of each of the two buffers that resolveFirmware fills.
constexpr size_t kResolveBufferSize = 512;

// Fills `connectionText` with "<M>:<rest>" and `firmwarePath` with the first firmware candidate
// that opens for reading, where M is the lower-cased main file name cut before ".out" and rest
// is what follows M's first occurrence in the lower-cased emulator name. Both buffers hold
// kResolveBufferSize bytes. Answers true when a candidate opened. Answers false after printing
// "Invalid or unexpected parameter value: ..." when the emulator name does not hold M or the
// connection text would not fit its buffer (both buffers then empty), or "Unable to open file
// %s" with the last candidate when none opened (a candidate that would not fit the buffer is not
// tried). Any null argument answers false at once, without a message, touching nothing.
bool resolveFirmware(const char* emuname, const char* mainname, char* connectionText,
                     char* firmwarePath);

}  // namespace ZK_CORE::DTC
