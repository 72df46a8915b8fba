// kestrel2-dtcsim: the DTC simulator. Parses the options, prints the ECOM address and the
// control address as its first two lines of standard output, and serves until SIGTERM, SIGINT
// or the control command "quit".
#include <cstdio>
#include <iostream>

#include "address.h"
#include "conf_options.h"
#include "dtc.h"
#include "platform/signals.h"
#include "server.h"
#include "switch_options.h"

#include <CLI/CLI.hpp>

namespace {

// Refuses an unusable address while the command line is read (status 2).
const CLI::Validator kAddress([](std::string& address) { return dtcsim::addressProblem(address); },
                              "");

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "kestrel2-dtcsim: plays the KESTREL2 emulator's controller (the DTC) for the "
        "kestrel_io adapter. Prints the ECOM address on the first line of standard "
        "output and the control address on the second, then serves until SIGTERM or "
        "SIGINT or the control command quit."};
    std::string listen = "127.0.0.1:47000";
    // Port 0 lets the system pick, which is why the address actually in use is printed below.
    std::string control = "127.0.0.1:0";
    std::string journalPath;
    // Declared before the server that works on it, so it is destroyed after the server.
    dtcsim::Dtc dtc;
    app.add_option("--listen", listen,
                   "ECOM address: host:port (port 0 picks a free port) or unix:PATH")
        ->check(kAddress)
        ->type_name("ADDRESS")
        ->capture_default_str();
    app.add_option("--control", control,
                   "Control address for text commands: host:port or unix:PATH")
        ->check(kAddress)
        ->type_name("ADDRESS")
        ->capture_default_str();
    unsigned long parent = 0;
    app.add_option("--parent", parent,
                   "Process id of the program that started the simulator: end (as on SIGTERM) "
                   "when it ends, however it ends (Linux)")
        ->type_name("PID");
    app.add_option("--journal", journalPath, "Write one JSON line per event to FILE")
        ->type_name("FILE");
    // The options work on the live switches, so the DTC has its starting state once parsing is
    // done.
    dtcsim::addSwitchOptions(app, dtc.switches());
    dtcsim::ConfOptions confOptions;
    confOptions.add(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : 2;  // help answers 0; every bad command line 2
    }
    // Has to follow the parse and precede serving: powerCycle() returns to state 2 only if 2 was
    // remembered here, even after a firmware start has set the state to 0.
    dtc.rememberStartState();
    std::string error;
    // Runs before the journal is opened, so a bad option value does not truncate an existing
    // journal.
    if (!confOptions.apply(dtc, error)) {
        std::cerr << "kestrel2-dtcsim: " << error << "\n";
        return 2;
    }
    if (!journalPath.empty() && !dtc.journal().open(journalPath, error)) {
        std::cerr << "kestrel2-dtcsim: " << error << "\n";
        // Status 1 means the journal or an address could not be opened; status 2 is kept for bad
        // options.
        return 1;
    }
    // Installed before the addresses are printed, so a program that reads them can send SIGTERM
    // straight away.
    ZK_CORE::platform::installStopHandlers();
    // Zero means the option was not given. A failure here is just a warning, and the simulator
    // serves without watching the parent.
    if (parent != 0 && !ZK_CORE::platform::stopWithParent(parent))
        std::cerr << "kestrel2-dtcsim: --parent: this system cannot watch the parent\n";
    dtcsim::Server server(dtc);
    if (!server.start(listen, control, error)) {
        std::cerr << "kestrel2-dtcsim: " << error << "\n";
        return 1;
    }
    // Recorded after the server has started, because a port chosen by the system is not known
    // earlier.
    dtc.journal().record("start", {{"address", server.address()},
                                   {"control", server.controlAddress()},
                                   {"state", dtc.switches().state}});
    std::printf("%s\n%s\n", server.address().c_str(), server.controlAddress().c_str());
    // Output to a pipe is buffered, and run() does not return until the end, so without the flush
    // a waiting reader would not get the addresses.
    std::fflush(stdout);
    server.run();
    return 0;
}
