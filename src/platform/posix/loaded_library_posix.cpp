// A library already loaded, on POSIX (see loaded_library.h).
#include <dlfcn.h>

#include "platform/loaded_library.h"

namespace ZK_CORE::platform {

void* loadedLibrary(const std::string& name) {
    return dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD);
}

}  // namespace ZK_CORE::platform
