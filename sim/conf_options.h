// The simulator's command-line options for its configuration service: the variables it starts
// with (which are also the defaults that "restore" brings back) and its staging folder (the
// service's fault switches are rows of the switch table). Used by main.cpp only. One thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dtc.h"

#include <CLI/CLI.hpp>

namespace dtcsim {

class ConfOptions {
  public:
    // Adds the options to `app`.
    void add(CLI::App& app);
    // Applies the parsed options to the DTC: first the named shortcuts, then every --var, then
    // every --unset; the result becomes the defaults. False with `error` on a bad variable.
    bool apply(Dtc& dtc, std::string& error) const;

  private:
    std::optional<std::string> epkRev_, productClass_, boardRev_, quietPeriod_;
    std::vector<std::string> variables_;  // NAME=VALUE
    std::vector<std::string> unset_;
    std::string staging_;
};

}  // namespace dtcsim
