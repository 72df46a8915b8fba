// What the tool does with its environment on every system (see environment.h).
#include "environment.h"

namespace kestrel2_tool {

bool pointEveryEmulatorAt(const std::string& address) {
    for (const auto& [name, value] : environmentStartingWith("KESTREL_DTC_ADDRESS_"))
        if (!unsetEnvironment(name)) return false;
    return setEnvironment("KESTREL_DTC_ADDRESS", address);
}

}  // namespace kestrel2_tool
