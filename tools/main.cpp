// The kestrel2 command-line tool: what a person uses to look at and try out what the driver does.
// Each subcommand lives in its own file with an add() that declares its options and a run() that
// does the work and answers the exit status: 0 done, 1 failed (the reason on standard error),
// 2 bad usage.
#include <memory>

#include "bringup.h"
#include "checksum.h"
#include "coff_dump.h"
#include "coff_link.h"
#include "command.h"
#include "download.h"
#include "driver/install_driver_layers.h"
#include "fpga.h"
#include "info.h"
#include "install.h"
#include "restart.h"
#include "rm.h"
#include "update.h"
#include "upload.h"
#include "vars.h"

#include <CLI/CLI.hpp>

namespace kestrel2_tool {
namespace {

void addCoff(CLI::App& app, subcommands& out) {
    CLI::App* coff = app.add_subcommand("coff", "Read and try out COFF modules of the DTC");
    coff->require_subcommand(1);
    auto dumpOptions = std::make_shared<coff_dump::options>();
    auto linkOptions = std::make_shared<coff_link::options>();
    out.push_back({coff_dump::add(*coff, *dumpOptions),
                   [dumpOptions] { return coff_dump::run(*dumpOptions); }});
    out.push_back({coff_link::add(*coff, *linkOptions),
                   [linkOptions] { return coff_link::run(*linkOptions); }});
}

}  // namespace
}  // namespace kestrel2_tool

int main(int argc, char** argv) {
    using namespace kestrel2_tool;
    // The tool links the driver's layers statically: it wires them itself.
    ZK_CORE::DTC::installDriverLayers();
    CLI::App app{"kestrel2: maintain a KESTREL2 emulator's DTC and try out the driver"};
    app.require_subcommand(1);
    app.footer(kAddressHelp);
    // Paths on the DTC start with "/": on Windows the parser would otherwise take "/tmp/x" for an
    // option "/tmp". Options are "-x" and "--name" everywhere.
    app.allow_windows_style_options(false);
    subcommands commands;
    bringup::add(app, commands);
    info::add(app, commands);
    vars::add(app, commands);
    restart::add(app, commands);
    download::add(app, commands);
    upload::add(app, commands);
    rm::add(app, commands);
    checksum::add(app, commands);
    install::add(app, commands);
    update::add(app, commands);
    fpga::add(app, commands);
    addCoff(app, commands);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help answers 0; every other parse error is bad usage.
        return app.exit(e) == 0 ? 0 : kBadUsage;
    }
    // A command is listed after the one it belongs to: the last parsed is the one asked for.
    for (auto it = commands.rbegin(); it != commands.rend(); ++it)
        if (it->app->parsed()) return it->run();
    return kBadUsage;
}
