// Where the kestrel2 tool finds the driver's module directory (the adapter and the sample files).
// In a build tree they lie beside the tool; in an installed tree in the module directory, which
// the build names relative to the tool's folder (such as ../lib/kestrel2). One thread.
#pragma once

#include <string>

namespace kestrel2_tool {

// The installed module directory that holds the driver, when the tool's own folder has no sample
// files; empty when the tool's folder is the module directory (a build tree) or none was found.
std::string installedModuleFolder();

// Makes the driver read its firmware images, interface modules and FPGA images from the
// installed module directory, when there is one. Call after the library's load step, which sets
// the module directory from the tool's own file.
void useInstalledModuleFolder();

}  // namespace kestrel2_tool
