// The stage step of kestrel2 update: the package copied to the DTC's staging folder under its own
// name, verified before it takes that name. It goes to a temporary name first; the DTC's checksum
// of the copy is compared with the host's (firmware 1.6.0.0 and above), and only a copy that
// matches is moved to its name. A mismatch, a failure or an interruption removes the temporary
// copy and leaves a file of the package's name as it was. One thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace ZK_CORE::DTC::CONF {
class Manager;
}

namespace kestrel2_tool::update {

struct staged_copy {
    std::string remote;  // "/tmp/NAME"
    uint64_t bytes = 0;
    std::string verified;  // "checksum", or "none" where the DTC offers no checksum
    uint32_t checksum = 0;
};

// Thrown when a stop was asked for during the copy; the temporary copy is removed by then.
struct stage_interrupted {};

// Copies `local` to stagingPath(`name`) as said above. `checksums`: the DTC computes checksums
// (firmware 1.6.0.0 and above). `progress` is told of every chunk. Throws CONF::Exception or
// std::runtime_error with the reason, or stage_interrupted.
staged_copy stageVerified(ZK_CORE::DTC::CONF::Manager& manager, const std::string& local,
                          const std::string& name, bool checksums,
                          const std::function<void(uint64_t, uint64_t)>& progress);

}  // namespace kestrel2_tool::update
