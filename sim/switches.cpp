// Setting the simulator's switches by name (see switches.h).
#include "switches.h"

#include <cerrno>
#include <cstdlib>

namespace dtcsim {
namespace {

bool parseNumber(const std::string& text, long long low, long long high, long long& value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0' && value >= low && value <= high;
}

bool parseFlag(const std::string& text, bool& flag) {
    if (text == "1" || text == "on" || text == "true") return flag = true, true;
    if (text == "0" || text == "off" || text == "false") return flag = false, true;
    return false;
}

}  // namespace

bool setSwitch(Switches& switches, const std::string& name, const std::string& value,
               std::string& error) {
    long long number = 0;
    bool ok = false;
    if (name == "state") {
        ok = parseNumber(value, INT32_MIN, INT32_MAX, number);
        if (ok) switches.state = static_cast<std::int32_t>(number);
    } else if (name == "bad-handshake") {
        ok = parseFlag(value, switches.badHandshake);
    } else if (name == "refuse-open") {
        ok = parseFlag(value, switches.refuseOpen);
    } else if (name == "drop-after") {
        ok = parseNumber(value, 0, UINT32_MAX, number);
        if (ok) switches.dropAfter = static_cast<std::uint32_t>(number);
    } else if (name == "reply-delay") {
        ok = parseNumber(value, 0, 600000, number);
        if (ok) switches.replyDelayMs = static_cast<std::uint32_t>(number);
    } else if (name == "conf-block-40000") {
        ok = parseFlag(value, switches.confBlock40000);
    } else if (name == "hide-conf-service") {
        ok = parseFlag(value, switches.hideConfService);
    } else if (name == "fail-procedure") {
        ok = value == "off" || parseNumber(value, -1, 13, number);
        if (ok) switches.failProcedure = value == "off" ? -1 : static_cast<std::int32_t>(number);
    } else if (name == "fail-error") {
        ok = !value.empty() && value.find('\n') == std::string::npos;
        if (ok) switches.failError = value;
    } else if (name == "reboot-ms") {
        ok = parseNumber(value, 0, 600000, number);
        if (ok) switches.rebootMs = static_cast<std::uint32_t>(number);
    } else {
        error = "unknown switch " + name;
        return false;
    }
    if (!ok) error = "bad value \"" + value + "\" for " + name;
    return ok;
}

bool getSwitch(const Switches& switches, const std::string& name, std::string& value) {
    if (name == "state")
        value = std::to_string(switches.state);
    else if (name == "bad-handshake")
        value = switches.badHandshake ? "on" : "off";
    else if (name == "refuse-open")
        value = switches.refuseOpen ? "on" : "off";
    else if (name == "drop-after")
        value = std::to_string(switches.dropAfter);
    else if (name == "reply-delay")
        value = std::to_string(switches.replyDelayMs);
    else if (name == "conf-block-40000")
        value = switches.confBlock40000 ? "on" : "off";
    else if (name == "hide-conf-service")
        value = switches.hideConfService ? "on" : "off";
    else if (name == "fail-procedure")
        value = switches.failProcedure < 0 ? "off" : std::to_string(switches.failProcedure);
    else if (name == "fail-error")
        value = switches.failError;
    else if (name == "reboot-ms")
        value = std::to_string(switches.rebootMs);
    else
        return false;
    return true;
}

}  // namespace dtcsim
