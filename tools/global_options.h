// The options of the kestrel2 tool that come before (or after) any command: --version,
// --address HOST:PORT (this run's DTC) and -v/--verbose (the configuration client's log and the
// ECOM trace log with every level, said on standard error). One thread.
#pragma once

#include <string>

namespace CLI {
class App;
}

namespace kestrel2_tool {

struct global_options {
    std::string address;
    bool verbose = false;
};

// Adds --version, --address and -v/--verbose to the tool's top level.
void addGlobalOptions(CLI::App& app, global_options& o);
// Puts them into effect before the command runs; false with the reason in `error`.
bool applyGlobalOptions(const global_options& o, std::string& error);
// Whether `text` is an address the adapter takes: HOST:PORT with a decimal port from 1 to 65535,
// or unix:PATH; otherwise `why` says what is wrong.
bool checkAddress(const std::string& text, std::string& why);

}  // namespace kestrel2_tool
