// Restart of the simulated DTC: asked for by procedure 6, the shell's "init 6" or the control
// command "restart", it drops every connection at once and refuses new opens for the larger of
// "_quietPeriod" seconds and the reboot time ("never" with --reboot-ms never), then serves again.
// Its variables, staged files and switches are kept; its memory and the modules' services are
// lost (see server.h). Firmware installed before the restart runs after it: the DTC comes back
// reporting the version the package declared.
#include <algorithm>

#include "numbers.h"
#include "platform/socket.h"
#include "server.h"

namespace dtcsim {

namespace platform = ZK_CORE::platform;

namespace {

// The DTC's own reading of "_quietPeriod": whole seconds up to an hour; anything else is 0.
std::int64_t quietPeriodMs(const ConfVariables& variables) {
    const std::string* text = variables.find("_quietPeriod");
    long long seconds = 0;
    if (!text || !parseDecimal(*text, 0, 3600, seconds)) return 0;
    return seconds * 1000;
}

// The firmware an install left runs now: its version becomes the DTC's.
void startInstalledFirmware(Dtc& dtc) {
    ConfState& conf = dtc.conf();
    if (conf.installedVersion.empty()) return;
    const std::string* before = conf.variables.find("epkRev");
    nlohmann::json event{{"from", before ? *before : ""}, {"to", conf.installedVersion}};
    std::string error;
    if (!conf.variables.setFirmwareVersion(conf.installedVersion, error)) event["error"] = error;
    conf.installedVersion.clear();
    dtc.journal().record("firmware_version", event);
}

}  // namespace

void Server::restartIfRequested() {
    ConfState& conf = dtc_.conf();
    if (conf.restartRequest.empty()) return;
    const std::string via = std::move(conf.restartRequest);
    conf.restartRequest.clear();
    const std::int64_t downMs =
        std::max<std::int64_t>(quietPeriodMs(conf.variables), dtc_.switches().rebootMs);
    nlohmann::json event{{"via", via}, {"down_ms", downMs}};
    if (dtc_.switches().rebootMs == kRebootNever) event["down_ms"] = "never";
    dtc_.journal().record("restart", event);
    for (auto& [id, session] : sessions_) closeSession(session, "restart");
    dtc_.powerCycle();
    down_ = true;
    downUntil_ = platform::monotonicMilliseconds() + downMs;
}

bool Server::restarting() {
    if (!down_) return false;
    // "never" holds while the switch says so: setting it back over the control port ends it.
    const bool never = dtc_.switches().rebootMs == kRebootNever;
    if (never || platform::monotonicMilliseconds() < downUntil_) return true;
    down_ = false;
    startInstalledFirmware(dtc_);
    dtc_.journal().record("restarted");
    return false;
}

}  // namespace dtcsim
