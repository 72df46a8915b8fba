// POSIX half of the stop requests (see signals.h).
#include <atomic>

#include <signal.h>

#include "platform/signals.h"

namespace ZK_CORE::platform {
namespace {

std::atomic<bool> stopFlag{false};

extern "C" void onStopSignal(int) { stopFlag.store(true); }

}  // namespace

void installStopHandlers() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking poll returns at once so the program sees the request.
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}

bool stopRequested() { return stopFlag.load(); }

}  // namespace ZK_CORE::platform
