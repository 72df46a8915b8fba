// The kestrel2 command-line tool: what a person uses to look at and try out what the driver does.
// Each subcommand lives in its own file with an add() that declares its options and a run() that
// does the work and answers the exit status.
#include "coff_dump.h"
#include "coff_link.h"

#include <CLI/CLI.hpp>

int main(int argc, char** argv) {
    CLI::App app{"kestrel2: tools for the KESTREL2 emulator driver"};
    app.require_subcommand(1);
    CLI::App* coff = app.add_subcommand("coff", "Read and try out COFF modules of the DTC");
    coff->require_subcommand(1);

    kestrel2_tool::coff_dump::options dumpOptions;
    kestrel2_tool::coff_link::options linkOptions;
    CLI::App* dump = kestrel2_tool::coff_dump::add(*coff, dumpOptions);
    CLI::App* link = kestrel2_tool::coff_link::add(*coff, linkOptions);

    CLI11_PARSE(app, argc, argv);
    if (dump->parsed()) return kestrel2_tool::coff_dump::run(dumpOptions);
    if (link->parsed()) return kestrel2_tool::coff_link::run(linkOptions);
    return 1;
}
