// kestrel2 upload (see upload.h).
#include "upload.h"

#include <iostream>
#include <memory>

#include "conf/conf_manager.h"
#include "progress_bar.h"
#include "terminal.h"

#include <CLI/CLI.hpp>

namespace kestrel2_tool::upload {

using ZK_CORE::DTC::CONF::Manager;

int run(const options& o) {
    return guarded([&] {
        const std::string remote = Manager::stagingPath(o.remote);
        Manager manager(o.connection.url);
        // The bytes received and written, as the client reports them after every chunk: the
        // local file's size would also count what was there before or came from elsewhere.
        uint64_t bytes = 0;
        {
            // The DTC does not say how long the file is: the line shows the bytes so far.
            ProgressBar bar(stderr, isTerminal(stderr), "upload " + remote);
            manager.setProgress([&bar, &bytes](uint64_t done, uint64_t total) {
                bytes = done;
                if (bar.enabled()) bar.update(done, total);
            });
            manager.upload(o.local.c_str(), o.remote.c_str());
        }
        if (o.connection.json)
            printJson({{"local", o.local}, {"remote", remote}, {"bytes", bytes}});
        else
            std::cout << "uploaded " << bytes << " bytes to " << o.local << std::endl;
        return 0;
    });
}

void add(CLI::App& parent, subcommands& out) {
    auto o = std::make_shared<options>();
    CLI::App* app = parent.add_subcommand(
        "upload", "Copy a file from the DTC's staging directory /tmp/ to the host");
    app->add_option("REMOTE", o->remote, "Name on the DTC; only its last component is used")
        ->required();
    app->add_option("LOCAL", o->local, "Host file to write (created or replaced)")->required();
    addConnection(*app, o->connection, true);
    out.push_back({app, [o] { return run(*o); }});
}

}  // namespace kestrel2_tool::upload
