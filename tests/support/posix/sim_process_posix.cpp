// Starting and ending the simulator process on POSIX (see sim_process.h): a child process whose
// standard output gives its two addresses.
#include <csignal>
#include <stdexcept>

#include "platform/socket.h"
#include "support/sim_process.h"

namespace k2test {

namespace platform = ZK_CORE::platform;

namespace {

constexpr int kStartBoundMs = 10000;
constexpr int kStopGraceMs = 5000;

}  // namespace

SimProcess::SimProcess(std::vector<std::string> options, const std::string& listen, bool journal,
                       bool captureErrors)
    : folder_(std::make_unique<TempDir>()) {
    std::vector<std::string> arguments{outputPath("kestrel2-dtcsim"), "--listen", listen,
                                       "--control", "127.0.0.1:0"};
    if (journal) arguments.insert(arguments.end(), {"--journal", journalPath()});
    arguments.insert(arguments.end(), options.begin(), options.end());
    ChildOptions streams;
    streams.err = captureErrors ? ChildStream::capture : ChildStream::inherit;
    child_ = std::make_unique<ChildProcess>(std::move(arguments), streams);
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

}  // namespace k2test
