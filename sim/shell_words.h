// Word splitting of the DTC's shell, done as a POSIX shell does for the constructs the driver's
// command texts use: blanks between words; ';', '&' and line feeds between commands; single
// quotes (everything literal up to the next one); double quotes (a backslash escapes only $, `,
// ", a backslash and a line feed); a backslash outside quotes takes the next character literally
// (and removes a line feed). What a real shell would expand or redirect - $, `, |, <, >, (, ),
// *, ?, [, a leading ~ or #, "&&" - is refused rather than guessed at. Pure functions;
// thread-safe.
#pragma once

#include <string>
#include <vector>

namespace dtcsim {

struct ShellCommand {
    std::vector<std::string> words;
    bool background = false;  // ended by '&'
};

// Splits a command text into its commands; false with `error` on a syntax the shell refuses.
bool splitShellCommands(const std::string& text, std::vector<ShellCommand>& commands,
                        std::string& error);

}  // namespace dtcsim
