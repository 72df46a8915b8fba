// kestrel2 fpga: the emulator board's FPGA, through the DTC.
//   fpga program IMAGE [--force]   programs it from IMAGE staged on the DTC ("/tmp/" and the
//                                  last component of IMAGE; copy it there with download)
//   fpga read ADDRESS              prints the 16-bit register as 0xXXXX
//   fpga write ADDRESS VALUE       writes it
// Numbers are decimal or 0x-prefixed hexadecimal: addresses 32 bits, values 16 bits.
#pragma once

#include <string>

#include "command.h"

namespace kestrel2_tool::fpga {

struct options {
    connection_options connection;
    std::string image;
    bool force = false;
    std::string address;
    std::string value;
};

// Adds "fpga" and its commands to `parent` and lists them in `out`.
void add(CLI::App& parent, subcommands& out);

int runProgram(const options& o);
int runRead(const options& o);
int runWrite(const options& o);

}  // namespace kestrel2_tool::fpga
