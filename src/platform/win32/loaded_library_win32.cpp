// A library already loaded, on Windows (see loaded_library.h).
#include <windows.h>

#include "platform/loaded_library.h"

namespace ZK_CORE::platform {

void* loadedLibrary(const std::string& name) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(0, name.c_str(), &module)) return nullptr;
    return reinterpret_cast<void*>(module);
}

}  // namespace ZK_CORE::platform
