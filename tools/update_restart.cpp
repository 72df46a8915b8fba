// The bounded restart of kestrel2 update (see update_restart.h).
#include "update_restart.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include "conf/conf_manager.h"
#include "interruption.h"
#include "restart_wait.h"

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

}  // namespace

void restartWithin(ZK_CORE::DTC::CONF::Manager& manager, std::chrono::seconds bound,
                   const restart_exits& exits, std::FILE* screen, bool terminal) {
    std::mutex lock;
    std::condition_variable changed;
    bool back = false;
    std::optional<clock::time_point> reconnecting;  // when the reconnect began
    std::thread watch([&] {
        std::unique_lock<std::mutex> hold(lock);
        while (!changed.wait_for(hold, kLook, [&] { return back; })) {
            if (interruptionRequested()) endProcess(exits.interrupted());
            if (reconnecting && clock::now() - *reconnecting >= bound)
                endProcess(exits.timed_out());
        }
    });
    const auto told = [&](restart_phase phase) {
        if (phase != restart_phase::reconnecting) return;
        std::lock_guard<std::mutex> hold(lock);
        reconnecting = clock::now();
    };
    const auto stopWatch = [&] {
        {
            std::lock_guard<std::mutex> hold(lock);
            back = true;
        }
        changed.notify_one();
        watch.join();
    };
    try {
        restartShowingProgress(manager, screen, terminal, told);
    } catch (...) {
        stopWatch();
        throw;
    }
    stopWatch();
}

}  // namespace kestrel2_tool::update
