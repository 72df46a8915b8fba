// Whether a library is loaded in this process, for the tests that check that the driver loaded
// (or did not load, or unloaded) a library by name. Tool-only: it lives in the k2_platform_tool
// target, which the library does not link (it loads with loadLibrary, platform.h). The POSIX half
// asks dlopen with RTLD_NOLOAD, the win32 half GetModuleHandleExA. Thread-safe.
#pragma once

#include <string>

namespace ZK_CORE::platform {

// The handle of the library `name` (a file name, with kLibrarySuffix, or a path) when this process
// has it loaded already, counted as a load of its own (give it back with freeLibrary); null when
// it is not loaded. Nothing is loaded here.
void* loadedLibrary(const std::string& name);

}  // namespace ZK_CORE::platform
