// Reading the adapter's settings (see settings.h).
#include "settings.h"

#include <cstdlib>

namespace kestrel_io {
namespace {

// Turns environment variables into a DTC address and a wait bound. Numbers in connection texts,
// ports and waits all pass through parseNumber, whose -1 means refused; each caller decides what
// that becomes. dtcAddressFor falls back to a default and does not validate its result, while
// checkAddress and waitBoundMilliseconds report an error text.
constexpr long kHighestPort = 65535;

// Answers the decimal number in `text`, or -1 when it is empty, has other characters or is
// above `largest`.
long parseNumber(const std::string& text, long largest) {
    if (text.empty()) return -1;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        // Checked before the step: where long has 32 bits (Windows), the step past the largest
        // value itself would overflow.
        if (value > (largest - (c - '0')) / 10) return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Emulator numbers are small; anything longer than nine digits is not one.
constexpr long kLargestEmulator = 999999999;

std::string environment(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value ? value : "";
}

// The environment variable `name` as a bound into `bound`: `fallback` when unset or empty, else a
// whole number of milliseconds from 1 to kLongestWaitMs. False with the reason in `error`
// otherwise, which ends with what unsetting it does (`unset`).
bool millisecondsSetting(const char* name, int fallback, const std::string& unset, int& bound,
                         std::string& error) {
    const std::string text = environment(name);
    bound = fallback;
    if (text.empty()) return true;
    const long value = parseNumber(text, kLongestWaitMs);
    if (value < 1) {
        error = std::string(name) + " is \"" + text +
                "\", not a whole number of milliseconds from 1 to " +
                std::to_string(kLongestWaitMs) + "; unset it to " + unset;
        return false;
    }
    bound = static_cast<int>(value);
    return true;
}

}  // namespace

bool dtcAddressFor(const std::string& connection, std::string& address, std::string& error) {
    auto colon = connection.find(':');
    long number = colon == std::string::npos
                      ? 0
                      : parseNumber(connection.substr(colon + 1), kLargestEmulator);
    if (number < 0) {
        error = "connection text \"" + connection +
                "\" names no emulator: the text after its colon is not a decimal number of 1 to "
                "9 digits";
        return false;
    }
    address = environment("KESTREL_DTC_ADDRESS_" + std::to_string(number));
    if (address.empty()) address = environment("KESTREL_DTC_ADDRESS");
    if (address.empty()) address = "127.0.0.1:" + std::to_string(kDefaultPort + number);
    return true;
}

bool checkAddress(const std::string& address, std::string& error) {
    if (address.rfind("unix:", 0) == 0) return true;
    // The last colon splits off the port, so a host may contain colons itself.
    auto colon = address.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        error = "address \"" + address + "\" is not of the form host:port or unix:PATH";
        return false;
    }
    if (parseNumber(address.substr(colon + 1), kHighestPort) < 1) {
        error = "port of address \"" + address + "\" is not a number from 1 to 65535";
        return false;
    }
    return true;
}

bool waitBoundMilliseconds(int& bound, std::string& error) {
    return millisecondsSetting("KESTREL_DTC_WAIT_MS", -1, "wait without limit", bound, error);
}

bool exchangeSettingMilliseconds(int& bound, std::string& error) {
    return millisecondsSetting("KESTREL_DTC_EXCHANGE_MS", kExchangeBoundMs,
                               "wait " + std::to_string(kExchangeBoundMs) + " ms", bound, error);
}

int exchangeBoundMs(int waitBound, int exchangeSetting) {
    return waitBound > 0 ? waitBound : exchangeSetting;
}

}  // namespace kestrel_io
