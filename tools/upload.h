// kestrel2 upload REMOTE LOCAL: copies "/tmp/" and the last component of REMOTE from the DTC to
// the host file LOCAL (created or replaced). Shows a progress line on standard error when that is
// a terminal; prints "uploaded N bytes to LOCAL", or with --json {"local", "remote", "bytes"}.
#pragma once

#include <string>

#include "command.h"

namespace kestrel2_tool::upload {

struct options {
    connection_options connection;
    std::string remote;
    std::string local;
};

// Adds "upload" to `parent` and lists it in `out`.
void add(CLI::App& parent, subcommands& out);
int run(const options& o);

}  // namespace kestrel2_tool::upload
