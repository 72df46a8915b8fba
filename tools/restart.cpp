// kestrel2 restart (see restart.h).
#include "restart.h"

#include <memory>

#include "conf/conf_manager.h"
#include "restart_wait.h"
#include "standard_output.h"
#include "terminal.h"

#include <CLI/CLI.hpp>

namespace kestrel2_tool::restart {

int run(const options& o) {
    return guarded([&] {
        ZK_CORE::DTC::CONF::Manager manager(o.connection.url);
        // The driver reports every refused reconnect on standard output while the DTC is
        // away; the command itself prints nothing there, so those lines go to standard error,
        // where the phases of the restart are shown too.
        const bool terminal = isTerminal(stderr);
        StandardOutputToError reports;
        restartShowingProgress(manager, stderr, terminal);
        return 0;
    });
}

void add(CLI::App& parent, subcommands& out) {
    auto o = std::make_shared<options>();
    CLI::App* app = parent.add_subcommand(
        "restart",
        "Restart the DTC, wait until it answers again and set its clock to the host's time");
    addConnection(*app, o->connection, false);
    out.push_back({app, [o] { return run(*o); }});
}

}  // namespace kestrel2_tool::restart
