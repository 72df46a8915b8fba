// Starting, driving and ending the simulator process (see sim_process.h): a child process whose
// standard output gives its two addresses, its control port and its journal; the sockets go
// through the platform layer.
#include "support/sim_process.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "platform/environment.h"
#include "platform/platform.h"
#include "platform/socket.h"
#ifdef _WIN32
#include "support/win32/wine_host.h"
#endif

namespace k2test {

namespace platform = ZK_CORE::platform;

namespace {

constexpr int kControlBoundMs = 10000;
constexpr int kStartBoundMs = 10000;
constexpr int kStopGraceMs = 5000;

bool contains(const nlohmann::json& event, const nlohmann::json& fields) {
    for (auto it = fields.begin(); it != fields.end(); ++it)
        if (!event.contains(it.key()) || event[it.key()] != it.value()) return false;
    return true;
}

}  // namespace

#ifdef _WIN32
// The simulator is a Linux program: the Windows tests run it beside them under Wine, which gives
// the platform layer's child process no way to run it (see wine_host.h).
class SimulatorChild : public LinuxChild {
  public:
    SimulatorChild(std::vector<std::string> arguments, bool captureErrors, const TempDir& folder)
        : LinuxChild(withProgram(linuxSimulator(), std::move(arguments)), captureErrors,
                     folder.path()) {}
#else
class SimulatorChild : public ChildProcess {
  public:
    SimulatorChild(std::vector<std::string> arguments, bool captureErrors, const TempDir&)
        : ChildProcess(withProgram(outputPath("kestrel2-dtcsim"), std::move(arguments)),
                       streams(captureErrors)) {}

  private:
    static ChildOptions streams(bool captureErrors) {
        ChildOptions options;
        options.err = captureErrors ? ChildStream::capture : ChildStream::inherit;
        return options;
    }
#endif
    static std::vector<std::string> withProgram(std::string program,
                                                std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), std::move(program));
        return arguments;
    }
};

SimProcess::SimProcess(std::vector<std::string> options, const std::string& listen, bool journal,
                       bool captureErrors)
    : folder_(std::make_unique<TempDir>()) {
    std::vector<std::string> arguments{"--listen", listen, "--control", "127.0.0.1:0"};
    if (journal) arguments.insert(arguments.end(), {"--journal", journalPath()});
    arguments.insert(arguments.end(), options.begin(), options.end());
    child_ = std::make_unique<SimulatorChild>(std::move(arguments), captureErrors, *folder_);
    std::int64_t deadline = platform::monotonicMilliseconds() + kStartBoundMs;
    auto left = [&] { return static_cast<int>(deadline - platform::monotonicMilliseconds()); };
    bool started = child_->readLine(address_, left()) && child_->readLine(controlAddress_, left());
    // Nothing more is read from its standard output.
    child_->closeOutput();
    if (!started) {
        kill();
        throw std::runtime_error("the simulator did not print its addresses");
    }
}

void SimProcess::end(int signal) {
    // A simulator blocked in a send to a host that stopped reading cannot see SIGTERM: after a
    // grace period it is killed, so a test never hangs in its tear-down.
    if (child_) child_->stop(signal, kStopGraceMs);
}

std::string SimProcess::stopForErrors() {
    return child_ ? child_->stop(SIGTERM, kStopGraceMs).err : std::string();
}

int SimProcess::pid() const { return child_ ? child_->pid() : -1; }

std::string outputPath(const std::string& name) {
    const char* dir = std::getenv("KESTREL2_OUT_DIR");
    if (!dir || !*dir) throw std::runtime_error("KESTREL2_OUT_DIR is not set");
    return std::string(dir) + platform::kPathSeparator + name;
}

SimProcess::~SimProcess() {
    platform::closeSocket(controlSocket_);
    stop();
}

std::string SimProcess::control(const std::string& command) {
    std::string error;
    if (controlSocket_ == platform::kNoSocket) {
        controlSocket_ = platform::connectSocket(controlAddress_, error);
        if (controlSocket_ == platform::kNoSocket) return "error " + error;
    }
    std::string line = command + "\n";
    if (!platform::sendAll(controlSocket_, line.data(), line.size(), nullptr, 0, error))
        return "error " + error;
    std::int64_t deadline = platform::monotonicMilliseconds() + kControlBoundMs;
    for (;;) {
        auto end = controlInput_.find('\n');
        if (end != std::string::npos) {
            std::string reply = controlInput_.substr(0, end);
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
    if (emulator >= 0) name += "_" + std::to_string(emulator);
    platform::setEnvironment(name, address_);
}

void SimProcess::stop() { end(SIGTERM); }
void SimProcess::kill() { end(kKillSignal); }

}  // namespace k2test
