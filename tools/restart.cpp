// kestrel2 restart (see restart.h).
#include "restart.h"

#include <memory>

#include "conf/conf_manager.h"
#include "platform/terminal.h"
#include "restart_wait.h"

namespace kestrel2_tool::restart {

int run(const options& o) {
    return guarded(o.connection.json, [&] {
        ZK_CORE::DTC::CONF::Manager manager(o.connection.url);
        // The driver reports every refused reconnect while the DTC is away; like everything it
        // prints, those go to standard error, where the phases of the restart are shown too.
        restartShowingProgress(manager, stderr, ZK_CORE::platform::isTerminal(stderr));
        return 0;
    });
}

}  // namespace kestrel2_tool::restart
