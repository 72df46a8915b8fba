// Parsing of the "host:port" socket addresses that both halves of the platform's sockets take.
// Internal to the platform layer.
#pragma once

#include <string>

namespace ZK_CORE::platform {

// Splits `address` at its last ':' into host and decimal port texts. Answers false with `error`
// set when either part is missing (the text names `forms`, the address forms the caller takes) or
// the port holds anything but digits.
bool splitHostPort(const std::string& address, const char* forms, std::string& host,
                   std::string& port, std::string& error);

}  // namespace ZK_CORE::platform
