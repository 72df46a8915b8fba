// Running a child process for tests (see child_process.h), over the platform layer's.
#include "support/child_process.h"

#include <stdexcept>

namespace k2test {
namespace {

namespace platform = ZK_CORE::platform;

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

// The result of a child that has ended as `end`, with what it left in its streams, read without
// waiting for an end that a process it started could hold off.
ChildResult ChildProcess::finish(const platform::ChildEnd& end) {
    ChildResult result;
    result.status = end.status;
    result.signal = end.signal;
    while (process_.collect(0)) {
    }
    result.out = process_.takeOutput();
    result.err = process_.takeErrors();
    return result;
}

ChildResult ChildProcess::wait(int timeoutMs) {
    if (!running()) return {};
    platform::ChildEnd end;
    const bool ended = process_.reapWithin(end, timeoutMs);
    if (!ended) {
        process_.signal(kKillSignal);
        process_.reap(end, true);
    }
    ChildResult result = finish(end);
    result.timedOut = !ended;
    return result;
}

ChildResult ChildProcess::stop(int signal, int graceMs) {
    if (!running()) return {};
    platform::ChildEnd end;
    process_.stop(signal, graceMs, end);
    // Asked to end: a kill at the end of the grace is no time-out.
    return finish(end);
}

ChildResult runChild(std::vector<std::string> arguments, ChildOptions options, int timeoutMs) {
    ChildProcess child(std::move(arguments), std::move(options));
    child.closeInput();
    return child.wait(timeoutMs);
}

}  // namespace k2test
