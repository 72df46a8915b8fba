// The switches of switches.h as command-line options: one option per row of the switch table,
// read with the same code as the control command "set", so both accept the same values. Used by
// main.cpp only. One thread.
#pragma once

#include "switches.h"

#include <CLI/CLI.hpp>

namespace dtcsim {

// Adds --NAME for every switch; a bad value ends the parse with the reason (status 2).
void addSwitchOptions(CLI::App& app, Switches& switches);

}  // namespace dtcsim
