// Reading the adapter's settings (see settings.h).
#include "settings.h"

#include <cstdlib>

namespace kestrel_io {
namespace {

// Answers the decimal number in `text`, or -1 when it is empty, has other characters or is
// too large to be an emulator number.
long parseNumber(const std::string& text) {
    if (text.empty() || text.size() > 9) return -1;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::string environment(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value ? value : "";
}

}  // namespace

std::string dtcAddressFor(const std::string& connection) {
    auto colon = connection.find(':');
    long number = colon == std::string::npos ? 0 : parseNumber(connection.substr(colon + 1));
    if (number < 0) number = 0;
    std::string address = environment("KESTREL_DTC_ADDRESS_" + std::to_string(number));
    if (address.empty()) address = environment("KESTREL_DTC_ADDRESS");
    if (address.empty()) address = "127.0.0.1:" + std::to_string(kDefaultPort + number);
    return address;
}

int waitBoundMilliseconds() {
    long value = parseNumber(environment("KESTREL_DTC_WAIT_MS"));
    return value < 0 ? -1 : static_cast<int>(value);
}

}  // namespace kestrel_io
