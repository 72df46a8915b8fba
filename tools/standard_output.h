// Moving standard output onto standard error for a while, for commands that print nothing of
// their own while the driver reports on standard output (kestrel2 restart: each refused
// reconnect). posix/ holds the Linux half. One thread.
#pragma once

namespace kestrel2_tool {

// While it lives, whatever the process writes to standard output goes to standard error; the
// destructor puts standard output back. When standard output cannot be moved it stays as it is.
class StandardOutputToError {
  public:
    StandardOutputToError();
    ~StandardOutputToError();
    StandardOutputToError(const StandardOutputToError&) = delete;
    StandardOutputToError& operator=(const StandardOutputToError&) = delete;

  private:
    int saved_ = -1;  // the descriptor standard output had, or -1 when it was not moved
};

}  // namespace kestrel2_tool
