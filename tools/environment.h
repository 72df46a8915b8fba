// The tool's own environment, where the adapter looks for the DTC's address
// (KESTREL_DTC_ADDRESS, KESTREL_DTC_ADDRESS_<n>) and the driver for its log settings. One of the
// tool's calls into the operating system outside the driver's platform layer (posix/ and win32/
// hold the two halves). Not thread-safe: call before the driver runs.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kestrel2_tool {

// Sets `name` to `value` for this process and the programs it starts; false when it cannot.
bool setEnvironment(const std::string& name, const std::string& value);
// Removes `name`; false when it cannot.
bool unsetEnvironment(const std::string& name);
// Every variable whose name starts with `prefix`, as (name, value), in the environment's order.
std::vector<std::pair<std::string, std::string>> environmentStartingWith(const std::string& prefix);

// Points every emulator of this process at the DTC at `address`: sets KESTREL_DTC_ADDRESS and
// removes each KESTREL_DTC_ADDRESS_<n>, which would win over it. False when it cannot.
bool pointEveryEmulatorAt(const std::string& address);

}  // namespace kestrel2_tool
