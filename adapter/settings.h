// The adapter's settings, read from the environment: where the DTC simulator of an emulator
// listens, the bound on waits without limit and the bound on the adapter's own exchanges.
// Thread-safe as long as nobody changes the environment at the same time.
#pragma once

#include <string>

namespace kestrel_io {

// Default port of emulator 0; emulator n listens on kDefaultPort + n.
constexpr int kDefaultPort = 47000;

// The address of the DTC for a connection text such as "kestrel:1" into `address`:
// KESTREL_DTC_ADDRESS_<n> when set and not empty, else KESTREL_DTC_ADDRESS, else
// 127.0.0.1:<kDefaultPort + n>. The number n is what follows the first colon, which must be a
// decimal number of 1 to 9 digits (0 when there is no colon). False with the reason in `error`
// for any other text after the colon ("-1", "1000000000", "%s", nothing): taken as emulator 0,
// it would reach another emulator's DTC.
bool dtcAddressFor(const std::string& connection, std::string& address, std::string& error);

// True when `address` is "unix:PATH" or "host:port" with a decimal port from 1 to 65535; false
// with the reason in `error` otherwise (a larger port would wrap to another one).
bool checkAddress(const std::string& address, std::string& error);

// The largest KESTREL_DTC_WAIT_MS: the longest wait the system's poll takes in one piece.
constexpr long kLongestWaitMs = 2147483647;

// KESTREL_DTC_WAIT_MS into `bound`: -1 when unset or empty (no bound), else its value, which must
// be a whole number of milliseconds from 1 to kLongestWaitMs written with decimal digits alone.
// False with the reason in `error` for any other text: a mistyped bound is refused rather than
// taken as no bound.
bool waitBoundMilliseconds(int& bound, std::string& error);

// How long the adapter waits for the DTC in an exchange of its own (the connect and the answer of
// an open, and each firmware loader operation) when KESTREL_DTC_EXCHANGE_MS is unset.
constexpr int kExchangeBoundMs = 10000;

// KESTREL_DTC_EXCHANGE_MS into `bound`: kExchangeBoundMs when unset or empty, else its value, which
// must be a whole number of milliseconds from 1 to kLongestWaitMs written with decimal digits
// alone. False with the reason in `error` for any other text, as for KESTREL_DTC_WAIT_MS.
bool exchangeSettingMilliseconds(int& bound, std::string& error);

// The bound of the adapter's own exchanges: with a wait bound (`waitBound` from
// waitBoundMilliseconds, -1 for none) that bound, so that it holds for every wait; else
// `exchangeSetting` (from exchangeSettingMilliseconds).
int exchangeBoundMs(int waitBound, int exchangeSetting);

}  // namespace kestrel_io
