// The process's environment on POSIX (see environment.h).
#include <cstdlib>
#include <cstring>

#include "platform/environment.h"

extern char** environ;

namespace ZK_CORE::platform {

bool setEnvironment(const std::string& name, const std::string& value) {
    return setenv(name.c_str(), value.c_str(), 1) == 0;
}

bool unsetEnvironment(const std::string& name) { return unsetenv(name.c_str()) == 0; }

std::vector<std::pair<std::string, std::string>> environmentStartingWith(
    const std::string& prefix) {
    std::vector<std::pair<std::string, std::string>> found;
    for (char** entry = environ; *entry; ++entry) {
        if (std::strncmp(*entry, prefix.c_str(), prefix.size()) != 0) continue;
        const char* equals = std::strchr(*entry, '=');
        if (!equals) continue;
        found.emplace_back(std::string(*entry, size_t(equals - *entry)), std::string(equals + 1));
    }
    return found;
}

}  // namespace ZK_CORE::platform
