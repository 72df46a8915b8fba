// The tool's folder on Linux (see tool_folder.h).
#include <filesystem>
#include <system_error>

#include "tool_folder.h"

namespace kestrel2_tool {

std::string toolFolder() {
    std::error_code failed;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
    return failed ? std::string(".") : self.parent_path().string();
}

}  // namespace kestrel2_tool
