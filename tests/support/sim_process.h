// The DTC simulator as its own process, for tests: started on a free loopback port (or a given
// address) in a fresh temporary folder with a journal and a control port, whose two addresses it
// reads from the simulator's first two output lines; commands go to the control port, events are
// read back from the journal, and the process is stopped by its id. On Windows the simulator is
// the Linux program, run beside the tests under Wine (support/win32/wine_host.h). One test thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

#include <nlohmann/json.hpp>

namespace k2test {

// The simulator's process (sim_process.cpp).
class SimulatorChild;

class SimProcess {
  public:
    // Starts kestrel2-dtcsim listening on `listen` (a free loopback port by default), with the
    // extra command-line `options` (switches such as "--state", "2"). Throws std::runtime_error
    // when the simulator does not start. Without `journal` nothing is journalled (for
    // benchmarks: the journal writes a line per message). With `captureErrors` its standard
    // error is kept for stopForErrors() instead of going to the test's.
    explicit SimProcess(std::vector<std::string> options = {},
                        const std::string& listen = "127.0.0.1:0", bool journal = true,
                        bool captureErrors = false);
    // Stops the simulator if it still runs.
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // The ECOM address (first output line) and the control address (second).
    const std::string& address() const { return address_; }
    const std::string& controlAddress() const { return controlAddress_; }
    // The simulator's process id (on Windows: its Linux process id); -1 once it has ended.
    int pid() const;
    // The simulator's temporary folder, which holds its journal.
    const std::string& directory() const { return folder_->path(); }
    std::string journalPath() const { return folder_->file("journal.jsonl"); }

    // Sends one control command and answers the reply line ("ok ..." or "error ...").
    std::string control(const std::string& command);

    // Every journal line written so far, parsed; with a name only the events of that name.
    std::vector<nlohmann::json> journal() const;
    std::vector<nlohmann::json> events(const std::string& name) const;
    // Waits up to `timeoutMs` for an event called `name` whose fields include `fields`; answers
    // it, or null when none came.
    nlohmann::json waitForEvent(const std::string& name,
                                const nlohmann::json& fields = nlohmann::json::object(),
                                int timeoutMs = 5000) const;

    // Points the adapter at this simulator: KESTREL_DTC_ADDRESS, or KESTREL_DTC_ADDRESS_<n>
    // when `emulator` is not negative.
    void exportAddress(int emulator = -1) const;

    // SIGTERM and wait for the end (killed after a grace period); kill() uses SIGKILL. Both may be
    // called more than once.
    void stop();
    void kill();
    // stop(), answering what the simulator wrote on standard error (with `captureErrors`).
    std::string stopForErrors();

  private:
    void end(int signal);
    std::unique_ptr<TempDir> folder_;
    std::string address_;
    std::string controlAddress_;
    std::unique_ptr<SimulatorChild> child_;
    std::intptr_t controlSocket_ = -1;
    std::string controlInput_;
};

// Path of a program or library in the build's output folder (KESTREL2_OUT_DIR), joined with the
// platform's path separator.
std::string outputPath(const std::string& name);

}  // namespace k2test
