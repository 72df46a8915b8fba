// kestrel2 download (see download.h).
#include "download.h"

#include <filesystem>
#include <iostream>
#include <memory>

#include "conf/conf_exception.h"
#include "conf/conf_manager.h"
#include "interruption.h"
#include "platform/terminal.h"
#include "progress_bar.h"
#include "verified_download.h"

#include <nlohmann/json.hpp>

namespace kestrel2_tool::download {

using ZK_CORE::DTC::CONF::Manager;

namespace {

// A folder opens but reads nothing: refused before the DTC is asked anything.
void refuseFolder(const std::string& local) {
    std::error_code error;
    if (std::filesystem::is_directory(local, error))
        throw std::runtime_error("cannot read " + local + ": it is a folder");
}

std::string verification(const download_result& r) {
    if (r.by == verified_by::size) return "checked by size only: the DTC offers no checksum";
    char text[48];
    std::snprintf(text, sizeof text, "verified by checksum 0x%08X", unsigned(r.checksum));
    return text;
}

}  // namespace

int run(const options& o) {
    return guarded(o.connection.json, [&] {
        refuseFolder(o.local);
        const std::string remoteName = o.remote.empty() ? o.local : o.remote;
        interruption_scope signals;
        Manager manager(o.connection.url);
        download_result result;
        {
            ProgressBar bar(stderr, ZK_CORE::platform::isTerminal(stderr),
                            "download " + Manager::stagingPath(remoteName));
            transfer_hooks hooks;
            hooks.progress = [&bar](uint64_t done, uint64_t total) { bar.update(done, total); };
            hooks.interrupted = interruptionRequested;
            result = verifiedDownload(manager, o.local, remoteName, hooks);
        }
        if (o.connection.json)
            printJson({{"local", o.local},
                       {"remote", result.remote},
                       {"bytes", result.bytes},
                       {"verified_by", result.by == verified_by::checksum ? "checksum" : "size"}});
        else
            std::cout << "downloaded " << result.bytes << " bytes to " << result.remote << " ("
                      << verification(result) << ")" << std::endl;
        return 0;
    });
}

}  // namespace kestrel2_tool::download
