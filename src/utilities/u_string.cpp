/*
 * Edits and splits texts and turns them into values or back. Arguments are checked before an
 * output is touched, so a throw leaves the caller's strings unchanged.
 */
#include "utilities/u_string.h"

#include <cstdio>
#include <cstring>

namespace ZK_CORE::uString {

std::string replace(std::string& subject, const char* pattern, const char* replacement) {
    if (!pattern) throw error("unable to perform string replacement from null original text");
    if (!replacement)
        throw error("unable to perform string replacement with null replacement text");
    const size_t patternLength = std::strlen(pattern);
    // An empty pattern is found at every position, so the loop below would not end.
    if (patternLength == 0) return subject;
    const size_t replacementLength = std::strlen(replacement);
    // Resuming behind the inserted text keeps it from being matched again: "a" replaced by "aa"
    // turns "ba" into "baa" and stops.
    for (size_t at = subject.find(pattern); at != std::string::npos;
         at = subject.find(pattern, at + replacementLength)) {
        subject.replace(at, patternLength, replacement, replacementLength);
    }
    return subject;
}

int split(const char* text, std::string& first, std::string& rest, const char* delimiter) {
    if (!text) throw error("unable to split null string");
    if (!delimiter) throw error("unable to split with null delimeter");
    // The text may belong to first or rest, so both parts are cut from a copy that assigning them
    // cannot disturb.
    const std::string copy(text);
    const size_t at = copy.find(delimiter);
    if (at == std::string::npos) {
        first = copy;
        rest.clear();
        return copy.empty() ? 0 : 1;
    }
    first = copy.substr(0, at);
    rest = copy.substr(at + std::strlen(delimiter));
    return 2;
}

bool toBool(const char* text) {
    if (!text) throw error("unable to convert null string to boolean");
    const std::string value(text);
    if (value.empty()) throw error("unable to convert empty string to boolean");
    if (value == "true" || value == "TRUE" || value == "True") return true;
    if (value == "false" || value == "FALSE" || value == "False") return false;
    throw error("unable to convert \"" + value + "\" to boolean");
}

namespace detail {

void checkNumericText(const char* text) {
    if (!text) throw error("unable to convert null string to numeric");
    if (*text == '\0') throw error("unable to convert empty string to numeric");
}

// Only a leading '0' selects another base. A sign is not skipped, so "-017" stays decimal and
// reads as -17. For "0x1F" the answer points at "1F" with base hex.
const char* numericDigits(const char* text, std::ios_base& (*&base)(std::ios_base&), bool& empty) {
    empty = false;
    base = std::dec;
    if (text[0] != '0') return text;
    if (text[1] == '\0') {
        empty = true;
        return text;
    }
    if (text[1] == 'x' || text[1] == 'X') {
        empty = text[2] == '\0';
        base = std::hex;
        return text + 2;
    }
    base = std::oct;
    return text + 1;
}

}  // namespace detail

std::string fromNumber(uint32_t value, std::string& out, bool append, const char* format) {
    char text[1024];
    // The format must consume exactly one 32-bit integer. Since out changes only afterwards, the
    // format may point into it.
    std::snprintf(text, sizeof text, format ? format : "%d", value);
    if (append) {
        out += text;
    } else {
        out = text;
    }
    return out;
}

}  // namespace ZK_CORE::uString
