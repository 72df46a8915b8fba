// uString: free functions that take texts apart and convert between texts and values, and the
// utilities' error base. Every function reports bad input by throwing uString::error with a fixed
// English sentence. The functions keep no state and may run in any thread at once.
#pragma once

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

namespace ZK_CORE {

// Base of the errors thrown by the utilities (uString::error, uConfig::error).
class source_utilities_error : public std::runtime_error {
  public:
    explicit source_utilities_error(const std::string& message) : std::runtime_error(message) {}
};

namespace uString {

class error : public source_utilities_error {
  public:
    explicit error(const std::string& message) : source_utilities_error(message) {}
};

// Replaces every occurrence of `pattern` in `subject` by `replacement`, searching on after each
// inserted replacement; an empty pattern changes nothing. Answers the subject's text.
// Throws on a null pattern or replacement, leaving the subject as it was.
std::string replace(std::string& subject, const char* pattern, const char* replacement);

// Splits `text` at the first `delimiter`: answers 2 with the parts before and after it, else 1
// with the whole text in `first` and an empty `rest` (0 when the text is empty). `first` or
// `rest` may be the very string whose text was passed. Throws on a null text or delimiter.
int split(const char* text, std::string& first, std::string& rest, const char* delimiter);

// "true", "TRUE", "True" give true; "false", "FALSE", "False" give false; anything else throws.
bool toBool(const char* text);

namespace detail {
void checkNumericText(const char* text);
// Where the digits start and in which base they are read: decimal, "0x"/"0X" hexadecimal, a
// leading '0' octal. `empty` is set for "0" and "0x", which read as 0.
const char* numericDigits(const char* text, std::ios_base& (*&base)(std::ios_base&), bool& empty);
}  // namespace detail

// Reads an integer of type T from `text` the way formatted stream input reads it in the base
// chosen by its first characters ("0x1F" is 31, "017" is 15, "42abc" is 42, "-12" is -12).
// A text that holds no number of its base answers 0; a number out of T's range answers the
// nearest limit. Throws on a null or empty text.
template <typename T>
T toNumeric(const char* text) {
    detail::checkNumericText(text);
    std::ios_base& (*base)(std::ios_base&) = std::dec;
    bool empty = false;
    const char* digits = detail::numericDigits(text, base, empty);
    if (empty) return T(0);
    std::istringstream in(digits);
    T value{};
    in >> base >> value;
    return value;
}

// Prints `value` with a printf format ("%d" when null) into a text of at most 1023 characters,
// appended to `out` or replacing it. Answers the text of `out`.
std::string fromNumber(uint32_t value, std::string& out, bool append, const char* format);

}  // namespace uString
}  // namespace ZK_CORE
