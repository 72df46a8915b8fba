// The check of the addresses the simulator listens on ("host:port" or "unix:PATH"), made while
// the command line is read, so a port the socket layer would wrap (65536 and above) is refused
// with a clear text instead of listening somewhere else. Pure functions.
#pragma once

#include <string>

namespace dtcsim {

// Empty when `address` is usable, else the reason: a TCP port must be a decimal number from 0
// to 65535.
std::string addressProblem(const std::string& address);

}  // namespace dtcsim
