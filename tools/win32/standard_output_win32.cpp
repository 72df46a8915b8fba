// Standard output moved onto standard error on Windows (see standard_output.h): the C runtime's
// descriptor calls.
#include <cstdio>
#include <iostream>

#include <io.h>

#include "standard_output.h"

namespace kestrel2_tool {

StandardOutputToError::StandardOutputToError() {
    std::cout.flush();
    std::fflush(stdout);
    saved_ = _dup(_fileno(stdout));
    if (saved_ >= 0 && _dup2(_fileno(stderr), _fileno(stdout)) < 0) {
        _close(saved_);
        saved_ = -1;
    }
}

StandardOutputToError::~StandardOutputToError() {
    if (saved_ < 0) return;
    std::cout.flush();
    std::fflush(stdout);
    // Should the descriptor not come back, standard output stays on standard error: nothing is
    // lost, and the process has no better place for it.
    if (_dup2(saved_, _fileno(stdout)) >= 0) _close(saved_);
}

}  // namespace kestrel2_tool
