// Number texts of the kestrel2 tool (see numbers.h).
#include "numbers.h"

#include <cstdio>

namespace kestrel2_tool {

// Converts between number texts and values: parseAddress() reads digit by digit and refuses the
// whole text at the first bad character, leaving `value` untouched, while hex() formats.
bool parseAddress(const std::string& text, uint32_t& value) {
    if (text.empty()) return false;
    size_t at = 0;
    unsigned base = 10;
    // A bare "0x" is too short for this test and then fails as decimal at the "x".
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        at = 2;
    }
    uint64_t v = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = unsigned(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = unsigned(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = unsigned(c - 'A' + 10);
        else
            return false;
        v = v * base + digit;
        // Checking after each digit keeps v within 32 bits, so the next multiplication cannot
        // overflow 64.
        if (v > 0xFFFFFFFFull) return false;
    }
    value = uint32_t(v);
    return true;
}

std::string hex(uint64_t value, int digits) {
    char text[32];
    // The digit count is a minimum: 0x1F with 4 gives 0x001F, and a longer value is printed in
    // full.
    std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

}  // namespace kestrel2_tool
