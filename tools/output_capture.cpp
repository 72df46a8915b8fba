// Catching the driver's standard output (see output_capture.h): standard output is moved onto an
// anonymous temporary file and read back when the capture ends.
#include "output_capture.h"

#include <string>

#include "platform/stream_redirect.h"

namespace kestrel2_tool {

namespace os = ZK_CORE::platform;

output_capture::output_capture() {
    if (std::fflush(stdout) != 0) return;
    file_ = os::anonymousFile();
    saved_ = file_ < 0 ? -1 : os::duplicateDescriptor(os::descriptorOf(stdout));
    if (saved_ >= 0) screen_ = os::writingStream(saved_);
    if (!screen_ || !os::redirectDescriptor(file_, os::descriptorOf(stdout))) {
        if (screen_)
            std::fclose(screen_);  // closes saved_ too
        else if (saved_ >= 0)
            os::closeDescriptor(saved_);
        if (file_ >= 0) os::closeDescriptor(file_);
        screen_ = nullptr;
        saved_ = file_ = -1;
    }
}

output_capture::~output_capture() { finish(); }

std::string output_capture::finish() {
    if (file_ < 0) return {};
    // What the driver left in the stdio buffer belongs to the capture too.
    std::fflush(stdout);
    std::fflush(screen_);
    os::redirectDescriptor(saved_, os::descriptorOf(stdout));
    std::string text = os::writtenText(file_);
    os::closeDescriptor(file_);
    std::fclose(screen_);
    file_ = saved_ = -1;
    screen_ = nullptr;
    return text;
}

}  // namespace kestrel2_tool
