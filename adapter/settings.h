// The adapter's settings, read from the environment: where the DTC simulator of an emulator
// listens, and the bound on waits without limit. Thread-safe as long as nobody changes the
// environment at the same time.
#pragma once

#include <string>

namespace kestrel_io {

// Default port of emulator 0; emulator n listens on kDefaultPort + n.
constexpr int kDefaultPort = 47000;

// The address of the DTC for a connection text such as "kestrel:1": KESTREL_DTC_ADDRESS_<n> when
// set and not empty, else KESTREL_DTC_ADDRESS, else 127.0.0.1:<kDefaultPort + n>. The number n
// is the decimal number after the first colon (0 when there is none).
std::string dtcAddressFor(const std::string& connection);

// KESTREL_DTC_WAIT_MS as milliseconds, or -1 when unset, empty or not a number (no bound).
int waitBoundMilliseconds();

}  // namespace kestrel_io
