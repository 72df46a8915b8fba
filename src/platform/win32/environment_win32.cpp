// The process's environment on Windows (see environment.h): the C runtime's copy of it.
#include <cstdlib>
#include <cstring>

#include <stdlib.h>

#include "platform/environment.h"

namespace ZK_CORE::platform {

bool setEnvironment(const std::string& name, const std::string& value) {
    if (_putenv_s(name.c_str(), value.c_str()) != 0) return false;
    // Windows names the user's temporary directory by TMP (then TEMP), where POSIX reads TMPDIR:
    // a TMPDIR set here names it for this process's own temporary files as well.
    if (name != "TMPDIR" || value.empty()) return true;
    return _putenv_s("TMP", value.c_str()) == 0 && _putenv_s("TEMP", value.c_str()) == 0;
}

// An empty value removes the variable on Windows.
bool unsetEnvironment(const std::string& name) { return _putenv_s(name.c_str(), "") == 0; }

std::vector<std::pair<std::string, std::string>> environmentStartingWith(
    const std::string& prefix) {
    std::vector<std::pair<std::string, std::string>> found;
    for (char** entry = _environ; entry && *entry; ++entry) {
        if (_strnicmp(*entry, prefix.c_str(), prefix.size()) != 0) continue;
        const char* equals = std::strchr(*entry, '=');
        if (!equals) continue;
        found.emplace_back(std::string(*entry, size_t(equals - *entry)), std::string(equals + 1));
    }
    return found;
}

}  // namespace ZK_CORE::platform
