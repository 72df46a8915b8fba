// The tool's environment on Windows (see environment.h). The runtime's copy of the environment is
// what getenv reads, and what programs started by the runtime inherit.
#include <cstdlib>
#include <cstring>

#include <stdlib.h>

#include "environment.h"

namespace kestrel2_tool {

bool setEnvironment(const std::string& name, const std::string& value) {
    return _putenv_s(name.c_str(), value.c_str()) == 0;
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

}  // namespace kestrel2_tool
