// kestrel2 download (see download.h).
#include "download.h"

#include <filesystem>
#include <iostream>
#include <memory>

#include "conf/conf_exception.h"
#include "conf/conf_manager.h"
#include "progress_bar.h"
#include "terminal.h"

#include <CLI/CLI.hpp>

namespace kestrel2_tool::download {

using ZK_CORE::DTC::CONF::Manager;

namespace {

// The size of the host file; refuses what the client would send nothing of while looking
// successful: a folder (it opens but reads nothing) and an empty file (no chunk is sent, so the
// DTC's file of that name is left as it was).
uint64_t checkedSize(const std::string& local, const std::string& remote) {
    std::error_code error;
    if (std::filesystem::is_directory(local, error))
        CONF_THROW(ZK_CORE::DTC::CONF::kInvalidFile, local);
    const uintmax_t size = std::filesystem::file_size(local, error);
    if (error) return 0;  // the client names the file that does not open
    if (size == 0)
        throw std::runtime_error(local + " is empty: nothing was sent, and " + remote +
                                 " on the DTC is left as it was");
    return size;
}

}  // namespace

int run(const options& o) {
    return guarded([&] {
        const std::string remoteName = o.remote.empty() ? o.local : o.remote;
        const std::string remote = Manager::stagingPath(remoteName);
        const uint64_t size = checkedSize(o.local, remote);
        Manager manager(o.connection.url);
        {
            ProgressBar bar(stderr, isTerminal(stderr), "download " + remote);
            if (bar.enabled())
                manager.setProgress(
                    [&bar](uint64_t done, uint64_t total) { bar.update(done, total); });
            manager.download(o.local.c_str(), remoteName.c_str());
        }
        if (o.connection.json)
            printJson({{"local", o.local}, {"remote", remote}, {"bytes", size}});
        else
            std::cout << "downloaded " << size << " bytes to " << remote << std::endl;
        return 0;
    });
}

void add(CLI::App& parent, subcommands& out) {
    auto o = std::make_shared<options>();
    CLI::App* app =
        parent.add_subcommand("download", "Copy a host file to the DTC's staging directory /tmp/");
    app->add_option("LOCAL", o->local, "Host file to send")->required();
    app->add_option("REMOTE", o->remote,
                    "Name on the DTC; only its last component is used (default: LOCAL's)");
    addConnection(*app, o->connection, true);
    out.push_back({app, [o] { return run(*o); }});
}

}  // namespace kestrel2_tool::download
