// kestrel2 install (see install.h).
#include "install.h"

#include <iostream>
#include <memory>

#include "conf/conf_manager.h"

#include <nlohmann/json.hpp>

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

}  // namespace kestrel2_tool::install
