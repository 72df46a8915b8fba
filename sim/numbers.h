// Reading numbers from the texts of the command line, the control port and the DTC's variables,
// with std::from_chars: the whole text must be the number, without blanks or signs it does not
// allow. Pure functions.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>

namespace dtcsim {

// A decimal number, or a hexadecimal one after "0x" or "0X", of at most `limit`.
inline bool parseUnsigned(const std::string& text, std::uint32_t limit, std::uint32_t& value) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* first = text.data() + (hex ? 2 : 0);
    const char* last = text.data() + text.size();
    std::uint64_t number = 0;
    const auto [end, code] = std::from_chars(first, last, number, hex ? 16 : 10);
    if (first == last || code != std::errc{} || end != last || number > limit) return false;
    value = static_cast<std::uint32_t>(number);
    return true;
}

// A decimal number, maybe negative, from `low` to `high`.
inline bool parseDecimal(const std::string& text, long long low, long long high, long long& value) {
    const char* first = text.data();
    const char* last = first + text.size();
    long long number = 0;
    const auto [end, code] = std::from_chars(first, last, number);
    if (first == last || code != std::errc{} || end != last || number < low || number > high)
        return false;
    value = number;
    return true;
}

}  // namespace dtcsim
