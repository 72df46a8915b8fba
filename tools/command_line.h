// The kestrel2 tool's command line (command_line.cpp, the one file that includes the parser).
// One thread.
#pragma once

namespace kestrel2_tool {

// Parses the command line, runs the command it names and answers the exit status.
int runCommandLine(int argc, char** argv);

}  // namespace kestrel2_tool
