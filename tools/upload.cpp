// kestrel2 upload (see upload.h).
#include "upload.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>

#include "conf/conf_exception.h"
#include "conf/conf_manager.h"
#include "interruption.h"
#include "platform/terminal.h"
#include "progress_bar.h"
#include "replacement_file.h"
#include "transfer_hooks.h"

#include <nlohmann/json.hpp>

namespace kestrel2_tool::upload {

using ZK_CORE::DTC::CONF::Manager;

namespace {

// Receives the DTC's file into `file`; answers the bytes received and written. A write that
// fails becomes the local path with the system's reason (the client names only the file).
uint64_t receive(Manager& manager, const options& o, const std::string& into) {
    uint64_t bytes = 0;
    // The DTC does not say how long the file is: the line shows the bytes so far.
    ProgressBar bar(stderr, ZK_CORE::platform::isTerminal(stderr),
                    "upload " + Manager::stagingPath(o.remote));
    manager.setProgress([&bar, &bytes, &o](uint64_t done, uint64_t total) {
        bytes = done;
        bar.update(done, total);
        if (interruptionRequested()) throw transfer_interrupted(o.local);
    });
    errno = 0;
    try {
        manager.upload(into.c_str(), o.remote.c_str());
    } catch (const ZK_CORE::DTC::CONF::Exception& e) {
        // A failure while a stop was asked for (a wait the signal cut short) is the stop.
        if (interruptionRequested()) throw transfer_interrupted(o.local);
        if (e.code() != ZK_CORE::DTC::CONF::kInvalidFile) throw;
        const int reason = errno;
        throw std::runtime_error("cannot write " + o.local +
                                 (reason ? std::string(": ") + std::strerror(reason) : ""));
    }
    return bytes;
}

}  // namespace

int run(const options& o) {
    return guarded(o.connection.json, [&] {
        const std::string remote = Manager::stagingPath(o.remote);
        interruption_scope signals;
        Manager manager(o.connection.url);
        // The local file is replaced only once every byte was received and written.
        replacement_file local(o.local);
        std::string error;
        if (!local.create(error)) throw std::runtime_error(error);
        // The bytes received and written, as the client reports them after every chunk: the
        // local file's size would also count what was there before or came from elsewhere.
        const uint64_t bytes = receive(manager, o, local.path());
        if (interruptionRequested()) throw transfer_interrupted(o.local);
        if (!local.commit(error)) throw std::runtime_error(error);
        if (o.connection.json)
            printJson({{"local", o.local}, {"remote", remote}, {"bytes", bytes}});
        else
            std::cout << "uploaded " << bytes << " bytes to " << o.local << std::endl;
        return 0;
    });
}

}  // namespace kestrel2_tool::upload
