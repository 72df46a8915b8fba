// Starting and driving the libtirpc peer (see tirpc_peer_process.h) through the tests'
// child-process runner.
#include "tirpc_peer_process.h"

#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "support/sim_process.h"

namespace k2bench {

namespace {

// A batch of calls takes milliseconds; a peer silent this long has failed.
constexpr int kAnswerBoundMs = 30000;

}  // namespace

TirpcPeerProcess::TirpcPeerProcess() {
    k2test::ChildOptions options;
    options.input = true;
    options.err = k2test::ChildStream::inherit;
    peer_ = std::make_unique<k2test::ChildProcess>(
        std::vector<std::string>{k2test::outputPath("ecom_tirpc_peer")}, options);
    std::string line;
    if (!peer_->readLine(line, kAnswerBoundMs) || line != "ready") {
        end();
        throw std::runtime_error("libtirpc peer: " + (line.empty() ? "no answer" : line));
    }
}

TirpcPeerProcess::~TirpcPeerProcess() { end(); }

void TirpcPeerProcess::end() {
    // The peer holds nothing worth a clean end: no files, and its server is a thread.
    if (peer_) peer_->stop(SIGKILL, 0);
}

long long TirpcPeerProcess::timeCalls(long count) {
    if (!peer_->write(std::to_string(count) + "\n")) return -1;
    std::string line;
    if (!peer_->readLine(line, kAnswerBoundMs)) return -1;
    return std::strtoll(line.c_str(), nullptr, 10);
}

}  // namespace k2bench
