// What the tool does with its environment on every system (see environment.h).
#include "environment.h"

#include "platform/environment.h"

namespace kestrel2_tool {

bool pointEveryEmulatorAt(const std::string& address) {
    for (const auto& [name, value] :
         ZK_CORE::platform::environmentStartingWith("KESTREL_DTC_ADDRESS_"))
        if (!ZK_CORE::platform::unsetEnvironment(name)) return false;
    return ZK_CORE::platform::setEnvironment("KESTREL_DTC_ADDRESS", address);
}

}  // namespace kestrel2_tool
