// kestrel2 coff link MODULE [--firmware FILE] [--base ADDRESS] [--ihex OUT] [--map]: a dry run
// of a module download. The firmware image's symbols are read as at connect time (a load without
// target), then the module is loaded into an in-memory target whose allocations start at the
// base address; the loader's messages and the calls it makes are printed as they happen, and a
// last line counts the errors. Exit status 0 when nothing was reported, 1 otherwise.
#pragma once

#include <cstdint>
#include <string>

namespace CLI {
class App;
}

namespace kestrel2_tool::coff_link {

// Where the module list head lives when no firmware image is given: an empty list in the
// in-memory target, so that a module needing nothing else links.
inline constexpr uint32_t kDefaultListHead = 0x00001000;

struct options {
    std::string module;
    std::string firmware;
    std::string base = "0x10000000";
    std::string ihex;
    bool map = false;
};

CLI::App* add(CLI::App& coff, options& o);
int run(const options& o);

}  // namespace kestrel2_tool::coff_link
