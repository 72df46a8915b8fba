#include "conf/conf_manager.h"

#include <algorithm>
#include <vector>

#include "conf/conf_connection.h"
#include "conf/conf_exception.h"
#include "conf/conf_vars.h"
#include "platform/env.h"
#include "utilities/u_string.h"

namespace ZK_CORE::DTC::CONF {
namespace {
constexpr uint32_t kReconnectPauseMs = 100;
}  // namespace

Manager::Manager(const std::string& url) : url_(url) { confConnect(url_); }

Manager::~Manager() { confDisconnect(url_); }

std::string Manager::stagingPath(const std::string& name) {
    std::string path = name;
    uString::replace(path, "\\", "/");
    std::string first, rest = path;
    // "a\b/c.bin" has become "a/b/c.bin"; each turn drops one leading component until no "/" is
    // left and first holds "c.bin".
    while (uString::split(rest.c_str(), first, rest, "/") == 2) {
    }
    return "/tmp/" + first;
}

std::string Manager::shellWord(const std::string& word) {
    std::string quoted = word;
    // A quote cannot be escaped inside single quotes, so each one closes the word, adds an escaped
    // quote and reopens it: it's becomes 'it'\''s'.
    uString::replace(quoted, "'", "'\\''");
    return "'" + quoted + "'";
}

std::string Manager::runCommand(Vars& vars, const char* command) {
    if (!command) CONF_THROW(kNullParameter, nullptr);
    std::vector<uint8_t> buffer(kBlockSize, 0);
    DataBlock block{kBlockSize, buffer.data(), kBlockSize};
    CommandArguments arguments{&block, const_cast<char*>(command)};
    DataBlock output{0, buffer.data(), kBlockSize};
    CommandResult result;
    result.block = &output;
    if (callProcedure<RunCommand>(vars.url(), &arguments, result) != 0) {
        CONF_THROW(kRpcFailed, vars.withDtcError("failed while opening a process on the DTC"));
    }
    if (!result.block) return {};
    const size_t length = std::min<size_t>(result.block->length, kBlockSize);
    const std::string text(reinterpret_cast<const char*>(buffer.data()), length);
    return text.substr(0, text.find('\0'));
}

void Manager::runDetached(const char* command) {
    if (!command) CONF_THROW(kNullParameter, nullptr);
    TextArgument arguments{const_cast<char*>(command)};
    rpc::send<RunDetached>(confClient(url_), &arguments);
}

void Manager::waitSeconds(uint32_t seconds) {
    platform::Env& clock = platform::env();
    const int64_t target = clock.wallSeconds() + seconds + 1;
    while (clock.wallSeconds() < target) clock.sleepMilliseconds(100);
}

std::string Manager::clockText() {
    const platform::LocalTime now = platform::env().localTime();
    std::string text;
    uString::fromNumber(static_cast<uint32_t>(now.year), text, true, "%04d/");
    uString::fromNumber(static_cast<uint32_t>(now.month), text, true, "%02d/");
    uString::fromNumber(static_cast<uint32_t>(now.day), text, true, "%02d ");
    uString::fromNumber(static_cast<uint32_t>(now.hour), text, true, "%02d:");
    uString::fromNumber(static_cast<uint32_t>(now.minute), text, true, "%02d:");
    uString::fromNumber(static_cast<uint32_t>(now.second), text, true, "%02d");
    return text;
}

std::string Manager::firmwareVersion(Vars& vars) {
    vars.read();
    // Stays when the DTC reports no epkRev, which selects the paths for firmware before 1.6.0.0.
    std::string version = "1.4.0.5";
    readFirmwareVersion(version, vars);
    return version;
}

void Manager::setClock(Vars& vars) {
    const std::string time = clockText();
    // Only the time is to be written. The clearing also matters on a retry, since a failed write
    // can fill vars with the DTC's own variables.
    vars.clear();
    vars.emplace_back("time", time);
    vars.write();
    confLog() << "set time to " << time << std::endl;
}

void Manager::report(RestartPhase phase, uint32_t secondsLeft) const {
    if (restartProgress_) restartProgress_(phase, secondsLeft);
}

void Manager::waitQuietPeriod(uint32_t seconds) const {
    // As waitSeconds: between n and n + 1 seconds, reporting each second that begins.
    platform::Env& clock = platform::env();
    const int64_t target = clock.wallSeconds() + seconds + 1;
    int64_t shown = 0;
    for (int64_t now = clock.wallSeconds(); now < target; now = clock.wallSeconds()) {
        if (now != shown) {
            shown = now;
            report(RestartPhase::quiet,
                   static_cast<uint32_t>(std::min<int64_t>(target - now - 1, seconds)));
        }
        clock.sleepMilliseconds(100);
    }
}

void Manager::waitUntilDown() const {
    // A DTC back within a second of going down was never seen gone when this asked once a
    // second, and the wait never ended: ask often, and not for ever.
    report(RestartPhase::waitingForDown);
    platform::Env& clock = platform::env();
    for (uint32_t waited = 0; waited < kDownBoundMs; waited += kDownPollMs) {
        clock.sleepMilliseconds(kDownPollMs);
        try {
            confConnect(url_);
            confDisconnect(url_);
        } catch (...) {
            confLog() << "dtc comms now deactivated" << std::endl;
            report(RestartPhase::down);
            return;
        }
    }
    confLog() << "dtc comms not seen deactivated within " << kDownBoundMs / 1000
              << " s, reconnecting" << std::endl;
    report(RestartPhase::downNotSeen);
}

void Manager::restart() {
    uint32_t quietPeriod = 15;
    Vars vars(url_);
    vars.read();
    std::string version = "1.4.0.5";
    readFirmwareVersion(version, vars);
    try {
        // A negative period counts as 0: cast to unsigned, -1 would wait about 136 years.
        const int seconds = uString::toNumeric<int>(vars.lookup("_quietPeriod").c_str());
        quietPeriod = seconds < 0 ? 0 : static_cast<uint32_t>(seconds);
    } catch (...) {
        quietPeriod = 15;
    }
    if (versionAtLeast(version, 1, 6, 0, 0)) {
        rpc::send<Restart>(confClient(url_), nullptr);
    } else {
        runDetached("init 6 &");
    }
    // Close the connection for real, whoever else holds it.
    const uint32_t references = confReferenceCount(url_);
    setConfReferenceCount(url_, 1);
    confDisconnect(url_);
    report(RestartPhase::sent);
    if (quietPeriod != 0) {
        waitQuietPeriod(quietPeriod);
    } else {
        waitUntilDown();
    }
    report(RestartPhase::reconnecting);
    for (;;) {
        try {
            confConnect(url_);
        } catch (...) {
            // A short pause keeps a refused reconnect from spinning and flooding the console.
            platform::env().sleepMilliseconds(kReconnectPauseMs);
            continue;
        }
        try {
            setClock(vars);
            report(RestartPhase::clockSet);
            break;
        } catch (...) {
            // As after a refused reconnect: a clock write that keeps failing must not reopen
            // the connection thousands of times a second.
            confDisconnect(url_);
            platform::env().sleepMilliseconds(kReconnectPauseMs);
        }
    }
    setConfReferenceCount(url_, references);
}

}  // namespace ZK_CORE::DTC::CONF
