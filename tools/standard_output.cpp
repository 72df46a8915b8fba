// The driver's standard output moved onto standard error, and the stream buffer over a C stream
// (see standard_output.h).
#include "standard_output.h"

#include <iostream>

#include "platform/stream_redirect.h"

namespace kestrel2_tool {

int file_streambuf::overflow(int c) {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    return std::fputc(c, file_) == EOF ? traits_type::eof() : c;
}

std::streamsize file_streambuf::xsputn(const char* text, std::streamsize count) {
    return static_cast<std::streamsize>(std::fwrite(text, 1, static_cast<size_t>(count), file_));
}

int file_streambuf::sync() { return std::fflush(file_) == 0 ? 0 : -1; }

namespace os = ZK_CORE::platform;

driver_output_to_error::driver_output_to_error() {
    std::cout.flush();
    if (std::fflush(stdout) != 0) return;
    saved_ = os::duplicateDescriptor(os::descriptorOf(stdout));
    if (saved_ < 0) return;
    results_ = os::writingStream(saved_);
    if (!results_ || !os::redirectDescriptor(os::descriptorOf(stderr), os::descriptorOf(stdout))) {
        if (results_)
            std::fclose(results_);  // closes saved_ too
        else
            os::closeDescriptor(saved_);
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
    const bool back = os::redirectDescriptor(saved_, os::descriptorOf(stdout));
    const bool closed = std::fclose(results_) == 0;
    results_ = nullptr;
    saved_ = -1;
    return flushed && back && closed;
}

}  // namespace kestrel2_tool
