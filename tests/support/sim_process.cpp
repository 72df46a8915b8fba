// Driving the simulator process (see sim_process.h): its control port and its journal; the
// sockets go through the platform layer. Starting and ending the process are in posix/ and
// win32/.
#include "support/sim_process.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <signal.h>

#include "platform/platform.h"
#include "platform/socket.h"

namespace k2test {

namespace platform = ZK_CORE::platform;

namespace {

constexpr int kControlBoundMs = 10000;

// True when event has each key of fields with an equal value; extra keys in event don't matter,
// and empty fields match any event. The key is checked first because operator[] on a const object
// needs it to exist.
bool contains(const nlohmann::json& event, const nlohmann::json& fields) {
    for (auto it = fields.begin(); it != fields.end(); ++it)
        if (!event.contains(it.key()) || event[it.key()] != it.value()) return false;
    return true;
}

}  // namespace

std::string outputPath(const std::string& name) {
    const char* dir = std::getenv("KESTREL2_OUT_DIR");
    // An empty variable counts as unset; otherwise the path would start at the root folder.
    if (!dir || !*dir) throw std::runtime_error("KESTREL2_OUT_DIR is not set");
    return std::string(dir) + platform::kPathSeparator + name;
}

SimProcess::~SimProcess() {
    // This body runs before the members are destroyed, so the simulator is told to end before
    // folder_ removes the folder holding its journal.
    platform::closeSocket(controlSocket_);
    stop();
}

std::string SimProcess::control(const std::string& command) {
    std::string error;
    // The connection is made by the first command and kept for later ones. Failures come back as
    // "error ..." text, like a refusal from the simulator, and don't throw.
    if (controlSocket_ == platform::kNoSocket) {
        controlSocket_ = platform::connectSocket(controlAddress_, error);
        if (controlSocket_ == platform::kNoSocket) return "error " + error;
    }
    std::string line = command + "\n";
    if (!platform::sendAll(controlSocket_, line.data(), line.size(), nullptr, 0, error))
        return "error " + error;
    // One deadline covers the whole reply, however many pieces it arrives in.
    std::int64_t deadline = platform::monotonicMilliseconds() + kControlBoundMs;
    for (;;) {
        auto end = controlInput_.find('\n');
        if (end != std::string::npos) {
            std::string reply = controlInput_.substr(0, end);
            // Bytes after the newline stay for the next call: "ok 1\nok" answers "ok 1" and keeps
            // "ok".
            controlInput_.erase(0, end + 1);
            return reply;
        }
        int left = static_cast<int>(deadline - platform::monotonicMilliseconds());
        if (left <= 0 || platform::waitReadable(controlSocket_, left) != 1)
            return "error no answer";
        char chunk[4096];
        long got = platform::receiveSome(controlSocket_, chunk, sizeof chunk, error);
        if (got == 0 || got == platform::kSocketError) return "error control connection closed";
        if (got > 0) controlInput_.append(chunk, static_cast<std::size_t>(got));
    }
}

std::vector<nlohmann::json> SimProcess::journal() const {
    std::vector<nlohmann::json> lines;
    // A journal that doesn't exist yet gives no lines and so an empty result.
    std::ifstream in(journalPath());
    // A line still being written has no newline yet and does not parse: leave it for later.
    for (std::string line; std::getline(in, line);) {
        auto event = nlohmann::json::parse(line, nullptr, false);
        if (!event.is_discarded()) lines.push_back(std::move(event));
    }
    return lines;
}

std::vector<nlohmann::json> SimProcess::events(const std::string& name) const {
    std::vector<nlohmann::json> matching;
    for (auto& event : journal())
        if (event.value("event", "") == name) matching.push_back(event);
    return matching;
}

nlohmann::json SimProcess::waitForEvent(const std::string& name, const nlohmann::json& fields,
                                        int timeoutMs) const {
    // The journal is read at least once, even with a timeout of 0, and from its start in each
    // round. An event written before the call therefore matches too, and the earliest match is
    // answered.
    std::int64_t deadline = platform::monotonicMilliseconds() + timeoutMs;
    for (;;) {
        for (auto& event : events(name))
            if (contains(event, fields)) return event;
        if (platform::monotonicMilliseconds() >= deadline) return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void SimProcess::exportAddress(int emulator) const {
    std::string name = "KESTREL_DTC_ADDRESS";
    // Emulator 2 sets KESTREL_DTC_ADDRESS_2; the default -1 sets the plain name. The change holds
    // for the whole test process and replaces an earlier value.
    if (emulator >= 0) name += "_" + std::to_string(emulator);
    setenv(name.c_str(), address_.c_str(), 1);
}

void SimProcess::stop() { end(SIGTERM); }
void SimProcess::kill() { end(SIGKILL); }

}  // namespace k2test
