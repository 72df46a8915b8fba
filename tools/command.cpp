// The shared options, error handling and output of the kestrel2 subcommands (see command.h).
#include "command.h"

#include <cstdio>
#include <exception>
#include <iostream>

#include "conf/conf_exception.h"
#include "interruption.h"
#include "numbers.h"
#include "standard_output.h"
#include "transfer_hooks.h"

#include <CLI/CLI.hpp>

namespace kestrel2_tool {

const char* const kAddressHelp =
    "The connection text kestrel:N names emulator N; the adapter finds its DTC through\n"
    "KESTREL_DTC_ADDRESS_N, else KESTREL_DTC_ADDRESS (host:port or unix:PATH), else\n"
    "127.0.0.1:<47000 + N>. A call waits for the DTC's answer without limit unless\n"
    "KESTREL_DTC_WAIT_MS gives a bound in whole milliseconds (1 to 2147483647), e.g.\n"
    "KESTREL_DTC_WAIT_MS=5000. DTC_CONF_LOGGING=true shows the client's progress lines.";

void addConnection(CLI::App& app, connection_options& o, bool json) {
    app.add_option("--url", o.url,
                   "Connection text of the emulator (kestrel:N; the DTC's address comes from "
                   "KESTREL_DTC_ADDRESS)")
        ->type_name("TEXT")
        ->capture_default_str();
    if (json) app.add_flag("--json", o.json, "Print the result as JSON");
    app.footer(kAddressHelp);
}

namespace {

CLI::Validator numberUpTo(uint32_t largest, const char* what) {
    return CLI::Validator(
        [largest, what](std::string& text) -> std::string {
            uint32_t value = 0;
            if (parseAddress(text, value) && value <= largest) return {};
            return text + " is not " + what + " (decimal or 0x-prefixed hexadecimal)";
        },
        "NUMBER");
}

}  // namespace

const CLI::Validator& number32() {
    static const CLI::Validator check = numberUpTo(0xFFFFFFFFu, "a 32-bit number");
    return check;
}

const CLI::Validator& number16() {
    static const CLI::Validator check = numberUpTo(0xFFFFu, "a 16-bit number");
    return check;
}

int reportFailures(bool json, const std::function<int()>& body) {
    try {
        return body();
    } catch (const transfer_interrupted& e) {
        printFailure(json, std::string("interrupted: ") + e.what());
        return kInterrupted;
    } catch (const ZK_CORE::DTC::CONF::Exception& e) {
        printFailure(json, e.what(), e.code());
    } catch (const std::exception& e) {
        printFailure(json, e.what());
    }
    return kFailed;
}

int guarded(bool json, const std::function<int()>& body) {
    driver_output_to_error driver;
    const int status = reportFailures(json, body);
    if (driver.finish()) return status;
    std::cerr << "kestrel2: the results could not all be written to standard output" << std::endl;
    return kFailed;
}

void printFailure(bool json, const std::string& message, const nlohmann::ordered_json& code) {
    // What the driver printed meanwhile gives the reason: it comes first.
    std::fflush(stdout);
    std::cerr << message << std::endl;
    if (json) printJson({{"error", {{"message", message}, {"code", code}}}});
}

void printJson(const nlohmann::ordered_json& doc) { std::cout << doc.dump(2) << std::endl; }

}  // namespace kestrel2_tool
