// The kestrel2 command-line tool: what a person uses to look at and try out what the driver does.
// Each subcommand lives in its own file with a run() that does the work and answers the exit
// status; command_line.cpp declares their options and parses the command line.
#include <iostream>
#include <string>

#include "command_line.h"
#include "driver/install_driver_layers.h"
#include "module_folder.h"
#include "platform/program_folder.h"

int main(int argc, char** argv) {
    using namespace kestrel2_tool;
    // The tool links the driver's layers statically: it wires them itself.
    ZK_CORE::DTC::installDriverLayers();
    // An installed tool finds the adapter in the module directory.
    const std::string modules = installedModuleFolder();
    if (!modules.empty() && !ZK_CORE::platform::searchLibrariesIn(modules))
        std::cerr << "kestrel2: " << modules << " could not be added to the library search\n";
    return runCommandLine(argc, argv);
}
