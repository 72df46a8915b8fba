// The shared options, error handling and output of the kestrel2 subcommands (see command.h).
#include "command.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <utility>

#include "conf/conf_exception.h"
#include "interruption.h"
#include "numbers.h"
#include "standard_output.h"
#include "transfer_hooks.h"

#include <nlohmann/json.hpp>

namespace kestrel2_tool {

const char* const kAddressHelp =
    "The connection text kestrel:N names emulator N; the adapter finds its DTC through\n"
    "KESTREL_DTC_ADDRESS_N, else KESTREL_DTC_ADDRESS (host:port or unix:PATH), else\n"
    "127.0.0.1:<47000 + N>. A call waits for the DTC's answer without limit unless\n"
    "KESTREL_DTC_WAIT_MS gives a bound in whole milliseconds (1 to 2147483647), e.g.\n"
    "KESTREL_DTC_WAIT_MS=5000; without it the connect, an open's answer and each firmware\n"
    "loader operation wait at most KESTREL_DTC_EXCHANGE_MS (10000 when unset).\n"
    "DTC_CONF_LOGGING=true shows the client's progress lines.";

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

namespace {

void printFailureWith(bool json, const std::string& message, nlohmann::ordered_json code) {
    // What the driver printed meanwhile gives the reason: it comes first.
    std::fflush(stdout);
    std::cerr << message << std::endl;
    if (json) printJson({{"error", {{"message", message}, {"code", std::move(code)}}}});
}

}  // namespace

void printFailureDocument(const std::string& message) {
    printJson({{"error", {{"message", message}, {"code", nullptr}}}});
}

void printFailure(bool json, const std::string& message) {
    printFailureWith(json, message, nullptr);
}

void printFailure(bool json, const std::string& message, int32_t code) {
    printFailureWith(json, message, code);
}

void printJson(const nlohmann::ordered_json& doc) { std::cout << doc.dump(2) << std::endl; }

}  // namespace kestrel2_tool
