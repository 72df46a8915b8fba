// Catches what the driver prints on standard output while the tool calls it, as a debugger's
// console would: the tool shows it as the reason of a failure on standard error, and --json output
// stays one object. While a capture is active the tool's own progress lines go to `screen()`,
// the real standard output. The descriptor calls and the temporary file are the platform layer's
// (platform/stream_redirect.h). One thread.
#pragma once

#include <cstdio>
#include <string>

namespace kestrel2_tool {

class output_capture {
  public:
    // Starts catching; when that is not possible, the driver's lines go to standard output as
    // they come and finish() answers nothing.
    output_capture();
    // Ends the capture if finish() was not called.
    ~output_capture();
    output_capture(const output_capture&) = delete;
    output_capture& operator=(const output_capture&) = delete;

    // The real standard output while the capture lasts (standard output itself when it failed).
    std::FILE* screen() const { return screen_ ? screen_ : stdout; }
    // Ends the capture and answers what the driver printed meanwhile.
    std::string finish();

  private:
    int saved_ = -1;  // the real standard output
    int file_ = -1;   // where standard output goes meanwhile (an unlinked temporary file)
    std::FILE* screen_ = nullptr;
};

}  // namespace kestrel2_tool
