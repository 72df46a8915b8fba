// The system's text for a Windows error number (GetLastError, WSAGetLastError), for the win32
// half of the platform layer only. Thread-safe.
#pragma once

#include <string>

namespace ZK_CORE::platform {

// The message text of `code` without its line end, or "unknown error <code>" when the system
// has none.
std::string systemErrorText(unsigned long code);

}  // namespace ZK_CORE::platform
