// What a file transfer of the tool reports to, and asks of, the command that runs it: progress
// after every chunk, and whether to stop (Ctrl-C); a stopped transfer cleans up and throws
// transfer_interrupted naming the file it left as it was. One thread.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace kestrel2_tool {

// What a transfer reports to, and asks of, its caller.
struct transfer_hooks {
    // After every chunk: bytes done, bytes in all (0 when not known).
    std::function<void(uint64_t done, uint64_t total)> progress;
    // Asked after every chunk and before the last step: true stops the transfer, which then
    // cleans up and throws transfer_interrupted.
    std::function<bool()> interrupted;
};

// Thrown when a transfer was stopped through its hooks; what() names the file left unchanged.
class transfer_interrupted : public std::runtime_error {
  public:
    explicit transfer_interrupted(const std::string& unchanged)
        : std::runtime_error(unchanged + " unchanged"), unchanged_(unchanged) {}
    // The file that is as it was before the transfer.
    const std::string& unchanged() const { return unchanged_; }

  private:
    std::string unchanged_;
};

}  // namespace kestrel2_tool
