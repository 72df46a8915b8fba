// The folder of the running program, and the search of libraries loaded by bare name, for the
// kestrel2 tool: the build puts the simulator and the sample files beside the tool, and an
// installed tool finds the driver's module directory from its own folder. Tool-only: it lives in
// the k2_platform_tool target, which the library does not link (the library finds its own folder
// with modulePathOf, platform.h). The POSIX half reads /proc/self/exe, the win32 half the
// program's module file name. Thread-safe.
#pragma once

#include <string>

namespace ZK_CORE::platform {

// The folder of the program's own file, without a trailing separator; "." when it cannot be found.
std::string programFolder();

// Lets libraries loaded by bare name (the adapter) be found in `folder`: on Windows the folder
// joins the search for DLLs, after the program's own folder and before the system's, since DLLs
// have no run path; elsewhere the program's run path names it and nothing is done. False when the
// system refused.
bool searchLibrariesIn(const std::string& folder);

}  // namespace ZK_CORE::platform
