// The driver's own folder under the user's temporary directory, where the ECOM log and the
// per-process work folders of the module loader live: "<temp>.ZK<sep>emulation".
//
// Every user of a machine without TMPDIR shares one temporary directory, so ".ZK" may already
// exist there, owned by another user or writable by others, and is then refused (whoever can
// write it could redirect our files). This user's own "<temp>.ZK-<uid><sep>emulation" is used
// instead, created and checked the same way. Windows has a per-user temporary directory and no
// fallback. Thread-safe; each call checks the folders anew.
#pragma once

#include <string>

namespace ZK_CORE::platform {

// Creates (or accepts) the emulation folder under `temporary` (a directory ending with the
// separator) and answers its path without a trailing separator. Empty when neither the shared
// folder nor this user's fallback can be used; `reason` then names each folder and why.
std::string emulationFolder(const std::string& temporary, std::string& reason);

}  // namespace ZK_CORE::platform
