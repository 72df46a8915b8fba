// The check of listening addresses (see address.h).
#include "address.h"

#include <charconv>
#include <cstdint>

namespace dtcsim {

// Returns the first problem found, or an empty string when the address can be used.
std::string addressProblem(const std::string& address) {
    if (address.rfind("unix:", 0) == 0) return {};
    // The last colon is the one that counts, so "[::1]:80" still gives port 80.
    const std::size_t colon = address.rfind(':');
    if (colon == std::string::npos) return "address \"" + address + "\" is not host:port";
    const char* first = address.data() + colon + 1;
    const char* last = address.data() + address.size();
    std::uint64_t port = 0;
    const auto [end, code] = std::from_chars(first, last, port);
    // from_chars stops at the first non-digit without an error, so "80x" is caught only by end !=
    // last.
    if (first == last || code == std::errc::invalid_argument ||
        (code == std::errc{} && end != last))
        return "the port of \"" + address + "\" is not a number";
    // 70000 parses and fails the comparison; a number too big for 64 bits arrives as
    // result_out_of_range.
    if (code == std::errc::result_out_of_range || port > 65535)
        return "the port of \"" + address + "\" is above 65535";
    return {};
}

}  // namespace dtcsim
