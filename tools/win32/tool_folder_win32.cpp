// The tool's folder on Windows (see tool_folder.h): the folder of the program's own file; and
// the DLL search of the module folder (module_folder.h).
#include <windows.h>

#include "module_folder.h"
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

bool searchLibrariesIn(const std::string& folder) {
    // Searched after the program's own folder, before the system's: the adapter of the installed
    // tree is found by its bare name, as the driver loads it.
    return SetDllDirectoryA(folder.c_str()) != 0;
}

}  // namespace kestrel2_tool
