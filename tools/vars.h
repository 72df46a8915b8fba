// kestrel2 vars: the DTC's configuration variables.
//   vars [list]             every variable as NAME=VALUE, in the DTC's order
//   vars get NAME           one value
//   vars set NAME=VALUE...  writes the pairs, reads them back and prints what the DTC now holds
//                           (status 1 when that is not what was asked for)
//   vars restore            the DTC's defaults
// --url and --json belong to "vars" and may follow any of its commands.
#pragma once

#include <string>
#include <vector>

#include "command.h"

namespace kestrel2_tool::vars {

struct options {
    connection_options connection;
    std::string name;
    std::vector<std::string> assignments;
};

// Adds "vars" and its commands to `parent` and lists them in `out`.
void add(CLI::App& parent, subcommands& out);

int runList(const options& o);
int runGet(const options& o);
int runSet(const options& o);
int runRestore(const options& o);

// Why `assignment` cannot be sent as one variable line, or empty when it can: it needs a name
// before the first "=", a value after it, and printable ASCII only (a line feed would start a
// second variable; other bytes the client drops or changes on the way).
std::string assignmentProblem(const std::string& assignment);

}  // namespace kestrel2_tool::vars
