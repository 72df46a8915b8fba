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

#include <CLI/CLI.hpp>

namespace {

void addSwitchOptions(CLI::App& app, dtcsim::Switches& switches) {
    app.add_option("--state", switches.state,
                   "Device state reported to \"dtc_io\" opens: 0 ready, 2 waiting for its "
                   "firmware, other values unusable")
        ->type_name("N")
        ->capture_default_str();
    app.add_flag("--bad-handshake", switches.badHandshake,
                 "Answer ECOM_CLIENT_CONNECT with 8 bytes instead of 4");
    app.add_flag("--refuse-open", switches.refuseOpen, "Refuse every open of a connection");
    app.add_option("--drop-after", switches.dropAfter,
                   "Close the connection on which the N-th message arrives, without answering "
                   "it (0: never; fires once)")
        ->type_name("N")
        ->capture_default_str();
    app.add_option("--reply-delay", switches.replyDelayMs,
                   "Hold every RPC reply this many milliseconds (at most 600000)")
        ->type_name("MS")
        ->capture_default_str();
}

// Refuses an unusable address while the command line is read (status 2).
const CLI::Validator kAddress([](std::string& address) { return dtcsim::addressProblem(address); },
                              "ADDRESS");

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "kestrel2-dtcsim: plays the KESTREL2 emulator's controller (the DTC) for the "
        "kestrel_io adapter. Prints the ECOM address on the first line of standard "
        "output and the control address on the second, then serves until SIGTERM or "
        "SIGINT or the control command quit."};
    std::string listen = "127.0.0.1:47000";
    std::string control = "127.0.0.1:0";
    std::string journalPath;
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
    app.add_option("--journal", journalPath, "Write one JSON line per event to FILE")
        ->type_name("FILE");
    addSwitchOptions(app, dtc.switches());
    dtcsim::ConfOptions confOptions;
    confOptions.add(app, dtc.switches());
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : 2;  // help answers 0; every bad command line 2
    }
    if (dtc.switches().replyDelayMs > 600000) {
        std::cerr << "kestrel2-dtcsim: --reply-delay is at most 600000\n";
        return 2;
    }

    std::string error;
    if (!confOptions.apply(dtc, error)) {
        std::cerr << "kestrel2-dtcsim: " << error << "\n";
        return 2;
    }
    if (!journalPath.empty() && !dtc.journal().open(journalPath, error)) {
        std::cerr << "kestrel2-dtcsim: " << error << "\n";
        return 1;
    }
    ZK_CORE::platform::installStopHandlers();
    dtcsim::Server server(dtc);
    if (!server.start(listen, control, error)) {
        std::cerr << "kestrel2-dtcsim: " << error << "\n";
        return 1;
    }
    dtc.journal().record("start", {{"address", server.address()},
                                   {"control", server.controlAddress()},
                                   {"state", dtc.switches().state}});
    std::printf("%s\n%s\n", server.address().c_str(), server.controlAddress().c_str());
    std::fflush(stdout);
    server.run();
    return 0;
}
