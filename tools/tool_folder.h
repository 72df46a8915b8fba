// The folder of the running kestrel2 tool, where the build also puts the simulator and the sample
// files. One of the tool's calls into the operating system outside the driver's platform layer
// (posix/ holds the Linux half). Thread-safe.
#pragma once

#include <string>

namespace kestrel2_tool {

// The folder, without a trailing separator; "." when it cannot be found.
std::string toolFolder();

}  // namespace kestrel2_tool
