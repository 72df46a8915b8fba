// Standard output moved onto standard error on POSIX (see standard_output.h).
#include <cstdio>
#include <iostream>

#include <unistd.h>

#include "standard_output.h"

namespace kestrel2_tool {

StandardOutputToError::StandardOutputToError() {
    std::cout.flush();
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    if (saved_ >= 0 && dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        close(saved_);
        saved_ = -1;
    }
}

StandardOutputToError::~StandardOutputToError() {
    if (saved_ < 0) return;
    std::cout.flush();
    std::fflush(stdout);
    // Should the descriptor not come back, standard output stays on standard error: nothing is
    // lost, and the process has no better place for it.
    if (dup2(saved_, STDOUT_FILENO) >= 0) close(saved_);
}

}  // namespace kestrel2_tool
