// kestrel2 checksum (see checksum.h).
#include "checksum.h"

#include <iostream>
#include <memory>

#include "conf/conf_manager.h"
#include "numbers.h"

#include <nlohmann/json.hpp>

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

}  // namespace kestrel2_tool::checksum
