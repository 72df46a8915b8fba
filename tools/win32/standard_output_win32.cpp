// The driver's standard output moved onto standard error on Windows (see standard_output.h): the
// C runtime's descriptor calls.
#include <cstdio>
#include <iostream>

#include <io.h>

#include "standard_output.h"

namespace kestrel2_tool {

driver_output_to_error::driver_output_to_error() {
    std::cout.flush();
    if (std::fflush(stdout) != 0) return;
    saved_ = _dup(_fileno(stdout));
    if (saved_ < 0) return;
    results_ = _fdopen(saved_, "w");
    if (!results_ || _dup2(_fileno(stderr), _fileno(stdout)) < 0) {
        if (results_)
            std::fclose(results_);  // closes saved_ too
        else
            _close(saved_);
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
    const bool back = _dup2(saved_, _fileno(stdout)) >= 0;
    const bool closed = std::fclose(results_) == 0;
    results_ = nullptr;
    saved_ = -1;
    return flushed && back && closed;
}

}  // namespace kestrel2_tool
