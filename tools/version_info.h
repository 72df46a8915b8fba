// What `kestrel2 --version` says: the project's version, the commit the tool was built from
// (written at every build, so it never goes stale) and the build type. Thread-safe.
#pragma once

namespace kestrel2_tool {

// "kestrel2 0.1.0 (commit 1a2b3c4d5e6f, RelWithDebInfo)"; the commit is "unknown" outside a git
// checkout and ends in "-modified" when the tree had changes.
const char* versionText();

}  // namespace kestrel2_tool
