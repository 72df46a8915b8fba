// kestrel2 list (see list.h).
#include "list.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <thread>

#include <kestrel2/dtc_io.h>

#include "conf/conf_vars.h"
#include "environment.h"
#include "platform/environment.h"
#include "platform/platform.h"

#include <nlohmann/json.hpp>

namespace kestrel2_tool::list {
namespace {

using nlohmann::ordered_json;

constexpr int kDefaultPort = 47000;
// The bound of each variable read when KESTREL_DTC_WAIT_MS does not give one.
const char* const kReadBoundMs = "5000";

// What one emulator answered.
struct answer {
    configured emulator;
    bool reachable = false;
    std::string reason;  // why not
    int32_t state = -1;
    std::vector<std::pair<std::string, std::string>> variables;
    const std::string* productClass = nullptr;
    const std::string* boardRevision = nullptr;
    const std::string* firmwareVersion = nullptr;
};

std::string urlOf(int number) { return "kestrel:" + std::to_string(number); }

// The adapter's own open functions, loaded once for every thread.
struct adapter {
    DTC_IO_Open_fn open = nullptr;
    DTC_IO_Close_fn close = nullptr;
    DTC_IO_Get_State_fn state = nullptr;
    DTC_Get_Error_fn error = nullptr;
};

bool loadAdapter(adapter& a, std::string& error) {
    int number = 0;
    const std::string name = std::string("kestrel_io") + ZK_CORE::platform::kLibrarySuffix;
    void* library = ZK_CORE::platform::loadLibrary(name.c_str(), error, number);
    if (!library) return false;
    a.open = reinterpret_cast<DTC_IO_Open_fn>(
        ZK_CORE::platform::findSymbol(library, "DTC_IO_Open", error));
    a.close = reinterpret_cast<DTC_IO_Close_fn>(
        ZK_CORE::platform::findSymbol(library, "DTC_IO_Close", error));
    a.state = reinterpret_cast<DTC_IO_Get_State_fn>(
        ZK_CORE::platform::findSymbol(library, "DTC_IO_Get_State", error));
    a.error = reinterpret_cast<DTC_Get_Error_fn>(
        ZK_CORE::platform::findSymbol(library, "DTC_Get_Error", error));
    return a.open && a.close && a.state && a.error;
}

// Opens the DTC's "dtc_io" service (the adapter bounds the open) and asks its state.
void probe(const adapter& a, answer& r) {
    DTC_IO_Handle handle = 0;
    if (a.open(urlOf(r.emulator.number).c_str(), "dtc_io", &handle) != DTC_IO_OK) {
        const char* why = a.error();
        r.reason = why && *why ? why : "the DTC does not answer";
        return;
    }
    r.reachable = true;
    r.state = a.state(handle, nullptr);
    a.close(handle);
}

// The variables of a DTC whose state lets its configuration be read.
void readVariables(answer& r) {
    try {
        ZK_CORE::DTC::CONF::Vars vars(urlOf(r.emulator.number));
        vars.read();
        r.variables.assign(vars.begin(), vars.end());
    } catch (const std::exception& e) {
        r.reason = e.what();
        return;
    }
    const auto valueOf = [&r](const char* name) -> const std::string* {
        for (const auto& [key, value] : r.variables)
            if (key == name) return &value;
        return nullptr;
    };
    r.productClass = valueOf("productClass");
    r.boardRevision = valueOf("boardRev");
    r.firmwareVersion = valueOf("epkRev");
}

std::string stateText(int32_t state) {
    if (state == DTC_IO_STATE_READY) return "firmware running";
    if (state == DTC_IO_STATE_WAIT_FIRMWARE) return "waiting for its firmware";
    return "state " + std::to_string(state);
}

std::string stateKey(int32_t state) {
    if (state == DTC_IO_STATE_READY) return "firmware_running";
    if (state == DTC_IO_STATE_WAIT_FIRMWARE) return "waiting_for_firmware";
    return "state_" + std::to_string(state);
}

ordered_json textOrNull(const std::string* text) { return text ? ordered_json(*text) : nullptr; }

// One line per emulator: number, address, then the DTC's state and what it reported.
void printText(const std::vector<answer>& answers) {
    size_t width = std::string("Address").size();
    for (const answer& r : answers) width = std::max(width, r.emulator.address.size());
    const auto column = [](const std::string& text, size_t w) {
        return text + std::string(w > text.size() ? w - text.size() : 0, ' ');
    };
    std::cout << column("#", 4) << column("Address", width + 2) << "DTC\n";
    for (const answer& r : answers) {
        std::string what = r.reachable ? stateText(r.state) : "unreachable: " + r.reason;
        if (r.reachable && r.reason.empty())
            what += ", " + (r.productClass ? *r.productClass : "-") + " board rev " +
                    (r.boardRevision ? *r.boardRevision : "-") + ", firmware " +
                    (r.firmwareVersion ? *r.firmwareVersion : "-");
        else if (r.reachable)
            what += ", variables not read: " + r.reason;
        std::cout << column(std::to_string(r.emulator.number), 4)
                  << column(r.emulator.address, width + 2) << what << '\n';
    }
    std::cout.flush();
}

ordered_json document(const std::vector<answer>& answers) {
    ordered_json list = ordered_json::array();
    for (const answer& r : answers)
        list.push_back(
            {{"number", r.emulator.number},
             {"url", urlOf(r.emulator.number)},
             {"address", r.emulator.address},
             {"reachable", r.reachable},
             {"reason", r.reason.empty() ? ordered_json(nullptr) : ordered_json(r.reason)},
             {"state", r.reachable ? ordered_json(stateKey(r.state)) : ordered_json(nullptr)},
             {"product_class", textOrNull(r.productClass)},
             {"board_revision", textOrNull(r.boardRevision)},
             {"firmware_version", textOrNull(r.firmwareVersion)}});
    return {{"emulators", list}};
}

}  // namespace

std::vector<configured> configuredEmulators() {
    std::vector<configured> found;
    const char* shared = std::getenv("KESTREL_DTC_ADDRESS");
    for (const auto& [name, value] :
         ZK_CORE::platform::environmentStartingWith("KESTREL_DTC_ADDRESS_")) {
        const std::string digits = name.substr(std::string("KESTREL_DTC_ADDRESS_").size());
        if (digits.empty() || digits.size() > 9 || value.empty() ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        found.push_back({std::stoi(digits), value});
    }
    const bool hasZero =
        std::any_of(found.begin(), found.end(), [](const configured& c) { return c.number == 0; });
    if (!hasZero)
        found.push_back(
            {0, shared && *shared ? shared : "127.0.0.1:" + std::to_string(kDefaultPort)});
    std::sort(found.begin(), found.end(),
              [](const configured& a, const configured& b) { return a.number < b.number; });
    return found;
}

int run(const options& o) {
    return guarded(o.json, [&] {
        // Each variable read waits for its answer within a bound, the user's or ours.
        const char* bound = std::getenv("KESTREL_DTC_WAIT_MS");
        if ((!bound || !*bound) &&
            !ZK_CORE::platform::setEnvironment("KESTREL_DTC_WAIT_MS", kReadBoundMs))
            throw std::runtime_error("cannot set KESTREL_DTC_WAIT_MS");
        adapter a;
        std::string error;
        if (!loadAdapter(a, error)) throw std::runtime_error("cannot load the adapter: " + error);
        std::vector<answer> answers;
        for (const configured& c : configuredEmulators()) {
            answers.emplace_back();
            answers.back().emulator = c;
        }
        // Every DTC at once: the adapter bounds each open, and its opens may run in parallel.
        std::vector<std::thread> asking;
        for (answer& r : answers) asking.emplace_back([&a, &r] { probe(a, r); });
        for (std::thread& t : asking) t.join();
        for (answer& r : answers)
            if (r.reachable) readVariables(r);
        if (o.json)
            printJson(document(answers));
        else
            printText(answers);
        return 0;
    });
}

}  // namespace kestrel2_tool::list
