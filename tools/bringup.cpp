// kestrel2 bringup (see bringup.h).
#include "bringup.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>

#include <kestrel2/emu.h>

#include "bringup_progress.h"
#include "bringup_summary.h"
#include "frontend/bringup_observer.h"
#include "frontend/connection_info.h"
#include "frontend/library_lifecycle.h"
#include "frontend/module_directory.h"
#include "module_folder.h"
#include "output_capture.h"
#include "own_simulator.h"
#include "platform/terminal.h"
#include "scan_chain.h"

#include <nlohmann/json.hpp>

namespace kestrel2_tool::bringup {
namespace {

using ZK_CORE::DTC::setBringupObserver;

const char* const kInterface = "probesvc";

// Lets the driver report to `progress` while it lives.
class observer_scope {
  public:
    explicit observer_scope(bringup_progress& progress) { setBringupObserver(&progress); }
    ~observer_scope() { setBringupObserver(nullptr); }
    observer_scope(const observer_scope&) = delete;
    observer_scope& operator=(const observer_scope&) = delete;
};

// The device name that EMU_connect makes of a number.
std::string deviceName(int number) { return "\\\\.\\KESTREL" + std::to_string(number); }

std::string emulatorOf(const options& o) { return o.name.empty() ? deviceName(o.number) : o.name; }

HandleECom connect(const options& o, const std::string& emulator) {
    if (o.name.empty() && o.main.empty()) return EMU_connect(o.number);
    const std::string main = o.main.empty() ? ZK_CORE::DTC::defaultMainFileName() : o.main;
    return EMU_connect_named(emulator.c_str(), main.c_str());
}

// A client of probesvc on the open connection: the bring-up bound it on a standard board, so
// clnt_create finds it; otherwise (the professional board binds none) it is loaded now.
HandleECom bindInterface(HandleECom& record, bringup_progress& progress) {
    progress.started("bind interface", kInterface);
    HandleECom client = record;
    client.service_id = HANDLE_ECOM_NO_SERVICE;
    if (HandleECom* created = clnt_create(kInterface, "ecom")) {
        client = *created;
        clnt_destroy(created);
    } else {
        client = EMU_load_interface(kInterface, &record, nullptr);
    }
    const bool ok = client.service_id != HANDLE_ECOM_NO_SERVICE;
    progress.ended("bind interface", ok,
                   ok ? "service id " + std::to_string(client.service_id) : "");
    return client;
}

// Everything between the open and the disconnect; answers the failure text, empty when done.
std::string useEmulator(HandleECom& record, bringup_progress& progress, bringup_summary& s) {
    ZK_CORE::DTC::connectionInfo(&record, s.facts);
    HandleECom client = bindInterface(record, progress);
    if (client.service_id == HANDLE_ECOM_NO_SERVICE)
        return std::string("the interface ") + kInterface + " could not be bound";
    s.serviceId = client.service_id;
    s.interfaceDownloaded = progress.succeeded("interface download") != nullptr;
    progress.started("scan chain", kInterface);
    const scan_chain chain = readScanChain(client);
    progress.ended("scan chain", chain.ok(),
                   chain.ok() ? std::to_string(chain.idcodes.size()) +
                                    (chain.idcodes.size() == 1 ? " device" : " devices")
                              : chain.failure());
    if (!chain.ok()) return "the scan chain could not be read: " + chain.failure();
    s.scanChain = chain.idcodes;
    return {};
}

// Opens, uses and closes the emulator; answers the failure text, empty when all went well.
std::string bringUp(const options& o, bringup_progress& progress, bringup_summary& s) {
    const auto begin = std::chrono::steady_clock::now();
    HandleECom record = connect(o, s.emulator);
    if (record.service_id == HANDLE_ECOM_NO_SERVICE) {
        const bringup_progress::step* failed = progress.firstFailure();
        return s.emulator + " was not brought up" +
               (failed ? " (" + failed->name + " failed)" : "");
    }
    const std::string failure = useEmulator(record, progress, s);
    s.totalMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    EMU_disconnect(&record);
    return failure;
}

// The failure and the driver's lines that give its reason, as one message.
std::string withReason(const std::string& failure, const std::string& driverSaid) {
    std::string message = failure;
    size_t at = 0;
    while (at < driverSaid.size()) {
        size_t end = driverSaid.find('\n', at);
        if (end == std::string::npos) end = driverSaid.size();
        if (end > at)
            message += (message == failure ? ": " : "; ") + driverSaid.substr(at, end - at);
        at = end + 1;
    }
    return message;
}

int runChecked(const options& o) {
    own_simulator simulator;
    std::string error;
    if (o.sim && !simulator.start(error)) {
        printFailure(o.json, "kestrel2 bringup: " + error);
        return kFailed;
    }
    bringup_summary summary;
    summary.emulator = emulatorOf(o);
    if (!o.json) {
        std::cout << "Bringing up " << summary.emulator;
        if (o.sim) std::cout << " on its own simulator at " << simulator.address();
        std::cout << std::endl;
    }
    bringup_progress progress(nullptr);
    std::string failure, driverSaid;
    {
        observer_scope watching(progress);
        output_capture capture;
        if (!o.json)
            progress.showOn(capture.screen(), ZK_CORE::platform::isTerminal(capture.screen()));
        failure = bringUp(o, progress, summary);
        progress.showOn(nullptr);
        driverSaid = capture.finish();
    }
    ZK_CORE::DTC::libraryUnloading();
    summary.steps = progress.steps();
    // What the driver printed: the reason of a failure, or a warning such as a failed FPGA step.
    if (!failure.empty()) std::cerr << "kestrel2 bringup: " << failure << '\n';
    std::cerr << driverSaid << std::flush;
    if (!failure.empty()) {
        if (o.json)
            printJson(
                {{"error", {{"message", withReason(failure, driverSaid)}, {"code", nullptr}}}});
        return kFailed;
    }
    if (o.json) {
        printJson(summaryDocument(summary));
    } else {
        std::cout << '\n' << std::flush;
        printSummary(summary, stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : kFailed;
}

}  // namespace

int run(const options& o) {
    ZK_CORE::DTC::libraryLoaded();
    // The driver looks for firmware images and interface modules in its module directory, which
    // for the statically linked tool is the tool's own folder, unless the tool is installed.
    useInstalledModuleFolder();
    return reportFailures(o.json, [&] { return runChecked(o); });
}

}  // namespace kestrel2_tool::bringup
