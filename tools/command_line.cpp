// The kestrel2 tool's command line: the one translation unit that includes CLI11. It declares the
// global options and every subcommand's options (each command's add(), beside the others here),
// parses the command line and runs the command chosen, whose run() lives in the command's own file
// and never sees the parser. Exit status: 0 done, 1 failed (the reason on standard error), 2 bad
// usage, 130 interrupted.
#include "command_line.h"

#include <iostream>
#include <memory>
#include <string>

#include "bringup.h"
#include "checksum.h"
#include "coff_dump.h"
#include "coff_link.h"
#include "command.h"
#include "download.h"
#include "fpga.h"
#include "global_options.h"
#include "info.h"
#include "install.h"
#include "list.h"
#include "numbers.h"
#include "restart.h"
#include "rm.h"
#include "update.h"
#include "update_package.h"
#include "upload.h"
#include "vars.h"
#include "version_info.h"

#include <CLI/CLI.hpp>

namespace kestrel2_tool {

void addConnection(CLI::App& app, connection_options& o, bool json) {
    app.add_option("--url", o.url,
                   "Connection text of the emulator (kestrel:N; the DTC's address comes from "
                   "KESTREL_DTC_ADDRESS)")
        ->type_name("TEXT")
        ->capture_default_str();
    if (json) app.add_flag("--json", o.json, "Print the result as JSON");
    app.footer(kAddressHelp);
}

namespace {

CLI::Validator numberUpTo(uint32_t largest, const char* what) {
    return CLI::Validator(
        [largest, what](std::string& text) -> std::string {
            uint32_t value = 0;
            if (parseAddress(text, value) && value <= largest) return {};
            return text + " is not " + what + " (decimal or 0x-prefixed hexadecimal)";
        },
        "NUMBER");
}

}  // namespace

const CLI::Validator& number32() {
    static const CLI::Validator check = numberUpTo(0xFFFFFFFFu, "a 32-bit number");
    return check;
}

const CLI::Validator& number16() {
    static const CLI::Validator check = numberUpTo(0xFFFFu, "a 16-bit number");
    return check;
}

void addGlobalOptions(CLI::App& app, global_options& o) {
    app.set_version_flag("--version", std::string(versionText()),
                         "Print the version, the commit and the build type, and exit");
    app.add_option("--address", o.address,
                   "This run's DTC address (HOST:PORT or unix:PATH), over KESTREL_DTC_ADDRESS "
                   "and KESTREL_DTC_ADDRESS_<n>")
        ->type_name("HOST:PORT")
        ->check(CLI::Validator(
            [](std::string& text) {
                std::string why;
                return checkAddress(text, why) ? std::string() : text + ": " + why;
            },
            ""));
    app.add_flag("-v,--verbose", o.verbose,
                 "Show the configuration client's log on standard error and write the ECOM trace "
                 "log with every level (saying where)");
}

}  // namespace kestrel2_tool

namespace kestrel2_tool::bringup {

void add(CLI::App& parent, subcommands& out) {
    auto o = std::make_shared<options>();
    CLI::App* app = parent.add_subcommand(
        "bringup",
        "Open an emulator as a debugger does, bring it up, read its scan chain, close it");
    CLI::Option* number =
        app->add_option("NUMBER", o->number, "Emulator number: the device \\\\.\\KESTREL<NUMBER>")
            ->check(CLI::NonNegativeNumber)
            ->capture_default_str();
    app->add_option("--name", o->name, "Emulator name given to EMU_connect_named instead")
        ->excludes(number);
    app->add_option("--main", o->main,
                    "Main file name given to EMU_connect_named (default kestrel.out); it names the "
                    "firmware image and the connection text");
    app->add_flag("--sim", o->sim,
                  "Run a simulator of its own (kestrel2-dtcsim next to the tool, waiting for its "
                  "firmware) for this run");
    app->add_flag("--json", o->json, "Print the summary as one JSON object");
    app->footer(kAddressHelp);
    out.push_back({app, [o] { return run(*o); }});
}

}  // namespace kestrel2_tool::bringup

namespace kestrel2_tool::list {

void add(CLI::App& parent, subcommands& out) {
    auto o = std::make_shared<options>();
    CLI::App* app = parent.add_subcommand(
        "list", "List the emulators this host is configured for and whether their DTCs answer");
    app->add_flag("--json", o->json, "Print the list as JSON");
    app->footer(kAddressHelp);
    out.push_back({app, [o] { return run(*o); }});
}

}  // namespace kestrel2_tool::list

namespace kestrel2_tool::info {

void add(CLI::App& parent, subcommands& out) {
    auto o = std::make_shared<options>();
    CLI::App* app = parent.add_subcommand(
        "info", "Show the emulator: product, serial number, versions, board, network");
    addConnection(*app, o->connection, true);
    out.push_back({app, [o] { return run(*o); }});
}

}  // namespace kestrel2_tool::info

namespace kestrel2_tool::vars {

void add(CLI::App& parent, subcommands& out) {
    auto o = std::make_shared<options>();
    CLI::App* vars =
        parent.add_subcommand("vars", "Read and write the DTC's configuration variables");
    vars->require_subcommand(0, 1);
    addConnection(*vars, o->connection, true);

    CLI::App* list =
        vars->add_subcommand("list", "List every variable as NAME=VALUE (the default)");
    CLI::App* get = vars->add_subcommand("get", "Print the value of one variable");
    get->add_option("NAME", o->name, "Variable name (case matters)")->required();
    CLI::App* set = vars->add_subcommand(
        "set", "Write variables, then print the values the DTC holds afterwards");
    set->add_option("NAME=VALUE", o->assignments, "Variables to write, in order")
        ->required()
        ->check(CLI::Validator(assignmentProblem, "NAME=VALUE"));
    CLI::App* restore =
        vars->add_subcommand("restore", "Reset the DTC's configuration to its defaults");
    for (CLI::App* child : {list, get, set, restore}) child->fallthrough();

    out.push_back({vars, [o] { return runList(*o); }});
    out.push_back({list, [o] { return runList(*o); }});
    out.push_back({get, [o] { return runGet(*o); }});
    out.push_back({set, [o] { return runSet(*o); }});
    out.push_back({restore, [o] { return runRestore(*o); }});
}

}  // namespace kestrel2_tool::vars

namespace kestrel2_tool::restart {

void add(CLI::App& parent, subcommands& out) {
    auto o = std::make_shared<options>();
    CLI::App* app = parent.add_subcommand(
        "restart",
        "Restart the DTC, wait until it answers again and set its clock to the host's time");
    addConnection(*app, o->connection, false);
    out.push_back({app, [o] { return run(*o); }});
}

}  // namespace kestrel2_tool::restart

namespace kestrel2_tool::download {

void add(CLI::App& parent, subcommands& out) {
    auto o = std::make_shared<options>();
    CLI::App* app = parent.add_subcommand(
        "download",
        "Copy a host file to the DTC's staging directory /tmp/, verified before it takes its name");
    app->add_option("LOCAL", o->local, "Host file to send")->required();
    app->add_option("REMOTE", o->remote,
                    "Name on the DTC; only its last component is used (default: LOCAL's)");
    addConnection(*app, o->connection, true);
    out.push_back({app, [o] { return run(*o); }});
}

}  // namespace kestrel2_tool::download

namespace kestrel2_tool::upload {

void add(CLI::App& parent, subcommands& out) {
    auto o = std::make_shared<options>();
    CLI::App* app = parent.add_subcommand(
        "upload", "Copy a file from the DTC's staging directory /tmp/ to the host");
    app->add_option("REMOTE", o->remote, "Name on the DTC; only its last component is used")
        ->required();
    app->add_option("LOCAL", o->local,
                    "Host file to write (created, or replaced once the whole file has arrived)")
        ->required();
    addConnection(*app, o->connection, true);
    out.push_back({app, [o] { return run(*o); }});
}

}  // namespace kestrel2_tool::upload

namespace kestrel2_tool::rm {

void add(CLI::App& parent, subcommands& out) {
    auto o = std::make_shared<options>();
    CLI::App* app =
        parent.add_subcommand("rm", "Remove a file from the DTC's staging directory /tmp/");
    app->add_option("NAME", o->name, "File name; only its last component is used")->required();
    addConnection(*app, o->connection, false);
    out.push_back({app, [o] { return run(*o); }});
}

}  // namespace kestrel2_tool::rm

namespace kestrel2_tool::checksum {

void add(CLI::App& parent, subcommands& out) {
    auto o = std::make_shared<options>();
    CLI::App* app =
        parent.add_subcommand("checksum", "Print the DTC's checksum of one of its files");
    app->add_option("PATH", o->path, "Path on the DTC, such as /tmp/kestrel2.out (used as it is)")
        ->required();
    addConnection(*app, o->connection, true);
    out.push_back({app, [o] { return run(*o); }});
}

}  // namespace kestrel2_tool::checksum

namespace kestrel2_tool::install {

void add(CLI::App& parent, subcommands& out) {
    auto o = std::make_shared<options>();
    CLI::App* app = parent.add_subcommand(
        "install", "Install a firmware package staged on the DTC (copy it there with download)");
    app->add_option("PACKAGE", o->package,
                    "Package name, such as fw.tar.gz; only its last component is used")
        ->required();
    addConnection(*app, o->connection, true);
    out.push_back({app, [o] { return run(*o); }});
}

}  // namespace kestrel2_tool::install

namespace kestrel2_tool::update {
namespace {

const CLI::Validator& versionText() {
    static const CLI::Validator check(
        [](std::string& text) -> std::string {
            return isVersion(text) ? "" : text + " is not a version w.x.y.z such as 1.6.2.0";
        },
        "VERSION");
    return check;
}

}  // namespace

void add(CLI::App& parent, subcommands& out) {
    auto o = std::make_shared<options>();
    CLI::App* app = parent.add_subcommand(
        "update",
        "Update the DTC's firmware from a package: look, stage verified, install, restart, "
        "confirm the version");
    app->add_option("PACKAGE", o->package, "Firmware package (a gzip tar archive) on the host")
        ->required();
    app->add_option("--expect", o->expect,
                    "The version the DTC must report after the update (default: the package's "
                    "VERSION member)")
        ->check(versionText());
    app->add_flag("--if-newer", o->if_newer,
                  "Do nothing when the DTC already reports that version or a later one");
    app->add_option("--timeout", o->timeout,
                    "Seconds the DTC may take to answer again once its restart's wait (the quiet "
                    "period) is over")
        ->check(CLI::Range(1, 86400))
        ->capture_default_str();
    addConnection(*app, o->connection, true);
    out.push_back({app, [o] { return run(*o); }});
}

}  // namespace kestrel2_tool::update

namespace kestrel2_tool::fpga {

void add(CLI::App& parent, subcommands& out) {
    auto o = std::make_shared<options>();
    CLI::App* fpga =
        parent.add_subcommand("fpga", "Program the board's FPGA, read and write its registers");
    fpga->require_subcommand(1);

    CLI::App* program =
        fpga->add_subcommand("program", "Program the FPGA from an image staged on the DTC");
    program->add_option("IMAGE", o->image, "Image name; only its last component is used")
        ->required();
    program->add_flag("--force", o->force,
                      "Ask the DTC to force the load (what that changes is up to its firmware)");
    addConnection(*program, o->connection, false);

    CLI::App* read = fpga->add_subcommand("read", "Print a 16-bit FPGA register");
    read->add_option("ADDRESS", o->address, "Register address (32 bits)")
        ->required()
        ->check(number32());
    addConnection(*read, o->connection, true);

    CLI::App* write = fpga->add_subcommand("write", "Write a 16-bit FPGA register");
    write->add_option("ADDRESS", o->address, "Register address (32 bits)")
        ->required()
        ->check(number32());
    write->add_option("VALUE", o->value, "Value (16 bits)")->required()->check(number16());
    addConnection(*write, o->connection, false);

    out.push_back({program, [o] { return runProgram(*o); }});
    out.push_back({read, [o] { return runRead(*o); }});
    out.push_back({write, [o] { return runWrite(*o); }});
}

}  // namespace kestrel2_tool::fpga

namespace kestrel2_tool::coff_dump {

CLI::App* add(CLI::App& coff, options& o) {
    CLI::App* dump = coff.add_subcommand(
        "dump", "List a COFF module's headers, sections, symbols and relocation entries");
    dump->add_option("FILE", o.file, "The COFF file (firmware image or module)")->required();
    dump->add_flag("--json", o.json, "Print one JSON document instead of text");
    return dump;
}

}  // namespace kestrel2_tool::coff_dump

namespace kestrel2_tool::coff_link {

CLI::App* add(CLI::App& coff, options& o) {
    CLI::App* link = coff.add_subcommand(
        "link", "Link and load a module into an in-memory target, printing what the loader does");
    link->add_option("MODULE", o.module, "The relocatable (or absolute) module to load")
        ->required();
    link->add_option("--firmware", o.firmware,
                     "Firmware image whose symbols the module links against (read as at connect "
                     "time); without it only __DLModules is defined, at " +
                         hex(kDefaultListHead));
    link->add_option("--base", o.base, "First address the in-memory target allocates")
        ->capture_default_str()
        ->check([](const std::string& text) {
            uint32_t value;
            return parseAddress(text, value) ? std::string() : "not a 32-bit address: " + text;
        });
    link->add_option("--ihex", o.ihex, "Write every byte written to the target as Intel HEX");
    link->add_flag("--map", o.map, "Print each section's run and load address and the symbols");
    return link;
}

}  // namespace kestrel2_tool::coff_link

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
    if (e.get_exit_code() != 0 && jsonAsked(argc, argv)) printFailureDocument(e.what());
    return app.exit(e) == 0 ? 0 : kBadUsage;
}

}  // namespace
}  // namespace kestrel2_tool

namespace kestrel2_tool {

int runCommandLine(int argc, char** argv) {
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

}  // namespace kestrel2_tool
