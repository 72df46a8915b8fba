// kestrel2 download LOCAL [REMOTE]: copies a host file to the DTC's staging directory as
// "/tmp/" and the last component of REMOTE (of LOCAL when no REMOTE is given). Shows a progress
// bar on standard error when that is a terminal; prints "downloaded N bytes to /tmp/NAME", or
// with --json {"local", "remote", "bytes"}.
#pragma once

#include <string>

#include "command.h"

namespace kestrel2_tool::download {

struct options {
    connection_options connection;
    std::string local;
    std::string remote;
};

// Adds "download" to `parent` and lists it in `out`.
void add(CLI::App& parent, subcommands& out);
int run(const options& o);

}  // namespace kestrel2_tool::download
