// Shapes of ECOM log lines, for tests that read log files back.
#pragma once

#include <string>

namespace k2test {

// A date-and-time stamp as the ECOM log writes it: "12/18/26 21:37:13:043 | ".
inline const std::string kStampPattern = R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d:\d\d\d \| )";
// The two header lines that open every ECOM log file.
inline const std::string kHeaderPattern = "M      KESTREL2 Logfile\nM     " + kStampPattern + "\n";

// Escapes `text` for use inside a regular expression.
inline std::string literal(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

}  // namespace k2test
