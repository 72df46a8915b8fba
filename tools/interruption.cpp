// Ctrl-C and SIGTERM as a flag (see interruption.h).
#include "interruption.h"

#include <csignal>

namespace kestrel2_tool {
namespace {

volatile std::sig_atomic_t requested = 0;
using handler = void (*)(int);
handler previousInterrupt = SIG_DFL;
handler previousTerminate = SIG_DFL;

// The first signal asks the command to stop at its next step; a second one, when the command
// does not get there (a DTC that never answers), ends the tool as the signal does by default.
void noteInterruption(int signal) {
    if (requested) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    requested = 1;
}

}  // namespace

interruption_scope::interruption_scope() {
    previousInterrupt = std::signal(SIGINT, noteInterruption);
    previousTerminate = std::signal(SIGTERM, noteInterruption);
}

interruption_scope::~interruption_scope() {
    std::signal(SIGINT, previousInterrupt == SIG_ERR ? SIG_DFL : previousInterrupt);
    std::signal(SIGTERM, previousTerminate == SIG_ERR ? SIG_DFL : previousTerminate);
}

bool interruptionRequested() { return requested != 0; }

}  // namespace kestrel2_tool
