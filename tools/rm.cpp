// kestrel2 rm (see rm.h).
#include "rm.h"

#include <memory>

#include "conf/conf_manager.h"

namespace kestrel2_tool::rm {

int run(const options& o) {
    return guarded(o.connection.json, [&] {
        ZK_CORE::DTC::CONF::Manager manager(o.connection.url);
        manager.removeFile(o.name.c_str());
        return 0;
    });
}

}  // namespace kestrel2_tool::rm
