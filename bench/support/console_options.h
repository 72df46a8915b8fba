// The output options of our console reporters as Google Benchmark's own main would choose them:
// colour as --benchmark_color says (auto, the default: only when standard output is a terminal
// that shows colour; true/yes/force; false/no), so a run redirected to a file holds no colour
// codes. Read from the command line before benchmark::Initialize removes the flag. One thread.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

namespace k2bench {

// True when standard output is a terminal whose TERM shows colour.
inline bool colourTerminal() {
    const char* term = std::getenv("TERM");
    return isatty(fileno(stdout)) != 0 && term != nullptr && *term != '\0' &&
           std::strcmp(term, "dumb") != 0;
}

// Colour from the last --benchmark_color on the command line; tabular counters as before.
inline benchmark::ConsoleReporter::OutputOptions consoleOptions(int argc, char** argv) {
    std::string colour = "auto";
    const std::string flag = "--benchmark_color";
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == flag) colour = "true";
        if (word.rfind(flag + "=", 0) == 0) colour = word.substr(flag.size() + 1);
    }
    const bool on = colour == "auto"
                        ? colourTerminal()
                        : colour == "true" || colour == "yes" || colour == "1" || colour == "force";
    return on ? benchmark::ConsoleReporter::OO_ColorTabular
              : benchmark::ConsoleReporter::OO_Tabular;
}

}  // namespace k2bench
