// The tool's global options (see global_options.h).
#include "global_options.h"

#include <iostream>

#include "environment.h"
#include "platform/emulation_folder.h"
#include "platform/environment.h"
#include "platform/platform.h"

namespace kestrel2_tool {

bool checkAddress(const std::string& text, std::string& why) {
    if (text.rfind("unix:", 0) == 0) {
        if (text.size() > 5) return true;
        why = "unix: needs a socket path";
        return false;
    }
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        why = "give HOST:PORT or unix:PATH";
        return false;
    }
    const std::string port = text.substr(colon + 1);
    unsigned long value = 0;
    bool digits = !port.empty() && port.size() <= 5;
    for (char c : port) {
        digits = digits && c >= '0' && c <= '9';
        value = value * 10 + unsigned(c - '0');
    }
    if (digits && value >= 1 && value <= 65535) return true;
    why = "the port must be a decimal number from 1 to 65535";
    return false;
}

bool applyGlobalOptions(const global_options& o, std::string& error) {
    if (!o.address.empty() && !pointEveryEmulatorAt(o.address)) {
        error = "cannot set KESTREL_DTC_ADDRESS";
        return false;
    }
    if (!o.verbose) return true;
    // Every level of the trace log: the mask is read as a signed number, -1 sets every bit.
    if (!ZK_CORE::platform::setEnvironment("DTC_CONF_LOGGING", "true") ||
        !ZK_CORE::platform::setEnvironment("DTC_LOG_ENABLE", "true") ||
        !ZK_CORE::platform::setEnvironment("DTC_LOG_MASK", "-1")) {
        error = "cannot set the log settings";
        return false;
    }
    std::string reason;
    const std::string folder =
        ZK_CORE::platform::emulationFolder(ZK_CORE::platform::temporaryDirectory(), reason);
    if (folder.empty())
        std::cerr << "kestrel2: no ECOM trace log: " << reason << std::endl;
    else
        std::cerr << "kestrel2: ECOM trace log with every level (mask 0xFFFFFFFF) in " << folder
                  << std::endl;
    return true;
}

}  // namespace kestrel2_tool
