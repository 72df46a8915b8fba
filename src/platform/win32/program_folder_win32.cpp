// The program's folder on Windows (see program_folder.h): the folder of the program's own file,
// and the DLL search.
#include <windows.h>

#include "platform/program_folder.h"

namespace ZK_CORE::platform {

std::string programFolder() {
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

}  // namespace ZK_CORE::platform
