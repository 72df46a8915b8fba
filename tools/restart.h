// kestrel2 restart: restarts the DTC, waits out its quiet period ("_quietPeriod" seconds), waits
// until it answers again and sets its clock to the host's local time. Prints nothing on success.
#pragma once

#include "command.h"

namespace kestrel2_tool::restart {

struct options {
    connection_options connection;
};

// Adds "restart" to `parent` and lists it in `out`.
void add(CLI::App& parent, subcommands& out);
int run(const options& o);

}  // namespace kestrel2_tool::restart
