// The tool's folder on Windows (see tool_folder.h): the folder of the program's own file.
#include <windows.h>

#include "tool_folder.h"

namespace kestrel2_tool {

std::string toolFolder() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    if (length == 0 || length >= sizeof path) return ".";
    const std::string self(path, length);
    const size_t separator = self.find_last_of("\\/");
    return separator == std::string::npos ? std::string(".") : self.substr(0, separator);
}

}  // namespace kestrel2_tool
