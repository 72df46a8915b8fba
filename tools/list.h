// kestrel2 list: every emulator this host is configured for - emulator 0 at KESTREL_DTC_ADDRESS
// (or the default address) and emulator n at each KESTREL_DTC_ADDRESS_<n> - with its address,
// whether its DTC answers (or why not), the DTC's state (firmware running or waiting for it) and,
// where it answers, its product class, board revision and firmware version. The DTCs are asked
// all at once, each with one bounded wait. Text lines, or with --json one object.
#pragma once

#include <string>
#include <vector>

#include "command.h"

namespace kestrel2_tool::list {

struct options {
    bool json = false;
};

// An emulator the environment names: its number and its DTC's address.
struct configured {
    int number = 0;
    std::string address;
};
// The emulators of the environment, by number.
std::vector<configured> configuredEmulators();

// Adds "list" to `parent` and lists it in `out`.
void add(CLI::App& parent, subcommands& out);
int run(const options& o);

}  // namespace kestrel2_tool::list
