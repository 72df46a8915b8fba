// The progress of `kestrel2 bringup`: the observer of the driver's bring-up steps, which shows
// each step as it happens with its time, and keeps every step (the driver's and the tool's own,
// such as reading the scan chain) for the summary. One thread.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "frontend/bringup_observer.h"

namespace kestrel2_tool {

class bringup_progress : public ZK_CORE::DTC::BringupObserver {
  public:
    struct step {
        std::string name;
        std::string detail;  // the end's detail, else the start's
        bool ok = false;
        bool ended = false;
        double ms = 0;
    };

    // Shows the steps on `out`; null shows nothing (they are still kept).
    explicit bringup_progress(std::FILE* out) : out_(out) {}

    void stepStarted(ZK_CORE::DTC::BringupStep which, const char* detail) override;
    void stepEnded(ZK_CORE::DTC::BringupStep which, bool ok, const char* detail) override;
    // On a terminal, redraws the open step's line with the bytes moved, the rate and (with a
    // total) the time left, at most every 50 ms.
    void stepProgress(ZK_CORE::DTC::BringupStep which, uint64_t done, uint64_t total) override;
    // The tool's own steps, shown and kept the same way.
    void started(const std::string& name, const std::string& detail);
    void ended(const std::string& name, bool ok, const std::string& detail);
    // Where the lines go from now on (null: nowhere); progress is drawn only on a terminal.
    void showOn(std::FILE* out, bool terminal = false) {
        out_ = out;
        terminal_ = terminal;
    }

    const std::vector<step>& steps() const { return steps_; }
    // The last step called `name` that ended well, or null.
    const step* succeeded(const std::string& name) const;
    // The first step that ended badly, or null.
    const step* firstFailure() const;

  private:
    using clock = std::chrono::steady_clock;

    // The open step's start text, as its line begins.
    std::string startText(const step& s) const;

    std::FILE* out_;
    bool terminal_ = false;
    bool progressDrawn_ = false;  // the open line was redrawn with progress
    clock::time_point lastDrawn_{};
    std::vector<step> steps_;
    std::vector<clock::time_point> starts_;  // per step
    int lineOpen_ = -1;                      // the step whose start line waits for its end
};

}  // namespace kestrel2_tool
