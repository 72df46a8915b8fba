// Keeping and restoring the process's environment (see environment_guard.h).
#include "support/environment_guard.h"

#include <cstdlib>

#ifdef _WIN32
#define K2_ENVIRONMENT _environ
#else
extern char** environ;
#define K2_ENVIRONMENT environ
#endif

namespace k2test {

std::map<std::string, std::string> currentEnvironment() {
    std::map<std::string, std::string> variables;
    for (char** entry = K2_ENVIRONMENT; entry && *entry; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=', 1);  // Windows keeps "=C:=..." entries: not variables
        if (equals == std::string::npos || text[0] == '=') continue;
        variables.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
    return variables;
}

EnvironmentGuard::EnvironmentGuard()
    : kept_(currentEnvironment()), workingDirectory_(std::filesystem::current_path()) {}

EnvironmentGuard::~EnvironmentGuard() {
    for (const auto& [name, value] : currentEnvironment()) {
        if (kept_.find(name) == kept_.end()) unsetenv(name.c_str());
    }
    for (const auto& [name, value] : kept_) {
        const char* now = std::getenv(name.c_str());
        if (!now || value != now) setenv(name.c_str(), value.c_str(), 1);
    }
    std::error_code ignored;  // a folder gone since cannot be gone back to
    std::filesystem::current_path(workingDirectory_, ignored);
}

}  // namespace k2test
