// kestrel2 checksum PATH: the checksum the DTC computes of one of its files. PATH is taken as it
// is (not mapped to the staging directory). Prints 0xXXXXXXXX, or with --json
// {"path": PATH, "checksum": N}.
#pragma once

#include <string>

#include "command.h"

namespace kestrel2_tool::checksum {

struct options {
    connection_options connection;
    std::string path;
};

// Adds "checksum" to `parent` and lists it in `out`.
void add(CLI::App& parent, subcommands& out);
int run(const options& o);

}  // namespace kestrel2_tool::checksum
