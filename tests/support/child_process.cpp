// Running a child process for tests (see child_process.h), over the platform layer's.
#include "support/child_process.h"

#include <chrono>
#include <stdexcept>

namespace k2test {
namespace {

namespace platform = ZK_CORE::platform;

std::int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

platform::ChildStream streamOf(ChildStream kind) {
    if (kind == ChildStream::terminal) return platform::ChildStream::terminal;
    return kind == ChildStream::inherit ? platform::ChildStream::inherit
                                        : platform::ChildStream::pipe;
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> arguments, ChildOptions options) {
    const platform::ChildOptions streams{std::move(options.environment), options.input,
                                         streamOf(options.out), streamOf(options.err)};
    std::string error;
    if (!process_.start(arguments, streams, error)) throw std::runtime_error(error);
}

ChildProcess::~ChildProcess() {
    if (running()) stop(kKillSignal, 0);
}

void ChildProcess::closeInput() { process_.closeInput(); }
void ChildProcess::closeOutput() { process_.closeOutput(); }

bool ChildProcess::write(const std::string& text) { return process_.write(text); }

bool ChildProcess::readLine(std::string& line, int timeoutMs) {
    return process_.readLine(line, timeoutMs);
}

// Collects the child's end into `result` when it has ended (or, with `block`, once it ends), with
// what it left in its streams, read without waiting for an end that a process it started could
// hold off.
bool ChildProcess::reap(ChildResult& result, bool block) {
    platform::ChildEnd end;
    if (!process_.reap(end, block)) return false;
    result.status = end.status;
    result.signal = end.signal;
    while (process_.collect(0)) {
    }
    result.out = process_.takeOutput();
    result.err = process_.takeErrors();
    return true;
}

ChildResult ChildProcess::wait(int timeoutMs) {
    ChildResult result;
    if (!running()) return result;
    const std::int64_t deadline = nowMs() + timeoutMs;
    while (!reap(result, false)) {
        if (nowMs() > deadline) {
            process_.signal(kKillSignal);
            reap(result, true);
            result.timedOut = true;
            return result;
        }
        process_.collect(5);
    }
    return result;
}

ChildResult ChildProcess::stop(int signal, int graceMs) {
    if (!running()) return {};
    process_.signal(signal);
    ChildResult result = wait(graceMs);
    result.timedOut = false;  // asked to end: a kill at the end of the grace is no time-out
    return result;
}

ChildResult runChild(std::vector<std::string> arguments, ChildOptions options, int timeoutMs) {
    ChildProcess child(std::move(arguments), std::move(options));
    child.closeInput();
    return child.wait(timeoutMs);
}

}  // namespace k2test
