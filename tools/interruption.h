// Ctrl-C and SIGTERM for the commands that must clean up before they end (transfers, restart):
// while an interruption_scope lives, the two signals only set a flag that the command asks at
// its next step; it then cleans up, says what it left and exits with kInterrupted. A second
// signal ends the tool at once (for a DTC that never answers). Outside a scope the signals end
// the tool as usual. Uses only the C library's signal(), so it is the
// same on every system. The flag may be set from a signal handler; ask it from one thread.
#pragma once

namespace kestrel2_tool {

// Exit status of an interrupted command (128 + SIGINT, as shells report it).
constexpr int kInterrupted = 130;

class interruption_scope {
  public:
    interruption_scope();
    // Puts the previous handlers back.
    ~interruption_scope();
    interruption_scope(const interruption_scope&) = delete;
    interruption_scope& operator=(const interruption_scope&) = delete;
};

// True once SIGINT or SIGTERM arrived inside a scope.
bool interruptionRequested();

}  // namespace kestrel2_tool
