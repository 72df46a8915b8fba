// The progress display of the file transfers: one line on standard error, redrawn in place after
// every chunk, and only when standard error is a terminal (a script that reads it sees nothing
// extra). One thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace kestrel2_tool {

class ProgressBar {
  public:
    // Draws on `stream` when `enabled`; `label` starts the line.
    ProgressBar(std::FILE* stream, bool enabled, std::string label);
    // Ends the line if anything was drawn.
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    bool enabled() const { return enabled_; }
    // Redraws the line for `done` of `total` bytes (0: the size is not known).
    void update(uint64_t done, uint64_t total);

  private:
    std::FILE* stream_;
    bool enabled_;
    std::string label_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// The text of one progress line: the label, then a bar of `width` cells and the percentage when
// the total is known, then the bytes done (and the total), and after `seconds` of transfer the
// rate and, when the total is known, the time left: "... 1.5 MiB / 8.0 MiB  2.1 MiB/s  3 s left".
std::string progressLine(const std::string& label, uint64_t done, uint64_t total, int width,
                         double seconds = 0);
// The rate of `done` bytes in `seconds` and, with a total, the time left; empty before any time
// has passed.
std::string rateText(uint64_t done, uint64_t total, double seconds);
// A byte count for people: "812 B", "31.5 KiB", "2.0 MiB".
std::string byteText(uint64_t bytes);

}  // namespace kestrel2_tool
