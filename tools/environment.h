// The tool's own environment, where the adapter looks for the DTC's address
// (KESTREL_DTC_ADDRESS, KESTREL_DTC_ADDRESS_<n>) and the driver for its log settings. The calls
// that change it are the platform layer's (platform/environment.h). Not thread-safe: call before
// the driver runs.
#pragma once

#include <string>

namespace kestrel2_tool {

// Points every emulator of this process at the DTC at `address`: sets KESTREL_DTC_ADDRESS and
// removes each KESTREL_DTC_ADDRESS_<n>, which would win over it. False when it cannot.
bool pointEveryEmulatorAt(const std::string& address);

}  // namespace kestrel2_tool
