/*
 * Checks an address by its text alone, with no name lookup or socket call.
 */
#include "platform/socket_address.h"

namespace ZK_CORE::platform {

bool splitHostPort(const std::string& address, const char* forms, std::string& host,
                   std::string& port, std::string& error) {
    auto colon = address.rfind(':');
    // ":80" has its colon at 0, "host:" at 4 with size 5; both lack a part.
    if (colon == std::string::npos || colon == 0 || colon + 1 == address.size()) {
        error = "address \"" + address + "\" is not of the form " + forms;
        return false;
    }
    host = address.substr(0, colon);
    port = address.substr(colon + 1);
    // On failure here, host and port have already been overwritten.
    for (char c : port) {
        if (c < '0' || c > '9') {
            error = "port of address \"" + address + "\" is not a number";
            return false;
        }
    }
    return true;
}

}  // namespace ZK_CORE::platform
