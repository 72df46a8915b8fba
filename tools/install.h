// kestrel2 install PACKAGE: installs a firmware package already copied to the DTC's staging
// directory (kestrel2 download). Prints the installer's result (with procedure-based firmware
// the DTC's own number, with older firmware the number of install steps run), or with --json
// {"package": "/tmp/NAME", "result": N}.
#pragma once

#include <string>

#include "command.h"

namespace kestrel2_tool::install {

struct options {
    connection_options connection;
    std::string package;
};

// Adds "install" to `parent` and lists it in `out`.
void add(CLI::App& parent, subcommands& out);
int run(const options& o);

}  // namespace kestrel2_tool::install
