// kestrel2 rm (see rm.h).
#include "rm.h"

#include <memory>

#include "conf/conf_manager.h"

#include <CLI/CLI.hpp>

namespace kestrel2_tool::rm {

int run(const options& o) {
    return guarded(o.connection.json, [&] {
        ZK_CORE::DTC::CONF::Manager manager(o.connection.url);
        manager.removeFile(o.name.c_str());
        return 0;
    });
}

void add(CLI::App& parent, subcommands& out) {
    auto o = std::make_shared<options>();
    CLI::App* app =
        parent.add_subcommand("rm", "Remove a file from the DTC's staging directory /tmp/");
    app->add_option("NAME", o->name, "File name; only its last component is used")->required();
    addConnection(*app, o->connection, false);
    out.push_back({app, [o] { return run(*o); }});
}

}  // namespace kestrel2_tool::rm
