// kestrel2 install (see install.h).
#include "install.h"

#include <iostream>
#include <memory>

#include "conf/conf_manager.h"

#include <CLI/CLI.hpp>

namespace kestrel2_tool::install {

using ZK_CORE::DTC::CONF::Manager;

int run(const options& o) {
    return guarded(o.connection.json, [&] {
        Manager manager(o.connection.url);
        const int32_t result = manager.install(o.package.c_str());
        if (o.connection.json)
            printJson({{"package", Manager::stagingPath(o.package)}, {"result", result}});
        else
            std::cout << result << std::endl;
        return 0;
    });
}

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
