// Keeping and restoring the process's environment (see environment_guard.h).
#include "support/environment_guard.h"

#include <cstdlib>

#include "platform/environment.h"

namespace k2test {

std::map<std::string, std::string> currentEnvironment() {
    std::map<std::string, std::string> variables;
    for (auto& [name, value] : ZK_CORE::platform::environmentStartingWith("")) {
        // Windows keeps "=C:=..." entries, of an empty name: not variables.
        if (!name.empty()) variables.emplace(std::move(name), std::move(value));
    }
    return variables;
}

EnvironmentGuard::EnvironmentGuard()
    : kept_(currentEnvironment()), workingDirectory_(std::filesystem::current_path()) {}

EnvironmentGuard::~EnvironmentGuard() {
    for (const auto& [name, value] : currentEnvironment()) {
        if (kept_.find(name) == kept_.end()) ZK_CORE::platform::unsetEnvironment(name);
    }
    for (const auto& [name, value] : kept_) {
        const char* now = std::getenv(name.c_str());
        if (!now || value != now) ZK_CORE::platform::setEnvironment(name, value);
    }
    std::error_code ignored;  // a folder gone since cannot be gone back to
    std::filesystem::current_path(workingDirectory_, ignored);
}

}  // namespace k2test
