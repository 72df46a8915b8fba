// Keeping the tool's standard output for its results: the driver prints its texts (failure
// reports such as "E_RPCENV_IO_ERROR(-6) No connection: ...") on standard output through C
// stdio, so while a command of the tool talks to the driver those go to standard error, and the
// tool's results, written to std::cout, go to the real standard output. The descriptor calls are
// the platform layer's (platform/stream_redirect.h). One thread.
#pragma once

#include <cstdio>
#include <memory>
#include <streambuf>

namespace kestrel2_tool {

// A stream buffer that writes to a C stream.
class file_streambuf : public std::streambuf {
  public:
    explicit file_streambuf(std::FILE* file) : file_(file) {}

  protected:
    int overflow(int c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

  private:
    std::FILE* file_;
};

class driver_output_to_error {
  public:
    // Moves C stdio's standard output onto standard error and std::cout onto the real standard
    // output. When the descriptors cannot be moved, everything stays as it was.
    driver_output_to_error();
    // Puts everything back (finish() if it was not called).
    ~driver_output_to_error();
    driver_output_to_error(const driver_output_to_error&) = delete;
    driver_output_to_error& operator=(const driver_output_to_error&) = delete;

    // Puts everything back and answers whether all results reached standard output (a full
    // disk or a closed pipe fails only when the buffer goes out).
    bool finish();

  private:
    int saved_ = -1;                // the real standard output, while moved
    std::FILE* results_ = nullptr;  // a C stream over it
    std::unique_ptr<file_streambuf> buffer_;
    std::streambuf* previous_ = nullptr;  // std::cout's own buffer
};

}  // namespace kestrel2_tool
