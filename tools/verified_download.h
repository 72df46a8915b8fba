// A download that never leaves a partial or wrong file under the name asked for: the host file is
// stored on the DTC under a temporary name next to it, the DTC's copy is compared with the host
// file (by the DTC's checksum from firmware 1.6.0.0 on, below that by its size through the DTC's
// shell), and only then moved to its name with the DTC's shell. On a mismatch, a failure or an
// interruption the file of that name on the DTC is left as it was and the temporary copy is
// removed. Used by `kestrel2 download` and by every command that puts a file on the DTC. One
// thread.
#pragma once

#include <cstdint>
#include <string>

#include "transfer_hooks.h"

namespace ZK_CORE::DTC::CONF {
class Manager;
}

namespace kestrel2_tool {

// How the DTC's copy was checked before it was moved to its name.
enum class verified_by { checksum, size };

struct download_result {
    std::string remote;  // the DTC path written, "/tmp/" and the last component of the name
    uint64_t bytes = 0;
    verified_by by = verified_by::checksum;
    uint32_t checksum = 0;  // the CRC-32 both sides agree on (by checksum only)
};

// The DTC's temporary name for a download to `remote` ("/tmp/NAME"): a hidden name in the same
// folder, unique to this process.
std::string stagingName(const std::string& remote);

// Copies the host file `local` to the DTC as stagingPath(remoteName) through `manager`, verified
// as above. Throws transfer_interrupted when the hooks stopped it, a CONF::Exception or
// std::runtime_error (with the reason) when it failed; in every case the DTC's file of that name
// is as it was and the temporary copy is gone (as far as the DTC still answers).
download_result verifiedDownload(ZK_CORE::DTC::CONF::Manager& manager, const std::string& local,
                                 const std::string& remoteName, const transfer_hooks& hooks = {});

}  // namespace kestrel2_tool
