// The per-process work directory (see work_directory.h).
#include "loader/work_directory.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/emulation_folder.h"
#include "platform/env.h"
#include "platform/platform.h"

namespace ZK_CORE::DTC {
namespace {

// The last work directory made, kept in a fixed array so that nothing is left to destroy when
// the library unloads (the unload step still reads it).
struct made_directory {
    std::mutex lock;
    char path[4096] = {};
};
made_directory& made() {
    static made_directory instance;
    return instance;
}

void remember(const std::string& path) {
    made_directory& m = made();
    std::lock_guard<std::mutex> hold(m.lock);
    if (path.size() < sizeof m.path) std::memcpy(m.path, path.c_str(), path.size() + 1);
}

}  // namespace

bool makeWorkDirectory(char* out, unsigned size, std::string& reason) {
    namespace platform = ZK_CORE::platform;
    reason.clear();
    // Formatted by hand rather than with std::to_string, whose digit table is a unique symbol
    // that would keep the library from ever being unloaded.
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", static_cast<int>(platform::processId()));
    const std::string pid = digits;
    if (!out || size == 0) return false;
    const std::string temp = platform::temporaryDirectory();
    if (temp.empty()) {
        reason = "no temporary directory";
        return false;
    }
    // Room for ".ZK", "emulation", the id, three separators and the terminating zero.
    if (pid.size() + temp.size() + 16 >= size) return false;
    std::string path = platform::emulationFolder(temp, reason);
    if (path.empty()) return false;
    path += platform::kPathSeparator;
    path += pid;
    // The fallback folder's name is longer than ".ZK".
    if (path.size() + 1 >= size) return false;
    std::string why;
    if (!platform::env().makePrivateDirectory(path, why)) {
        reason = path + " " + why;
        return false;
    }
    path += platform::kPathSeparator;
    std::memcpy(out, path.c_str(), path.size() + 1);
    remember(path);
    return true;
}

bool makeWorkDirectory(char* out, unsigned size) {
    std::string reason;
    return makeWorkDirectory(out, size, reason);
}

void removeWorkDirectoryIfEmpty() {
    made_directory& m = made();
    std::lock_guard<std::mutex> hold(m.lock);
    if (m.path[0] == '\0') return;
    // Fails, leaving the folder, while a file remains in it.
    if (ZK_CORE::platform::env().removeDirectory(m.path)) m.path[0] = '\0';
}

}  // namespace ZK_CORE::DTC
