// The program's folder on Linux (see program_folder.h).
#include <filesystem>
#include <system_error>

#include "platform/program_folder.h"

namespace ZK_CORE::platform {

std::string programFolder() {
    std::error_code failed;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
    return failed ? std::string(".") : self.parent_path().string();
}

// The installed program's run path names the folder.
bool searchLibrariesIn(const std::string&) { return true; }

}  // namespace ZK_CORE::platform
