// kestrel2 info: what a person wants to know of an emulator, from the DTC's variables: product,
// serial number, firmware, software and FPGA versions, board revision and network settings, as
// aligned "label  value" lines, or with --json one object (values are the DTC's texts; one the
// DTC does not report is "-" in text and null in JSON).
#pragma once

#include <string>
#include <vector>

#include "command.h"

namespace kestrel2_tool::info {

struct options {
    connection_options connection;
};

// One line of the information: its JSON group ("" at the top) and key, its label and the DTC
// variable it shows.
struct field {
    const char* group;
    const char* key;
    const char* label;
    const char* variable;
};
// The fields, in the order shown.
const std::vector<field>& fields();

// Adds "info" to `parent` and lists it in `out`.
void add(CLI::App& parent, subcommands& out);
int run(const options& o);

}  // namespace kestrel2_tool::info
