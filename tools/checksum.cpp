// kestrel2 checksum (see checksum.h).
#include "checksum.h"

#include <iostream>
#include <memory>

#include "conf/conf_manager.h"
#include "numbers.h"

#include <CLI/CLI.hpp>

namespace kestrel2_tool::checksum {

int run(const options& o) {
    return guarded(o.connection.json, [&] {
        ZK_CORE::DTC::CONF::Manager manager(o.connection.url);
        const uint32_t sum = manager.checksum(o.path.c_str());
        if (o.connection.json)
            printJson({{"path", o.path}, {"checksum", sum}});
        else
            std::cout << hex(sum) << std::endl;
        return 0;
    });
}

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
