// kestrel2 coff dump FILE [--json]: lists a COFF module's file header, optional header, sections,
// symbols and relocation entries, as text or as one JSON document. Reading problems are listed
// (on standard error in text mode, under "errors" in JSON) and give exit status 1.
#pragma once

#include <string>

namespace CLI {
class App;
}

namespace kestrel2_tool::coff_dump {

struct options {
    std::string file;
    bool json = false;
};

// Adds the "dump" subcommand to `coff`; `o` receives its arguments.
CLI::App* add(CLI::App& coff, options& o);
// Runs it; answers the exit status.
int run(const options& o);

}  // namespace kestrel2_tool::coff_dump
