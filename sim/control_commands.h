// The control port's commands: one line in, one line out ("ok ..." or "error ..."). They change
// the running simulator: switches, QLNK data, calls to host services, raw messages, dropped
// connections, configuration variables, restarts (docs/simulator.md lists them). Each command is
// a row of one table (name, handler, usage); the handlers reach the host connections through
// the Server and everything else through the Dtc. One thread.
#pragma once

#include <string>
#include <vector>

#include "dtc.h"

namespace dtcsim {

class Server;

class ControlCommands {
  public:
    ControlCommands(Dtc& dtc, Server& server) : dtc_(dtc), server_(server) {}

    // Carries out one command line and answers the reply line.
    std::string run(const std::string& line);

  private:
    using Words = std::vector<std::string>;
    using Handler = std::string (ControlCommands::*)(const std::string& line, const Words& words);
    struct Command {
        const char* name;
        Handler handler;
        const char* usage;  // what "help" shows
    };
    static const std::vector<Command>& table();
    // The text after the first `count` words of `line` and the blanks after them.
    static std::string restAfterWords(const std::string& line, std::size_t count);

    // General commands (control_commands.cpp).
    std::string ping(const std::string& line, const Words& words);
    std::string help(const std::string& line, const Words& words);
    std::string set(const std::string& line, const Words& words);
    std::string get(const std::string& line, const Words& words);
    std::string qlnk(const std::string& line, const Words& words);
    std::string call(const std::string& line, const Words& words);
    std::string callNow(const std::string& line, const Words& words);
    std::string send(const std::string& line, const Words& words);
    std::string sendFill(const std::string& line, const Words& words);
    std::string drop(const std::string& line, const Words& words);
    std::string status(const std::string& line, const Words& words);
    std::string services(const std::string& line, const Words& words);
    std::string quit(const std::string& line, const Words& words);
    std::string hostCall(const Words& words, bool now);
    std::string sendRaw(const Words& words, bool filled);
    // Configuration commands (conf_control.cpp).
    std::string var(const std::string& line, const Words& words);
    std::string fail(const std::string& line, const Words& words);
    std::string staging(const std::string& line, const Words& words);
    std::string restart(const std::string& line, const Words& words);

    Dtc& dtc_;
    Server& server_;
};

}  // namespace dtcsim
