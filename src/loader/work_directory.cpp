// The per-process work directory (see work_directory.h).
#include "loader/work_directory.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace ZK_CORE::DTC {

bool makeWorkDirectory(char* out, unsigned size) {
    namespace platform = ZK_CORE::platform;
    // Formatted by hand rather than with std::to_string, whose digit table is a unique symbol
    // that would keep the library from ever being unloaded.
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", static_cast<int>(platform::processId()));
    const std::string pid = digits;
    if (!out || size == 0) return false;
    const std::string temp = platform::temporaryDirectory();
    if (temp.empty()) return false;
    // Room for ".ZK", "emulation", the id, three separators and the terminating zero.
    if (pid.size() + temp.size() + 16 >= size) return false;
    std::string path = temp + ".ZK";
    if (!platform::makePrivateDirectory(path)) return false;
    path += platform::kPathSeparator;
    path += "emulation";
    if (!platform::makePrivateDirectory(path)) return false;
    path += platform::kPathSeparator;
    path += pid;
    if (!platform::makePrivateDirectory(path)) return false;
    path += platform::kPathSeparator;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace ZK_CORE::DTC
