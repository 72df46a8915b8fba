// The restart with its phases shown (see restart_wait.h).
#include "restart_wait.h"

#include <string>

#include "conf/conf_manager.h"

namespace kestrel2_tool {
namespace {

using ZK_CORE::DTC::CONF::Manager;
using Phase = Manager::RestartPhase;

std::string phaseText(Phase phase, uint32_t secondsLeft) {
    const std::string bound = std::to_string(Manager::kDownBoundMs / 1000) + " s";
    switch (phase) {
        case Phase::sent:
            return "restart sent to the DTC";
        case Phase::quiet:
            return "quiet period, " + std::to_string(secondsLeft) + " s left";
        case Phase::waitingForDown:
            return "waiting for the DTC to go away (at most " + bound + ")";
        case Phase::down:
            return "the DTC went away";
        case Phase::downNotSeen:
            return "the DTC was not seen going away within " + bound + "; reconnecting anyway";
        case Phase::reconnecting:
            return "waiting for the DTC to answer again";
        case Phase::clockSet:
            return "the DTC is back and its clock is set";
    }
    return {};
}

// Shows one phase: on a terminal the count-down redraws its line; elsewhere each phase is one
// line, the quiet period only where it starts.
class restart_display {
  public:
    restart_display(std::FILE* screen, bool terminal) : screen_(screen), terminal_(terminal) {}
    ~restart_display() {
        if (open_) std::fputc('\n', screen_);
    }
    restart_display(const restart_display&) = delete;
    restart_display& operator=(const restart_display&) = delete;

    void show(Phase phase, uint32_t secondsLeft) {
        const bool counting = phase == Phase::quiet;
        if (counting && !terminal_ && counted_) return;
        const std::string text = "restart: " + phaseText(phase, secondsLeft);
        if (counting && terminal_) {
            std::fprintf(screen_, "\r%s\x1b[K", text.c_str());
            open_ = true;
        } else {
            std::fprintf(screen_, "%s%s\n", open_ ? "\n" : "", text.c_str());
            open_ = false;
        }
        counted_ = counted_ || counting;
        std::fflush(screen_);
    }

  private:
    std::FILE* screen_;
    bool terminal_;
    bool open_ = false;     // a redrawn line waits for its end
    bool counted_ = false;  // the quiet period was shown
};

}  // namespace

void restartShowingProgress(Manager& manager, std::FILE* screen, bool terminal,
                            const std::function<void(restart_phase)>& told) {
    restart_display display(screen, terminal);
    manager.setRestartProgress([&display, &told](Phase phase, uint32_t secondsLeft) {
        display.show(phase, secondsLeft);
        if (told) told(phase);
    });
    try {
        manager.restart();
    } catch (...) {
        manager.setRestartProgress(nullptr);
        throw;
    }
    manager.setRestartProgress(nullptr);
}

}  // namespace kestrel2_tool
