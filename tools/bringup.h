// kestrel2 bringup [NUMBER | --name NAME] [--main FILE] [--sim] [--json]: opens an emulator as a
// debugger does (EMU_connect, or EMU_connect_named with the name and main file name given),
// shows each step of its bring-up as it happens with its time, binds the scan interface probesvc,
// reads the scan chain through it, prints a summary and disconnects. --sim runs a simulator of its
// own (kestrel2-dtcsim from the tool's folder, waiting for its firmware, with a temporary staging
// folder) for the run. --json prints one object instead of the lines. A failure prints the
// driver's reason on standard error and answers 1.
#pragma once

#include <string>

#include "command.h"

namespace kestrel2_tool::bringup {

struct options {
    int number = 0;
    std::string name;
    std::string main;
    bool sim = false;
    bool json = false;
};

// Adds "bringup" to `parent` and lists it in `out`.
void add(CLI::App& parent, subcommands& out);

int run(const options& o);

}  // namespace kestrel2_tool::bringup
