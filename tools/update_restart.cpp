// The bounded restart of kestrel2 update (see update_restart.h).
#include "update_restart.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "conf/conf_manager.h"
#include "platform/signals.h"
#include "utilities/u_string.h"

namespace kestrel2_tool::update {
namespace {

using clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kLook{100};

// Ends the tool from the watch thread while the main thread waits in the driver: nothing of the
// driver's may run on, so no destructors and no exit handlers - only the streams are flushed.
[[noreturn]] void endProcess(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}

// One line, redrawn in place: how long the wait has lasted and its bound.
void showWait(std::FILE* screen, clock::duration waited, clock::duration bound) {
    const auto seconds = [](clock::duration d) {
        return static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(d).count());
    };
    std::fprintf(screen, "\rrestart  waiting for the DTC: %lld s of at most %lld s ",
                 seconds(waited), seconds(bound));
    std::fflush(screen);
}

}  // namespace

std::chrono::seconds quietPeriodOf(const std::string* value) {
    if (!value) return std::chrono::seconds(15);
    try {
        const int seconds = ZK_CORE::uString::toNumeric<int>(value->c_str());
        return std::chrono::seconds(seconds < 0 ? 0 : seconds);
    } catch (...) {
        return std::chrono::seconds(15);
    }
}

void restartWithin(ZK_CORE::DTC::CONF::Manager& manager, const restart_bound& bound,
                   const restart_exits& exits, std::FILE* screen) {
    const clock::time_point start = clock::now();
    // The driver's quiet-period wait lasts up to one second longer than the period.
    const clock::duration allowed = bound.quiet + std::chrono::seconds(1) + bound.limit;
    std::mutex lock;
    std::condition_variable changed;
    bool back = false;
    std::thread watch([&] {
        std::unique_lock<std::mutex> hold(lock);
        bool drawn = false;
        while (!changed.wait_for(hold, kLook, [&] { return back; })) {
            if (ZK_CORE::platform::stopRequested()) endProcess(exits.interrupted());
            const clock::duration waited = clock::now() - start;
            if (waited >= allowed) endProcess(exits.timed_out());
            if (screen) showWait(screen, waited, allowed);
            drawn = screen != nullptr;
        }
        if (drawn) std::fprintf(screen, "\r%60s\r", "");
    });
    const auto stopWatch = [&] {
        {
            std::lock_guard<std::mutex> hold(lock);
            back = true;
        }
        changed.notify_one();
        watch.join();
    };
    try {
        manager.restart();
    } catch (...) {
        stopWatch();
        throw;
    }
    stopWatch();
}

}  // namespace kestrel2_tool::update
