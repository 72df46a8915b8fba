// kestrel2 fpga (see fpga.h).
#include "fpga.h"

#include <iostream>
#include <memory>

#include "conf/conf_manager.h"
#include "numbers.h"

#include <CLI/CLI.hpp>

namespace kestrel2_tool::fpga {
namespace {

using ZK_CORE::DTC::CONF::Manager;

// The option checks have let only numbers that fit through.
uint32_t number(const std::string& text) {
    uint32_t value = 0;
    parseAddress(text, value);
    return value;
}

}  // namespace

int runProgram(const options& o) {
    return guarded(o.connection.json, [&] {
        Manager manager(o.connection.url);
        manager.programFpga(o.image.c_str(), o.force);
        return 0;
    });
}

int runRead(const options& o) {
    return guarded(o.connection.json, [&] {
        Manager manager(o.connection.url);
        const uint32_t address = number(o.address);
        const uint16_t value = manager.readFpga(address);
        if (o.connection.json)
            printJson({{"address", address}, {"value", value}});
        else
            std::cout << hex(value, 4) << std::endl;
        return 0;
    });
}

int runWrite(const options& o) {
    return guarded(o.connection.json, [&] {
        Manager manager(o.connection.url);
        manager.writeFpga(number(o.address), static_cast<uint16_t>(number(o.value)));
        return 0;
    });
}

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
