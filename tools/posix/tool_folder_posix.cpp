// The tool's folder on Linux (see tool_folder.h), and the library search of the module folder
// (module_folder.h).
#include <filesystem>
#include <system_error>

#include "module_folder.h"
#include "tool_folder.h"

namespace kestrel2_tool {

std::string toolFolder() {
    std::error_code failed;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
    return failed ? std::string(".") : self.parent_path().string();
}

// The installed tool's run path names the module folder.
bool searchLibrariesIn(const std::string&) { return true; }

}  // namespace kestrel2_tool
