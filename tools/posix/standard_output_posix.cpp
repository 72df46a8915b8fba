// The driver's standard output moved onto standard error on POSIX (see standard_output.h).
#include <cstdio>
#include <iostream>

#include <unistd.h>

#include "standard_output.h"

namespace kestrel2_tool {

driver_output_to_error::driver_output_to_error() {
    std::cout.flush();
    if (std::fflush(stdout) != 0) return;
    saved_ = dup(STDOUT_FILENO);
    if (saved_ < 0) return;
    results_ = fdopen(saved_, "w");
    if (!results_ || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        if (results_)
            std::fclose(results_);  // closes saved_ too
        else
            close(saved_);
        results_ = nullptr;
        saved_ = -1;
        return;
    }
    buffer_ = std::make_unique<file_streambuf>(results_);
    previous_ = std::cout.rdbuf(buffer_.get());
}

driver_output_to_error::~driver_output_to_error() { finish(); }

bool driver_output_to_error::finish() {
    if (saved_ < 0) return bool(std::cout.flush()) && std::fflush(stdout) == 0;
    const bool flushed = bool(std::cout.flush());
    std::cout.rdbuf(previous_);
    std::fflush(stdout);
    // Should the descriptor not come back, standard output stays on standard error: nothing is
    // lost, and the process has no better place for it.
    const bool back = dup2(saved_, STDOUT_FILENO) >= 0;
    const bool closed = std::fclose(results_) == 0;
    results_ = nullptr;
    saved_ = -1;
    return flushed && back && closed;
}

}  // namespace kestrel2_tool
