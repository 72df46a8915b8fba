// kestrel2 rm NAME: removes a file from the DTC's staging directory ("/tmp/" and the last
// component of NAME). Prints nothing on success.
#pragma once

#include <string>

#include "command.h"

namespace kestrel2_tool::rm {

struct options {
    connection_options connection;
    std::string name;
};

// Adds "rm" to `parent` and lists it in `out`.
void add(CLI::App& parent, subcommands& out);
int run(const options& o);

}  // namespace kestrel2_tool::rm
