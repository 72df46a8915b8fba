// kestrel2 update PACKAGE [--expect VERSION] [--if-newer] [--timeout SECONDS] [--json]: one
// firmware update that checks each step. It looks at the DTC (firmware version, product class,
// board revision) and into the package (which way the DTC's install will take, the version the
// package declares in its VERSION member) before anything is sent, and refuses a package that
// way would install nothing of; stages the package with a verified copy; installs it; restarts
// the DTC and waits for it at most --timeout seconds once its quiet period is over; reads the
// version again and compares it with the expected one. Each step is reported on standard error with
// its time; the outcome goes to standard output (--json: one document). Exit status 0 updated or
// nothing to do, 1 failed (the step is named), 2 bad usage, 130 interrupted.
#pragma once

#include <string>

#include "command.h"

namespace kestrel2_tool::update {

struct options {
    connection_options connection;
    std::string package;
    std::string expect;  // empty: the package's VERSION, if any
    bool if_newer = false;
    int timeout = 120;  // seconds the DTC may take to answer once its quiet period is over
};

// Adds "update" to `parent` and lists it in `out`.
void add(CLI::App& parent, subcommands& out);
int run(const options& o);

}  // namespace kestrel2_tool::update
