// The kestrel2 command-line tool: what a person uses to look at and try out what the driver does.
// Each subcommand lives in its own file with an add() that declares its options and a run() that
// does the work and answers the exit status: 0 done, 1 failed (the reason on standard error),
// 2 bad usage.
#include <iostream>
#include <memory>
#include <string>

#include "bringup.h"
#include "checksum.h"
#include "coff_dump.h"
#include "coff_link.h"
#include "command.h"
#include "download.h"
#include "driver/install_driver_layers.h"
#include "fpga.h"
#include "global_options.h"
#include "info.h"
#include "install.h"
#include "list.h"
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

// "bringup, info, ...": the commands, for the message of a missing or unknown one.
std::string commandList(const CLI::App& app) {
    std::string list;
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; }))
        list += (list.empty() ? "" : ", ") + command->get_name();
    return list;
}

// The word that stands where the command should, or empty when there is none.
std::string firstWord(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--address") {
            ++i;
            continue;
        }
        if (word.empty() || word[0] != '-') return word;
    }
    return {};
}

// Whether --json was asked for anywhere on the command line.
bool jsonAsked(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--json") return true;
    return false;
}

// A missing or unknown command says so and lists the commands; other parse errors are CLI11's.
// With --json the failure is also the one JSON document on standard output.
int badUsage(CLI::App& app, const CLI::ParseError& e, int argc, char** argv) {
    if (app.get_subcommands().empty() && (dynamic_cast<const CLI::RequiredError*>(&e) ||
                                          dynamic_cast<const CLI::ExtrasError*>(&e))) {
        const std::string word = firstWord(argc, argv);
        printFailure(jsonAsked(argc, argv), "kestrel2: " +
                                                (word.empty() ? std::string("a command is required")
                                                              : "unknown command '" + word + "'") +
                                                "; the commands are " + commandList(app) +
                                                " (kestrel2 --help lists them)");
        return kBadUsage;
    }
    // --help and --version answer 0; every other parse error is bad usage.
    if (e.get_exit_code() != 0 && jsonAsked(argc, argv))
        printJson({{"error", {{"message", e.what()}, {"code", nullptr}}}});
    return app.exit(e) == 0 ? 0 : kBadUsage;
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
    // The global options may also follow the command.
    app.fallthrough();
    global_options global;
    addGlobalOptions(app, global);
    subcommands commands;
    bringup::add(app, commands);
    list::add(app, commands);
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
        return badUsage(app, e, argc, argv);
    }
    std::string error;
    if (!applyGlobalOptions(global, error)) {
        std::cerr << "kestrel2: " << error << std::endl;
        return kFailed;
    }
    // A command is listed after the one it belongs to: the last parsed is the one asked for.
    for (auto it = commands.rbegin(); it != commands.rend(); ++it)
        if (it->app->parsed()) return it->run();
    return kBadUsage;
}
